/* The status dump of a virtual adapter. */
#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "sig_xdi_call_actions.h"
#include "vorn_dbg.h"

#define KOVA_FRAME "    -----------------------------------------------"

// A null state means that no exception was recorded, so callers can pass any record and get no
// output for an empty one.
static void dump_fsm_exception(const char* machine, const void* owner, const vorn_kova_fsm_exception* x) {
  if (!x->state)
    return;
  DBG_ERR(("    %s [%p] xcpt state     : %s", machine, owner, x->state));
  DBG_ERR(("    %s [%p] xcpt msg       : %s", machine, owner, x->message));
  DBG_ERR(("    %s [%p] prev xcpt state: %s", machine, owner, x->prev_state));
  DBG_ERR(("    %s [%p] prev xcpt msg  : %s", machine, owner, x->prev_message));
  DBG_ERR(("    %s [%p] xcpt line      : %d", machine, owner, (int)x->line));
}

/* One line of the call object dump: the machine the item belongs to, the object, the item. */
static void item(const char* machine, const void* object, const char* name, long value) {
  DBG_LOG(("    +%s [%p] %s: %ld", machine, object, name, value));
}

static void byte_item(const char* machine, const void* object, const char* name, vorn_u8 value) {
  DBG_LOG(("    +%s [%p] %s: %02x", machine, object, name, (unsigned)value));
}

/* An element list as its length and rows of 16 bytes in hex, so that a redirect can be read
 * back byte by byte from the log. */
static void hex_item(const char* machine, const void* object, const char* name, const vorn_kova_ie_list* list) {
  static const char digits[] = "0123456789abcdef";
  // The length is capped at the size of the data array, so a bad length cannot make the dump read
  // past it.
  unsigned length = list->length < sizeof(list->data) ? list->length : (unsigned)sizeof(list->data);
  DBG_LOG(("    +%s [%p] %s: length %u", machine, object, name, length));
  // A list of 20 bytes gives a row at 0000 with 16 bytes and one at 0010 with 4; an empty list
  // gives only the length line.
  for (unsigned at = 0; at < length; at += 16) {
    // Each byte takes three characters, a space and two digits, so a full row needs 48 and the
    // terminator.
    char row[16 * 3 + 1];
    char* out = row;
    for (unsigned i = at; i < length && i < at + 16; i++) {
      *out++ = ' ';
      *out++ = digits[list->data[i] >> 4];
      *out++ = digits[list->data[i] & 0xF];
    }
    *out = 0;
    // The row text begins with its own space, which is why the format has none after the colon.
    DBG_LOG(("    +%s [%p]   %04x:%s", machine, object, at, row));
  }
}

/* The clients an incoming call is offered to, and whether each answered the offer. */
static void dump_offer_list(vorn_kova_xdi_entity* object) {
  // This summary comes from the predicates, while the lines below read the arrays directly, so the
  // log shows both views of the same offer.
  DBG_LOG(("    +SigXdi [%p] bcast list:%s, ack ready:%s", (void*)object,
           sig_xdi_broadcast_list_not_empty(0, object) ? "used" : "empty",
           sig_xdi_all_broadcast_clients_acknowledged(0, object) ? "yes" : "no"));
  // Free places are skipped but the index is kept, so the log shows which place a client holds;
  // offered and offer_acked are read at the same index.
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i])
      DBG_LOG(("    +SigXdi [%p] bcast list[%d]=%p, ack:%d", (void*)object, i, (void*)object->offered[i],
               (int)object->offer_acked[i]));
}

