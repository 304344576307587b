/* The 20 ms tick handed to every machine that waits for time, and the application hooks. */
#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

// Hands one timer tick to the machines and applications that wait for it. vorn_kova_dpc_process_to
// walks the adapter's lists in a fixed order, NetXdi, SigXdi, SigUsr, then applications, and ends
// with Listen. These walks go through walk_once, which keeps its progress in a visited mark inside
// the elements and reaches it through an accessor for the element type. Application callbacks have
// a separate entry point with a simpler walk.
#define KOVA_SIG_USR_TICK_DIVIDER 4

// Compares addresses only and does not read through element, so it can be asked about one that has
// just left the list.
static int in_list(vorn_q_header* list, vorn_q_link* element) {
  for (vorn_q_link* link = vorn_q_get_head(list); link; link = vorn_q_get_next(link))
    if (link == element)
      return 1;
  return 0;
}

/* Visits every element once although the visit may add or remove elements: the walk goes on
 * with the remembered next element while it is still listed, else restarts from the head. */
typedef int (*visited_flag_fn)(vorn_q_link* link, int set);
typedef void (*visit_fn)(vorn_kova_adapter* adapter, vorn_q_link* link);

static void walk_once(vorn_kova_adapter* adapter, vorn_q_header* list, visited_flag_fn visited, visit_fn visit) {
  for (vorn_q_link* link = vorn_q_get_head(list); link; link = vorn_q_get_next(link))
    visited(link, 0);
  vorn_q_link* link = vorn_q_get_head(list);
  while (link) {
    // Taken before the visit, which may unlink this element. With A, B and C listed, if A's visit
    // removes B, the walk restarts at A, finds it marked and goes on to C.
    vorn_q_link* next = vorn_q_get_next(link);
    if (!visited(link, -1)) {
      visited(link, 1);
      visit(adapter, link);
    }
    // next dates from before the visit, so an element appended while the last one is visited waits
    // for the next walk.
    if (!next)
      break;
    link = in_list(list, next) ? next : vorn_q_get_head(list);
  }
}

/* visited(link, 0) clears, (link, 1) sets, (link, -1) reads. */
static int timer_visited(vorn_q_link* link, int set) {
  vorn_kova_timer* timer = (vorn_kova_timer*)link;
  if (set >= 0)
    timer->visited = (vorn_u8)set;
  return timer->visited;
}

static int appl_timer_visited(vorn_q_link* link, int set) {
  vorn_kova_appl_timer_entry* entry = (vorn_kova_appl_timer_entry*)link;
  if (set >= 0)
    entry->visited = (vorn_u32)set;
  return (int)entry->visited;
}

static void tick_net_xdi(vorn_kova_adapter* adapter, vorn_q_link* link) {
  // The list links the timer embedded in the call object; VORN_Q_RECORD leads from it back to the
  // object around it.
  vorn_kova_xdi_entity* object = VORN_Q_RECORD(link, vorn_kova_xdi_entity, net_xdi_timer);
  vorn_kova_fsm_step(adapter, &NetXdi_ops, object->net_xdi, IDI_RNR_TO, "NetXdi", object, 0, 1);
}

static void tick_sig_xdi(vorn_kova_adapter*, vorn_q_link* link) {
  vorn_kova_xdi_entity* object = VORN_Q_RECORD(link, vorn_kova_xdi_entity, sig_xdi_timer);
  SigXdi_call_fsm(IDI_RNR_TO, object->sig_xdi);
}

static void tick_sig_usr(vorn_kova_adapter*, vorn_q_link* link) {
  vorn_kova_usr_entity* user = VORN_Q_RECORD(link, vorn_kova_usr_entity, sig_usr_timer);
  SigUsr_call_fsm(IDI_RNR_TO, user->sig_usr);
}

static void tick_application(vorn_kova_adapter*, vorn_q_link* link) {
  vorn_kova_appl_timer_entry* entry = (vorn_kova_appl_timer_entry*)link;
  entry->function(entry->context);
}

void vorn_kova_dpc_process_to(vorn_kova_adapter* adapter) {
  walk_once(adapter, &adapter->net_xdi_timers, timer_visited, tick_net_xdi);
  walk_once(adapter, &adapter->sig_xdi_timers, timer_visited, tick_sig_xdi);
  // From 0 the counter passes 1 to 4 without a walk and reaches 5 on the fifth tick, so SigUsr
  // hears one tick in five, 100 ms apart.
  if (++adapter->sig_usr_tick_divider > KOVA_SIG_USR_TICK_DIVIDER) {
    adapter->sig_usr_tick_divider = 0;
    walk_once(adapter, &adapter->sig_usr_timers, timer_visited, tick_sig_usr);
  }
  walk_once(adapter, &adapter->appl_timers, appl_timer_visited, tick_application);
  if (adapter->listen_tick)
    Listen_call_fsm(IDI_RNR_TO, adapter->listen);
}

// Unlike walk_once this keeps no visited marks: when a callback removes the remembered next entry,
// the walk restarts at the head and calls the entries there again.
void vorn_kova_process_application_callback(vorn_kova_adapter* adapter) {
  vorn_q_link* link = vorn_q_get_head(&adapter->appl_callbacks);
  while (link) {
    vorn_q_link* next = vorn_q_get_next(link);
    vorn_kova_appl_callback_entry* entry = (vorn_kova_appl_callback_entry*)link;
    entry->function(entry->context);
    if (!next)
      break;
    link = in_list(&adapter->appl_callbacks, next) ? next : vorn_q_get_head(&adapter->appl_callbacks);
  }
}
