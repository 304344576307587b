/*
 * Creates virtual adapters on request, keeps them in a queue with a count, and takes them all down
 * at the end. A client may first write a name, then writes a number to Create; create checks both
 * against the queue, builds the adapter and leaves the outcome in a status word that a read of
 * Create returns. The tree rows point directly at the shared globals, so those have to be valid
 * before management starts. Small wrappers also supply the management driver with its lock and
 * worker.
 */
#include "kova_mgmt.h"

#include <string.h>

#include "kova_didd.h"
#include "kova_ie.h"
#include "kova_member.h"
#include "vorn_dbg.h"
#include "vorn_man_drv.h"

vorn_q_header vorn_kova_adapter_q;
vorn_u32 vorn_kova_adapters;
vorn_u32 vorn_kova_next_available_logical_adapter_nr = KOVA_FIRST_ADAPTER_NR;
char vorn_kova_name_to_use[KOVA_MEMBER_NAME_LENGTH + 1];
vorn_u32 vorn_kova_mngt_status;

static const vorn_u32 mif_version = KOVA_MIF_VERSION;
static char build[] = "KOVAMGNT " KOVA_RELEASE;

// NameToUse has no handler, so a written name lands in the buffer unchecked and is tested only
// when Create is written.
static const man_var mgmt_root[] = {
    {"MIF Version", MIF_HINT, 0, 0, 4, {.data = (void*)&mif_version}, {0}, 0, 0},
    {"Build", MIF_ASCIIZ, 0, 0, 0, {.data = build}, {0}, 0, 0},
    {"Count", MIF_UINT, 0, 0, 4, {.data = &vorn_kova_adapters}, {0}, 0, 0},
    {"NextAvailable", MIF_UINT, 0, 0, 4, {.data = &vorn_kova_next_available_logical_adapter_nr}, {0}, 0, 0},
    {"NameToUse", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, 0, KOVA_MEMBER_NAME_LENGTH, {.data = vorn_kova_name_to_use}, {0}, 0, 0},
    {"Create", MIF_UINT, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER | MAN_FLAG_LAST, 4, {.handler = create_adapter}, {0}, 0, 0},
};

const man_var* drv_man_get_driver_root(void) { return mgmt_root; }
const char* drv_man_get_driver_name(void) { return "KOVAMGMT"; }

/* The management adapter's lock is the bottom-half lock; its worker a thread of its own. */
static vorn_os_spin_lock man_drv_lock;
static vorn_os_soft_isr man_drv_worker;
static void (*man_drv_body)(void);

void vorn_man_drv_enter_lock(const char* site) {
  vorn_os_lock_state state;
  vorn_os_enter_spin_lock(&man_drv_lock, &state, site);
}

void vorn_man_drv_leave_lock(const char* site) {
  vorn_os_lock_state state;
  vorn_os_leave_spin_lock(&man_drv_lock, &state, site);
}

static void man_drv_worker_callback(vorn_os_soft_isr*, void*) { man_drv_body(); }

int vorn_man_drv_init_worker(void (*body)(void)) {
  // Set before the worker is initialised, because the callback calls through this pointer without
  // testing it.
  man_drv_body = body;
  strcpy(man_drv_worker.name, "kdrvmd");
  return vorn_os_initialize_soft_isr(&man_drv_worker, man_drv_worker_callback, nullptr);
}

void vorn_man_drv_schedule_worker(void) { vorn_os_schedule_soft_isr(&man_drv_worker); }

void vorn_man_drv_remove_worker(void) { vorn_os_remove_soft_isr(&man_drv_worker); }

// Converts only the low 16 bits, so 65541 prints as 5. Digits come out lowest first and are then
// reversed: 120 in base 10 is collected as 0, 2, 1. Writes no closing zero and returns the number
// of digits. The base must lie between 2 and 16.
int vorn_itoa(vorn_u32 value, int base, char* buffer) {
  static const char digits[] = "0123456789abcdef";
  char reversed[17];
  int n = 0;
  value &= 0xFFFF;
  do {
    reversed[n++] = digits[value % base];
    value /= base;
  } while (value);
  for (int i = 0; i < n; i++)
    buffer[i] = reversed[n - 1 - i];
  return n;
}

// Returns 0 for a match, as the queue search expects. The cast requires link to be the first
// member of vorn_kova_adapter.
static int adapter_has_number(const void* key, vorn_q_link* link) {
  return ((vorn_kova_adapter*)link)->logical_number == *(const vorn_u32*)key ? 0 : 1;
}

// Returns 0 when the number can be used, and -1 when it is out of range or already taken.
int check_logical_adapter_nr(vorn_u32 number) {
  if (number < KOVA_FIRST_ADAPTER_NR || number > KOVA_LAST_ADAPTER_NR)
    return -1;
  return vorn_q_find(&vorn_kova_adapter_q, &number, adapter_has_number) ? -1 : 0;
}

static int adapter_has_name(const void* key, vorn_q_link* link) {
  return vorn_strncmp(((vorn_kova_adapter*)link)->name, (const char*)key, KOVA_MEMBER_NAME_LENGTH) ? 1 : 0;
}