// Serves both objects on a member's list and those on the cleanup list, so it must cope with an
// object at any stage. It only reads and logs; the tag on each line tells whether the value is
// listed under the signalling or the network machine.
void vorn_kova_dump_xdi_entity(vorn_kova_xdi_entity* object) {
  const char* sig = "SigXdi";
  const char* net = "NetXdi";
  DBG_LOG((KOVA_FRAME));
  DBG_LOG(("    XDI entity [%p] status dump", (void*)object));
  DBG_LOG((KOVA_FRAME));
  DBG_LOG(("    +SigXdi [%p] state: %s", (void*)object, SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi)));
  DBG_LOG(("    +NetXdi [%p] state: %s", (void*)object, NetXdi_sdl_fsm_debug_get_state_name(object->net_xdi)));
  /* No in-use word of its own: an object serves its call until it moves to the cleanup list. */
  item(sig, object, "in use", !object->in_cleanup);
  DBG_LOG(("    +SigXdi [%p] associated: %p", (void*)object, (void*)object->owner));
  byte_item(sig, object, "e->Id", object->sig_e.Id);
  byte_item(net, object, "e->Id", object->net_e.Id);
  // An object may have no member, so the pointer is tested before its number is read.
  if (object->member)
    DBG_LOG(("    +SigXdi [%p] Adapter: %d", (void*)object, (int)object->member->logical_number));
  else
    DBG_LOG(("    +SigXdi [%p] Adapter: NULL", (void*)object));
  item(sig, object, "sig_to_set", object->sig_to_set);
  item(net, object, "net_xdi_rnr_flag", object->net_xdi_rnr_flag);
  item(net, object, "net_entity_in_use", object->net_entity_in_use);
  item(net, object, "net_cleanup_pending", object->net_cleanup_pending);
  item(sig, object, "listen_active", object->listen_active);
  item(sig, object, "wathdog_active", object->wathdog_active);
  item(sig, object, "sig_ind_call_detector_operation", object->call_det_op);
  item(sig, object, "sig_need_redirect_flag", object->need_redirect);
  item(sig, object, "sig_ind_suspended", object->sig_ind_susp);
  item(sig, object, "sig_indication_busy", object->sig_ind_busy);
  item(net, object, "net_indication_busy", object->net_ind_busy);
  DBG_LOG(("    +NetXdi [%p] L2: %02x, L3: %02x", (void*)object, (unsigned)object->L2, (unsigned)object->L3));
  item(net, object, "net_ind_waiting", object->net_ind_waiting);
  item(net, object, "simulated_connect_state", object->simulated_conn_state);
  item(net, object, "redirect_net_discard_net", object->redirect_discard_net);
  // The redirect lists are dumped in full next to their discard flags, so a redirect that went
  // wrong can be compared with what was stored for it.
  hex_item(net, object, "redirect_net_assign", &object->redirect_net);
  item(sig, object, "redirect_discard_cai", object->redirect_discard_cai);
  hex_item(sig, object, "redirect_cai", &object->redirect_cai);
  hex_item(sig, object, "redirect_data", &object->redirect_data);
  item(net, object, "last_suspended_channel", object->last_susp_ch);
  item(net, object, "n_connect_pending", object->n_conn_pending);
  item(net, object, "single_channel", object->single_channel);
  item(net, object, "net_ipc_pending_count", object->net_pend_ipc_cnt);
  item(net, object, "net_ipc_outgoing_rc_in_use", object->net_rc_in_use);
  dump_offer_list(object);
  // Recorded exceptions come last and go out at error level, unlike the state lines above; a
  // machine without one adds nothing.
  dump_fsm_exception(sig, object, &object->sig_xdi_exception);
  dump_fsm_exception(net, object, &object->net_xdi_exception);
}

// Prints the current and the previous state and message of one machine, which together show its
// last step.
static void dump_fsm(const char* tag, const void* user, const char* state, const char* last_state,
                     const char* message, const char* last_message) {
  DBG_LOG(("    +%s [%p] state: %s", tag, user, state));
  DBG_LOG(("    +%s [%p] last state: %s", tag, user, last_state));
  DBG_LOG(("    +%s [%p] message: %s", tag, user, message));
  DBG_LOG(("    +%s [%p] last message: %s", tag, user, last_message));
}

// M is pasted into the function names, so it must be the machine's literal name, while tag is free
// text: management uses "ManUsr" with ManagementUsr. The fsm argument is evaluated four times and
// must have no side effects.
#define KOVA_DUMP_FSM(tag, M, user, fsm)                                                                   \
  dump_fsm(tag, user, M##_sdl_fsm_debug_get_state_name(fsm), M##_sdl_fsm_debug_get_last_state_name(fsm), \
           M##_sdl_fsm_debug_get_message_name((fsm)->current_message),                                    \
           M##_sdl_fsm_debug_get_message_name((fsm)->last_message))

void vorn_kova_dump_usr_entity(vorn_kova_usr_entity* user) {
  DBG_LOG((KOVA_FRAME));
  DBG_LOG(("    USR entity [%p] status dump", (void*)user));
  DBG_LOG((KOVA_FRAME));
  // The machine that is present decides the kind of client. An entity with sig_usr must have
  // net_usr too, since that one is dumped without a test of its own.
  if (user->sig_usr) {
    KOVA_DUMP_FSM("SigUsr", SigUsr, user, user->sig_usr);
    KOVA_DUMP_FSM("NetUsr", NetUsr, user, user->net_usr);
    // The signalling entity can be absent even for such a client, so its request code is logged
    // only when there is one.
    if (user->sig_e)
      DBG_LOG(("    +NetUsr [%p] e->Req=%02x", (void*)user, user->sig_e->Req));
  } else if (user->man_usr) {
    KOVA_DUMP_FSM("ManUsr", ManagementUsr, user, user->man_usr);
  } else {
    // With neither machine present there is no state to name, so the entity is reported as an
    // error instead of being left out.
    DBG_ERR(("    +???Usr [%p] state: %s", (void*)user, "UNKNOWN"));
  }
  // Both records are tried for every kind of client, including management and unknown ones; an
  // empty record prints nothing.
  dump_fsm_exception("SigUsr", user, &user->sig_usr_exception);
  dump_fsm_exception("NetUsr", user, &user->net_usr_exception);
}

static void dump_timer_list(vorn_q_header* list, const char* title, const char* tag, int net) {
  // An empty list leaves out its title too, which keeps the dump of an idle adapter short.
  if (!vorn_q_get_head(list))
    return;
  DBG_LOG(("%s", title));
  for (vorn_q_link* link = vorn_q_get_head(list); link; link = vorn_q_get_next(link)) {
    // An object has separate links for the two timer lists, and VORN_Q_RECORD works back from the
    // given link to the object. The net flag must therefore match the list passed in: the wrong
    // choice would subtract the wrong offset and yield a pointer that is no object.
    vorn_kova_xdi_entity* object =
        net ? VORN_Q_RECORD(link, vorn_kova_xdi_entity, net_xdi_timer) : VORN_Q_RECORD(link, vorn_kova_xdi_entity, sig_xdi_timer);
    const char* state = net ? NetXdi_sdl_fsm_debug_get_state_name(object->net_xdi)
                            : SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi);
    DBG_LOG((" +%s [%p] state: %s", tag, (void*)object, state));
  }
}

