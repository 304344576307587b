/*
 * Does the work behind Listen's rows and feeds messages into the machine. A listener is an entity
 * in a member's call_objects with listen_active set; there is no separate list, so counting and
 * finding listeners means walking that queue. Messages enter through the two ipc inputs and
 * run_listen, which keeps the slot in listen_current for the length of the step so that a row can
 * acknowledge it. The client count and the delay ticks live in the adapter and carry over from one
 * step to the next.
 */
#include "listen_actions.h"

#include "kova_adapter.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_xdi_entity.h"
#include "sig_xdi_actions.h"
#include "sig_xdi_wathdog_actions.h"
#include "vorn_dbg.h"

int lstn_ignore(vorn_u32, vorn_kova_adapter*) { return KOVA_GO_ON; }

static int usable(vorn_kova_xdi_adapter* member) { return !member->disabled; }

static vorn_kova_xdi_adapter* first_member(vorn_kova_adapter* adapter) {
  return (vorn_kova_xdi_adapter*)vorn_q_get_head(&adapter->xdi_adapters);
}
static vorn_kova_xdi_adapter* next_member(vorn_kova_xdi_adapter* member) {
  return (vorn_kova_xdi_adapter*)vorn_q_get_next(&member->link);
}

// Works like a comparison for vorn_q_find: 0 means this entity matches.
static int vorn_entity_listening(const void*, vorn_q_link* link) {
  return ((vorn_kova_xdi_entity*)link)->listen_active ? 0 : 1;
}

static vorn_kova_xdi_entity* first_listener(vorn_kova_xdi_adapter* member) {
  return (vorn_kova_xdi_entity*)vorn_q_find(&member->call_objects, nullptr, vorn_entity_listening);
}

int vorn_get_adapter_listener_count(vorn_kova_xdi_adapter* member) {
  int count = 0;
  for (vorn_q_link* link = vorn_q_get_head(&member->call_objects); link; link = vorn_q_get_next(link))
    count += ((vorn_kova_xdi_entity*)link)->listen_active ? 1 : 0;
  return count;
}

static int sig_xdi_send_start_to_global_listener(vorn_kova_xdi_entity* object) {
  sig_xdi_send_ipc(object, vorn_kova_ipc_listener_ipc_input, object->adapter, LSTN_LISTENER_ENTITY_STARTED);
  return KOVA_GO_ON;
}

void vorn_create_listener(vorn_kova_xdi_adapter* member) {
  vorn_kova_xdi_entity* object = vorn_kova_alloc_xdi_entity(member->adapter, member);
  if (!object) {
    DBG_ERR(("can not alloc xdi listener"));
    return;
  }
  // Set before the report goes out, since the count and first_listener recognise a listener by
  // this flag alone.
  object->listen_active = 1;
  sig_xdi_send_start_to_global_listener(object);
}

int lstn_add(vorn_u32, vorn_kova_adapter* adapter) {
  adapter->listen_clients++;
  return KOVA_GO_ON;
}

int lstn_down(vorn_u32, vorn_kova_adapter* adapter) {
  // An LSTN_DOWN without a matching LSTN_UP leaves the count at 0 instead of taking it below.
  if (adapter->listen_clients)
    adapter->listen_clients--;
  return KOVA_GO_ON;
}

int lstn_restart_listeners(vorn_u32, vorn_kova_adapter* adapter) {
  for (vorn_kova_xdi_adapter* member = first_member(adapter); member; member = next_member(member)) {
    if (!usable(member))
      continue;
    // A member with 2 channels gets 2 listeners and one with 30 gets 14. If 1 of 2 is already
    // there, the loop below starts at 1 and creates one more.
    int wanted = member->channels <= KOVA_LISTENERS_SMALL ? member->channels : KOVA_LISTENERS_LARGE;
    // The local count rises even when a creation fails, so a failed allocation cannot keep the
    // loop running; the next restart tries again.
    for (int count = vorn_get_adapter_listener_count(member); count < wanted; count++)
      vorn_create_listener(member);
  }
  return KOVA_GO_ON;
}

int lstn_shutdown_listeners(vorn_u32, vorn_kova_adapter* adapter) {
  for (vorn_kova_xdi_adapter* member = first_member(adapter); member; member = next_member(member)) {
    vorn_kova_xdi_entity* listener = usable(member) ? first_listener(member) : nullptr;
    if (!listener)
      continue;
    // One shutdown at a time, because the adapter has a single listen_ipc slot. The answer runs
    // Listen again, and its row calls this function for the next listener.
    vorn_kova_send_ipc(adapter, &adapter->listen_ipc, vorn_kova_sig_xdi_ipc_input,
                       vorn_kova_ipc_listener_ipc_ack_input, listener, adapter, SIG_XDI_GRACEFUL_SHUTDOWN, 0, 0);
    return KOVA_GO_ON;
  }
  return KOVA_GO_ON;
}