int check_provided_adapter_name(void) {
  // An empty name passes, since create then generates one from the number.
  if (!vorn_kova_name_to_use[0])
    return 0;
  return vorn_q_find(&vorn_kova_adapter_q, vorn_kova_name_to_use, adapter_has_name) ? -1 : 0;
}

// Finds the lowest free number, so gaps are filled first. When all are taken the result is
// KOVA_LAST_ADAPTER_NR + 1, which check_logical_adapter_nr rejects.
void update_next_available_adapter_nr(void) {
  vorn_u32 number = KOVA_FIRST_ADAPTER_NR;
  while (number <= KOVA_LAST_ADAPTER_NR && vorn_q_find(&vorn_kova_adapter_q, &number, adapter_has_number))
    number++;
  vorn_kova_next_available_logical_adapter_nr = number;
}

static void create(vorn_u32 number) {
  // Cleared first, so that each early return below leaves 0 as the sign of failure.
  vorn_kova_mngt_status = 0;
  if (!number)
    number = vorn_kova_next_available_logical_adapter_nr;
  if (vorn_kova_adapters >= KOVA_MAX_ADAPTERS || check_logical_adapter_nr(number) || check_provided_adapter_name()) {
    DBG_ERR(("KOVAMNGT: invalid adapter number: %d", (int)number));
    return;
  }
  // Remembered so that a failed creation clears only a generated name; a name the client wrote
  // stays for another try.
  int generated = !vorn_kova_name_to_use[0];
  if (generated) {
    strcpy(vorn_kova_name_to_use, "KOVA");
    // The digits start behind the four letters, and the returned count places the closing zero:
    // number 12 fills positions 4 and 5, and the zero goes to 6.
    vorn_kova_name_to_use[4 + vorn_itoa(number, 10, vorn_kova_name_to_use + 4)] = 0;
  }
  vorn_kova_adapter* adapter = vorn_kova_create_adapter(number, 1, vorn_kova_name_to_use);
  if (!adapter) {
    DBG_ERR(("KOVAMNGT: failed to create KOVA adapter %d", (int)number));
    if (generated)
      vorn_kova_name_to_use[0] = 0;
    return;
  }
  adapter->filter.created_through_management = 1;
  vorn_kova_adapters++;
  vorn_kova_mngt_status = number;
  // The name is used up, so the next creation without a name gets a generated one.
  vorn_kova_name_to_use[0] = 0;
  vorn_q_add_tail(&vorn_kova_adapter_q, &adapter->link);
}

void* create_adapter(void* value, man_ctxt*, int op, void*) {
  if (op == MAN_OP_READ)
    return &vorn_kova_mngt_status;
  if (op == MAN_OP_WRITE) {
    vorn_u32 number;
    memcpy(&number, value, sizeof(number));
    create(number);
  }
  // Reached after a write whether or not the creation worked; a read has already returned.
  update_next_available_adapter_nr();
  return nullptr;
}

int vorn_kova_mgnt_init(void) {
  vorn_kova_name_to_use[0] = 0;
  vorn_q_init(&vorn_kova_adapter_q);
  vorn_kova_adapters = 0;
  vorn_kova_next_available_logical_adapter_nr = KOVA_FIRST_ADAPTER_NR;
  vorn_kova_mngt_status = 0;
  // Comes last, because clients can reach the tree and its globals once management runs.
  if (vorn_start_management(KOVA_MGMT_ADAPTER_NR) != 0) {
    DBG_ERR(("KOVAMNGT: initialization failed - interface not available"));
    return -1;
  }
  return 0;
}

void vorn_kova_mgnt_finit(void) {
  // Management stops first so that no client can create an adapter during the teardown. The queue
  // is then moved to a local header, which leaves the global one empty.
  vorn_stop_management();
  vorn_q_header adapters = vorn_kova_adapter_q;
  vorn_q_init(&vorn_kova_adapter_q);
  vorn_adapter_descriptor directory[VORN_DIDD_ENTRIES];
  for (vorn_q_link* link = vorn_q_get_head(&adapters); link; link = vorn_q_get_next(link)) {
    vorn_kova_adapter* adapter = (vorn_kova_adapter*)link;
    vorn_kova_stop_active_entities(adapter);
    vorn_os_read_descriptor_array(directory, sizeof(directory));
    for (int i = 0; i < VORN_DIDD_ENTRIES; i++) {
      if (!vorn_kova_is_member_candidate(&directory[i]))
        continue;
      DBG_TRC(("OS: final remove adapter"));
      vorn_kova_remove_xdi_adapter(adapter, directory[i].request);
    }
  }
  // Destruction waits until every adapter has stopped its entities and given up its members, with
  // a pause in between.
  vorn_os_sleep(40);
  while (vorn_q_link* link = vorn_q_get_head(&adapters)) {
    // Unlinked before it is destroyed, because the link is part of the adapter.
    vorn_q_remove(&adapters, link);
    vorn_kova_destroy_adapter((vorn_kova_adapter*)link);
  }
}