// Logs the adapter from the outside in: exceptions, running timers, members with their call
// objects, objects in cleanup, then clients. The walks follow the live lists and take no lock
// here, so the lists must not change while it runs.
void vorn_kova_view_status(vorn_kova_adapter* adapter) {
  int number = (int)adapter->logical_number;
  DBG_LOG(("KOVA(%d) ----------- STATUS ---------------", number));
  const vorn_kova_exception* x = &adapter->exception;
  // The file pointer marks a recorded exception. Message and note may be null and are then printed
  // as empty strings.
  if (x->file)
    DBG_ERR(("KOVA exception in %s at %d msg:%s note:%s origin:%p", x->file, (int)x->line,
             x->message ? x->message : "", x->note ? x->note : "", x->originator));
  const vorn_kova_saved_exception* s = &adapter->saved_exception;
  // Here the kind marks the record as filled; a null kind skips the whole line.
  if (s->kind)
    DBG_ERR(("KOVA saved exception:%s state:%s msg:%s prev state:%s prev msg:%s ident:%p line:%d", s->kind,
             s->last_state, s->last_message, s->prev_state, s->prev_message, s->ident, (int)s->line));
  dump_timer_list(&adapter->sig_xdi_timers, "SigXdi timer:", "SigXdi", 0);
  dump_timer_list(&adapter->net_xdi_timers, "NetXdi timer:", "NetXdi", 1);
  if (vorn_q_get_head(&adapter->xdi_adapters)) {
    DBG_LOG(("Xdi adapter:"));
    for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link)) {
      // The plain cast works because link is the first field of the member record; moving that
      // field would break this walk. The call objects and clients below are cast the same way and
      // rely on the same layout.
      vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
      // A member that left can still be on the list. It is recognised by its request function
      // having been replaced with dummy_xdi_request, not by a flag.
      DBG_LOG((" +Xdi: [%p] Nr:%d SN:%ld request=%p removed=%s", (void*)member, (int)member->logical_number,
               (long)member->serial, (void*)member->request, member->request == dummy_xdi_request ? "yes" : "no"));
      if (vorn_q_get_head(&member->call_objects)) {
        DBG_LOG(("  Xdi entities:"));
        for (vorn_q_link* o = vorn_q_get_head(&member->call_objects); o; o = vorn_q_get_next(o))
          vorn_kova_dump_xdi_entity((vorn_kova_xdi_entity*)o);
      }
    }
  }
  // Objects in cleanup are reached only through this list, as the walk above follows just the
  // members' call_objects. Their dump shows "in use" as 0 when in_cleanup is set.
  if (vorn_q_get_head(&adapter->cleanup)) {
    DBG_LOG(("  Xdi cleanup entities:"));
    for (vorn_q_link* o = vorn_q_get_head(&adapter->cleanup); o; o = vorn_q_get_next(o))
      vorn_kova_dump_xdi_entity((vorn_kova_xdi_entity*)o);
  }
  if (vorn_q_get_head(&adapter->usr_entities)) {
    DBG_LOG(("  Usr entities:"));
    for (vorn_q_link* u = vorn_q_get_head(&adapter->usr_entities); u; u = vorn_q_get_next(u))
      vorn_kova_dump_usr_entity((vorn_kova_usr_entity*)u);
  }
  DBG_LOG(("KOVA(%d) ----------------------------------", number));
}