int lstn_ack_current(vorn_u32, vorn_kova_adapter* adapter) {
  if (adapter->listen_current)
    vorn_kova_ack_ipc(adapter, adapter->listen_current, adapter->listen_current->msg);
  return KOVA_GO_ON;
}

int lstn_start_adapter_wathdog(vorn_u32, vorn_kova_adapter* adapter) {
  // A member that already has an active one is passed over, so a repeated LSTN_ADAPTER_UP adds no
  // second.
  for (vorn_kova_xdi_adapter* member = first_member(adapter); member; member = next_member(member))
    if (usable(member) && !vorn_q_find(&member->call_objects, nullptr, vorn_entity_is_wathdog_active))
      sig_xdi_create_xdi_adapter_wathdog(member);
  return KOVA_GO_ON;
}

int lstn_start_to(vorn_u32, vorn_kova_adapter* adapter) {
  adapter->listen_ticks = 0;
  adapter->listen_tick = 1;
  return KOVA_GO_ON;
}

int lstn_stop_to(vorn_u32, vorn_kova_adapter* adapter) {
  adapter->listen_ticks = 0;
  adapter->listen_tick = 0;
  return KOVA_GO_ON;
}

int lstn_to(vorn_u32 message, vorn_kova_adapter* adapter) {
  // Returns 0 for ticks 1 to 249 and goes on at 250. The counter is not reset here; lstn_stop_to
  // does that in the rows that end the delay.
  if (++adapter->listen_ticks < KOVA_LISTEN_SHUTDOWN_DELAY)
    return 0;
  if (adapter->FsmTrace)
    DBG_TRC(("KOVA(%d) LstnMsg(%s : %s)", (int)adapter->logical_number,
             Listen_sdl_fsm_debug_get_state_name(adapter->listen), Listen_sdl_fsm_debug_get_message_name(message)));
  return 1;
}

int lstn_active(vorn_u32, vorn_kova_adapter* adapter) { return adapter->listen_clients > 0; }

int lstn_adapter_available(vorn_u32, vorn_kova_adapter* adapter) {
  for (vorn_kova_xdi_adapter* member = first_member(adapter); member; member = next_member(member))
    if (usable(member))
      return 1;
  return 0;
}

int lstn_active_listeners_present(vorn_u32, vorn_kova_adapter* adapter) {
  for (vorn_kova_xdi_adapter* member = first_member(adapter); member; member = next_member(member))
    if (usable(member) && first_listener(member))
      return 1;
  return 0;
}

static void run_listen(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, const char* tag) {
  adapter->listen_current = slot;
  vorn_kova_fsm_step(adapter, &Listen_ops, adapter->listen, slot->msg, tag, adapter, 0, 1);
  adapter->listen_current = nullptr;
}

void vorn_kova_ipc_listener_ipc_input(vorn_kova_ipc* slot) {
  run_listen((vorn_kova_adapter*)slot->destination, slot, "LstnMsg");
}

void vorn_kova_ipc_listener_ipc_ack_input(vorn_kova_ipc* slot) {
  // The slot carries Listen's own request back, so the adapter is its source and the listener its
  // destination.
  run_listen((vorn_kova_adapter*)slot->source, slot, "LstnAck");
}

static void vorn_kova_listener_shutdown_ipc_ack_input(vorn_kova_ipc* slot) {
  // Each answer starts the shutdown of the member's next listener until first_listener finds none.
  vorn_kova_shutdown_adapter_listeners((vorn_kova_xdi_adapter*)slot->source);
}

void vorn_kova_shutdown_adapter_listeners(vorn_kova_xdi_adapter* member) {
  vorn_kova_xdi_entity* listener = first_listener(member);
  // A busy slot may still hold an earlier request, so nothing is sent over it. Unlike
  // lstn_shutdown_listeners, this does not skip a disabled member.
  if (!listener || member->ipc.busy != KOVA_IPC_FREE)
    return;
  vorn_kova_send_ipc(member->adapter, &member->ipc, vorn_kova_sig_xdi_ipc_input,
                     vorn_kova_listener_shutdown_ipc_ack_input, listener, member, SIG_XDI_GRACEFUL_SHUTDOWN, 0, 0);
}
