/* The management tree "TTY": its root with the version and the debug switches (the subtrees are
 * in tty_mgmt_*.cpp), the values handlers hand back, and the glue that serves the management
 * adapter on the driver thread under the global lock. */
#include "isdn.h"
#include "sys.h"
#include "tty_mgmt.h"
#include "vorn_man_drv.h"

static vorn_u32 MIFVer = 0x115;
vorn_i32 kova_man_max_enums = 99;

/* Values handed back by read handlers. */
char mgmt_scratch[128];
static vorn_u32 scratch_number;
static vorn_u8 scratch_byte;

void* mgmt_number(vorn_u32 value) {
  scratch_number = value;
  return &scratch_number;
}

void* mgmt_byte(vorn_u8 value) {
  scratch_byte = value;
  return &scratch_byte;
}

void* mgmt_text(const char* value) {
  vorn_snprintf(mgmt_scratch, sizeof(mgmt_scratch), "%s", value);
  return mgmt_scratch;
}

void* mgmt_directory(int op, const man_var* table, int present) {
  if (!present)
    return nullptr;
  if (op == MAN_OP_OPEN_DIR)
    return (void*)table;
  return op == MAN_OP_READ ? (void*)"" : nullptr;
}

static void* vorn_tty_dump_status(void*, man_ctxt*, int op, void*) {
  if (op == MAN_OP_EXECUTE) {
    unsigned long saved = quarn_splimp();
    print_adapter_status();
    quarn_splx(saved);
  }
  return nullptr;
}

static const man_var debug_table[] = {
    {"DumpStatus", MIF_EXECUTE, 0, 0, 0, {.handler = vorn_tty_dump_status}},
    {"DebugSig", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, 0, 4, {.data = &vorns_tty_debug_sig}},
    {"DebugNet", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, 0, 4, {.data = &vorns_tty_debug_net}},
    {"DebugNetData", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_LAST, 4, {.data = &vorns_tty_debug_net_data}},
};

static const man_var root_table[] = {
    {"MIF Version", MIF_HINT, 0, 0, 4, {.data = &MIFVer}},
    {"Build", MIF_ASCIIZ, 0, 0, 0, {.data = (void*)"104-421"}},
    {"GlobalOptions", MIF_DIR, 0, 0, 0, {.table = global_options_table}},
    {"CallFilter", MIF_DIR, 0, 0, 0, {.table = call_filter_table}},
    {"Statistics", MIF_DIR, 0, 0, 0, {.table = statistics_table}},
    {"TTY", MIF_DIR, 0, 0, 0, {.table = tty_table}},
    {"Debug", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = debug_table}},
};

const man_var* drv_man_get_driver_root(void) {
  build_fax_tables();
  return root_table;
}

const char* drv_man_get_driver_name(void) { return "TTY"; }

/* The adapter's lock is the driver's global lock; its worker a deferred procedure. */
static unsigned long lock_saved[8];
static int lock_depth;

void vorn_man_drv_enter_lock(const char*) {
  unsigned long saved = quarn_splimp();
  if (lock_depth < 8)
    lock_saved[lock_depth] = saved;
  lock_depth++;
}

void vorn_man_drv_leave_lock(const char*) {
  lock_depth--;
  quarn_splx(lock_depth < 8 ? lock_saved[lock_depth] : 0);
}

static sys_dpc man_dpc;
static void (*man_body)(void);

static void man_drv_sys_callback(void*) {
  if (man_body)
    man_body();
}

int vorn_man_drv_init_worker(void (*body)(void)) {
  man_body = body;
  sysInitializeDpc(&man_dpc, man_drv_sys_callback, nullptr);
  return 0;
}

void vorn_man_drv_schedule_worker(void) { sysScheduleDpc(&man_dpc); }

void vorn_man_drv_remove_worker(void) {
  sysCancelDpc(&man_dpc);
  man_body = nullptr;
}
