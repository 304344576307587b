/*
 * Ties each virtual adapter to a slot with a request function of its own, because a request
 * carries only the entity and must still find its adapter. Registration claims a free slot and
 * then publishes its descriptor; removal withdraws the descriptor and then empties the slot. A
 * periodic timer marks the slots in use and wakes their workers, and the mark stays until
 * vorn_os_kova_20msec_timer_get_ticks takes it. The slot table is the state all these paths share.
 */
#include "kova_slots.h"

#include <string.h>

#include <linux24/interrupt.h>
#include <linux24/kernel.h>

#include "vorn_dbg.h"

/* Each slot needs an entry point of its own, fixed at build time. */
template <int N>
static void kova_request(vorn_entity* e) {
  // A request that reaches an empty slot is dropped without an answer.
  vorn_kova_adapter* adapter = requests[N].in_use ? requests[N].adapter : nullptr;
  if (adapter)
    vorn_kova_user_request(adapter, e);
}

template <int... N>
struct kova_request_table {
  static constexpr vorn_request_fn entries[sizeof...(N)] = {kova_request<N>...};
};

// Each step puts Count - 1 in front of the list: 3 becomes <2, 2>, then <1, 1, 2>, then <0, 0, 1,
// 2>, where the specialization ends the recursion with the indices 0, 1, 2.
template <int Count, int... N>
struct kova_request_range : kova_request_range<Count - 1, Count - 1, N...> {};
template <int... N>
struct kova_request_range<0, N...> {
  typedef kova_request_table<N...> table;
};

typedef kova_request_range<KOVA_MAX_ADAPTERS>::table kova_entries;

#define KOVA_SLOT(n) {0, kova_entries::entries[n], nullptr, 0}
#define KOVA_SLOTS8(n) KOVA_SLOT(n), KOVA_SLOT(n + 1), KOVA_SLOT(n + 2), KOVA_SLOT(n + 3), \
                       KOVA_SLOT(n + 4), KOVA_SLOT(n + 5), KOVA_SLOT(n + 6), KOVA_SLOT(n + 7)

// The groups must cover KOVA_MAX_ADAPTERS: 8 times 8 gives slots 0 to 63. An entry left out would
// have a null request function.
vorn_kova_request_slot requests[KOVA_MAX_ADAPTERS] = {
    KOVA_SLOTS8(0),  KOVA_SLOTS8(8),  KOVA_SLOTS8(16), KOVA_SLOTS8(24),
    KOVA_SLOTS8(32), KOVA_SLOTS8(40), KOVA_SLOTS8(48), KOVA_SLOTS8(56),
};

int vorn_kova_is_own_request(vorn_request_fn request) {
  for (int i = 0; i < KOVA_MAX_ADAPTERS; i++)
    if (requests[i].request == request)
      return 1;
  return 0;
}

/* The slot table changes only with interrupts off: the entry points and the timer read it. */
static void set_slot(int slot, vorn_kova_adapter* adapter) {
  unsigned long flags;
  local_irq_save(flags);
  requests[slot].in_use = adapter != nullptr;
  requests[slot].adapter = adapter;
  requests[slot].flags = 0;
  local_irq_restore(flags);
}

static vorn_adapter_descriptor slot_descriptor(int slot) {
  vorn_adapter_descriptor d = {IDI_KADAPTER, KOVA_CHANNELS, KOVA_FEATURES, requests[slot].request};
  return d;
}

int vorn_kova_os_add_adapter_descriptor(vorn_kova_adapter* adapter) {
  int slot = 0;
  while (slot < KOVA_MAX_ADAPTERS && requests[slot].in_use)
    slot++;
  if (slot == KOVA_MAX_ADAPTERS)
    return -1;
  // The slot is filled before it is published, since a request may arrive as soon as the directory
  // knows the entry point.
  set_slot(slot, adapter);
  vorn_adapter_descriptor d = slot_descriptor(slot);
  if (vorn_os_add_adapter_descriptor(&d, 1) != 0) {
    DBG_ERR(("DIDD register A(%d) failed !", slot));
    set_slot(slot, nullptr);
    return -1;
  }
  DBG_LOG(("KOVA(%08x) add req=(%d:%08x)", (unsigned)(unsigned long)adapter, slot,
           (unsigned)(unsigned long)requests[slot].request));
  return slot;
}

int vorn_kova_os_remove_adapter_descriptor(vorn_kova_adapter*, vorn_i32 slot) {
  if (slot < 0 || slot >= KOVA_MAX_ADAPTERS)
    return -1;
  vorn_adapter_descriptor d = slot_descriptor(slot);
  vorn_os_add_adapter_descriptor(&d, 0);
  set_slot(slot, nullptr);
  return 0;
}

timer_list vorn_timer_id;
int vorns_timer_running;

void vorn_timer_function(unsigned long) {
  // Once stop has cleared the flag, a late run ends here and does not arm the timer again.
  if (!vorns_timer_running)
    return;
  unsigned long flags;
  local_irq_save(flags);
  for (int i = 0; i < KOVA_MAX_ADAPTERS; i++) {
    if (!requests[i].in_use || !requests[i].adapter)
      continue;
    // Ticks do not add up: while an earlier mark is still waiting, the worker is not woken again,
    // so a slow worker sees several ticks as one.
    vorn_u32 was = requests[i].flags;
    requests[i].flags |= KOVA_TICK_PENDING;
    if (!(was & KOVA_TICK_PENDING))
      vorn_kova_schedule_dpc_no_lock(requests[i].adapter);
  }
  local_irq_restore(flags);
  // The timer fires once per arming, so each run sets the next; 2 jiffies are 20 ms with HZ at
  // 100.
  mod_timer(&vorn_timer_id, jiffies + vorn_to);
}

void vorn_kova_start_timer(void) {
  vorns_timer_running = 1;
  init_timer(&vorn_timer_id);
  vorn_timer_id.function = vorn_timer_function;
  vorn_timer_id.data = 0;
  vorn_timer_id.expires = jiffies + vorn_to;
  add_timer(&vorn_timer_id);
}

void vorn_kova_stop_timer(void) {
  vorns_timer_running = 0;
  del_timer(&vorn_timer_id);
}

int vorn_os_kova_20msec_timer_get_ticks(vorn_kova_adapter* adapter) {
  vorn_i32 slot = adapter->adapter_handle;
  if (slot < 0 || slot >= KOVA_MAX_ADAPTERS)
    return 0;
  unsigned long flags;
  local_irq_save(flags);
  // Test and clear happen with interrupts off; otherwise a tick arriving between them would be
  // lost.
  int pending = (requests[slot].flags & KOVA_TICK_PENDING) != 0;
  requests[slot].flags &= ~KOVA_TICK_PENDING;
  local_irq_restore(flags);
  return pending;
}

void vorn_kova_schedule_dpc(vorn_kova_adapter* adapter) {
  vorn_kova_lock(adapter, "schedule_dpc");
  vorn_os_schedule_soft_isr(&adapter->worker);
  vorn_kova_unlock(adapter, "schedule_dpc");
}

void vorn_kova_schedule_dpc_no_lock(vorn_kova_adapter* adapter) { vorn_os_schedule_soft_isr(&adapter->worker); }
