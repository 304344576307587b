// A driver that publishes a management adapter with a small tree of every kind of variable,
// supplying the lock, worker and hooks the way a real module does.
#include <string.h>

#include <linux24/interrupt.h>
#include <linux24/module.h>
#include <linux24/sched.h>
#include <linux24/semaphore.h>

#include "vorn_dbg.h"
#include "vorn_dbg_entry.h"
#include "vorn_man_drv.h"

static int adapter_number = 1009;
MODULE_PARM(adapter_number, "i");
// When non-zero, vorn_man_drv_init_worker reports failure before it creates anything, which lets a
// test load the module with a worker that cannot start.
static int fail_worker = 0;
MODULE_PARM(fail_worker, "i");

/* The variables behind the tree. */
static struct {
  vorn_u32 counter;
  int16_t level;
  vorn_u32 mask;
  vorn_u8 on;
  vorn_u16 bits;
  char text[32];
  vorn_u32 executed;
  vorn_u8 flag3[3];
  // Directly follows the three bytes of flag3 with no padding. It is published as "Guard", so a
  // write to "Flag3" that stored four bytes would show up as a value other than 0x5A.
  vorn_u8 guard;
} values = {42, -5, 0xBEEF, 1, 0x0101, "initial", 0, {0, 0, 0}, 0x5A};

// 120 entries of 50 characters each come to about 6000 bytes of values, so a listing of "Many" is
// large.
static vorn_i32 many_limit = 120;
static char many_value[] = "a value long enough to fill answer buffers quickly";

static void* executor(void*, man_ctxt*, int op, void*) {
  if (op == MAN_OP_EXECUTE)
    values.executed++;
  return nullptr;
}

// Answers for any number, so many_limit alone bounds the listing.
static void* many_handler(void*, man_ctxt*, int op, void*) { return op == MAN_OP_READ ? many_value : nullptr; }

/* A flag of three bytes kept through the typed helpers. */
static void* flag_handler(void* value, man_ctxt* context, int op, void* user) {
  // The read helper needs the management driver object, which arrives as the user pointer; the
  // write helper does without it.
  if (op == MAN_OP_READ)
    return vorn_man_read_value_by_offset((vorn_man_drv*)user, &values, offsetof(decltype(values), flag3), context->record);
  if (op == MAN_OP_WRITE)
    vorn_man_write_value_by_offset(value, &values, offsetof(decltype(values), flag3), context->record);
  return nullptr;
}

static const man_var info_table[] = {
    {"Counter", MIF_UINT, 0, 0, 4, {.data = &values.counter}},
    {"Level", MIF_INT, MAN_ACCESS_WRITABLE, 0, 2, {.data = &values.level}},
    {"Mask", MIF_HINT, MAN_ACCESS_WRITABLE, 0, 4, {.data = &values.mask}},
    {"On", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, 0, 1, {.data = &values.on}},
    {"Bits", MIF_BITFLD, 0, 0, 2, {.data = &values.bits}},
    {"Text", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, 0, 32, {.data = values.text}},
    {"Executed", MIF_UINT, 0, 0, 4, {.data = &values.executed}},
    {"Flag3", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 3, {.handler = flag_handler}},
    {"Guard", MIF_UINT, 0, MAN_FLAG_LAST, 1, {.data = &values.guard}},
};

static const man_var many_table[] = {
    {"Entry", MIF_ASCIIZ, 0, MAN_FLAG_HANDLER | MAN_FLAG_ENUMERATED | MAN_FLAG_LAST, 0, {.handler = many_handler},
     {.pointer = &many_limit}},
};

static const man_var root_table[] = {
    {"Name", MIF_ASCIIZ, 0, 0, 0, {.data = (void*)"TESTMAN"}},
    {"Run", MIF_EXECUTE, 0, 0, 0, {.handler = executor}},
    {"Values", MIF_DIR, 0, 0, 0, {.table = info_table}},
    {"Many", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = many_table}},
};

const man_var* drv_man_get_driver_root(void) { return root_table; }
const char* drv_man_get_driver_name(void) { return "TESTMAN"; }

// Holds off bottom halves on the current CPU. The kernel counts these calls, so pairs may nest,
// but each enter needs its leave.
void vorn_man_drv_enter_lock(const char*) { local_bh_disable(); }
void vorn_man_drv_leave_lock(const char*) { local_bh_enable(); }

static semaphore worker_wake, worker_done;
static int worker_running;
static void (*worker_body)(void);

// Runs worker_body once per wake-up, because the semaphore counts the calls to schedule. The
// running flag is checked after waking, so a removal ends the loop even if wake-ups are still
// pending.
static int worker(void*) {
  strcpy(current->comm, "kdrvmd");
  while (1) {
    down(&worker_wake);
    if (!worker_running)
      break;
    worker_body();
  }
  up(&worker_done);
  return 0;
}

int vorn_man_drv_init_worker(void (*body)(void)) {
  if (fail_worker)
    return -1;
  // The body, the flag and both semaphores must be ready before the thread starts, since it uses
  // them at once.
  worker_body = body;
  worker_running = 1;
  sema_init(&worker_wake, 0);
  sema_init(&worker_done, 0);
  return kernel_thread(worker, nullptr, 0) > 0 ? 0 : -1;
}

void vorn_man_drv_schedule_worker(void) { up(&worker_wake); }

void vorn_man_drv_remove_worker(void) {
  // Cleared before the wake-up so the thread sees it and leaves its loop. The wait on worker_done
  // needs a worker that was started; otherwise nobody would signal it.
  worker_running = 0;
  up(&worker_wake);
  down(&worker_done);
}

int init_module(void) {
  vorn_adapter_descriptor table[VORN_DIDD_ENTRIES];
  VORN_DIDD_Read(table, sizeof(table));
  for (const auto& d : table) {
    if (d.type == IDI_DADAPTER)
      DAdapter = d;
    if (d.type == IDI_DIMAINT) {
      // dprintf must be set first, because DbgRegister sends its request through it.
      dprintf = reinterpret_cast<vorn_dprintf_fn>(d.request);
      DbgRegister("TESTMAN", "1", 0x117 | DBG_MASK_TRC);
    }
  }
  if (vorn_start_management(adapter_number) != 0) {
    // The kernel does not call cleanup_module after a failed init, so the debug registration is
    // undone here.
    DbgDeregister();
    return -12;
  }
  return 0;
}

void cleanup_module(void) {
  vorn_stop_management();
  DbgDeregister();
}
