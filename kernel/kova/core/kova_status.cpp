/* The status dump of a virtual adapter. */
#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

#define KOVA_FRAME "    -----------------------------------------------"

static void dump_fsm_exception(const char* machine, const void* owner, const vorn_kova_fsm_exception* x) {
  if (!x->state)
    return;
  DBG_ERR(("    %s [%p] xcpt state     : %s", machine, owner, x->state));
  DBG_ERR(("    %s [%p] xcpt msg       : %s", machine, owner, x->message));
  DBG_ERR(("    %s [%p] prev xcpt state: %s", machine, owner, x->prev_state));
  DBG_ERR(("    %s [%p] prev xcpt msg  : %s", machine, owner, x->prev_message));
  DBG_ERR(("    %s [%p] xcpt line      : %d", machine, owner, (int)x->line));
}

void vorn_kova_dump_xdi_entity(vorn_kova_xdi_entity* object) {
  DBG_LOG((KOVA_FRAME));
  DBG_LOG(("    XDI entity [%p] status dump", (void*)object));
  DBG_LOG((KOVA_FRAME));
  DBG_LOG(("    +SigXdi [%p] state: %s", (void*)object, SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi)));
  DBG_LOG(("    +NetXdi [%p] state: %s", (void*)object, NetXdi_sdl_fsm_debug_get_state_name(object->net_xdi)));
  DBG_LOG(("    +SigXdi [%p] e->Id: %02x", (void*)object, object->sig_e.Id));
  DBG_LOG(("    +NetXdi [%p] e->Id: %02x", (void*)object, object->net_e.Id));
  if (object->member)
    DBG_LOG(("    +SigXdi [%p] Adapter: %d", (void*)object, (int)object->member->logical_number));
  else
    DBG_LOG(("    +SigXdi [%p] Adapter: NULL", (void*)object));
  DBG_LOG(("    +SigXdi [%p] wathdog_active: %d", (void*)object, (int)object->wathdog_active));
  dump_fsm_exception("SigXdi", object, &object->sig_xdi_exception);
  dump_fsm_exception("NetXdi", object, &object->net_xdi_exception);
}

static void dump_fsm(const char* tag, const void* user, const char* state, const char* last_state,
                     const char* message, const char* last_message) {
  DBG_LOG(("    +%s [%p] state: %s", tag, user, state));
  DBG_LOG(("    +%s [%p] last state: %s", tag, user, last_state));
  DBG_LOG(("    +%s [%p] message: %s", tag, user, message));
  DBG_LOG(("    +%s [%p] last message: %s", tag, user, last_message));
}

#define KOVA_DUMP_FSM(tag, M, user, fsm)                                                                   \
  dump_fsm(tag, user, M##_sdl_fsm_debug_get_state_name(fsm), M##_sdl_fsm_debug_get_last_state_name(fsm), \
           M##_sdl_fsm_debug_get_message_name((fsm)->current_message),                                    \
           M##_sdl_fsm_debug_get_message_name((fsm)->last_message))

static void dump_usr_entity(vorn_kova_usr_entity* user) {
  DBG_LOG((KOVA_FRAME));
  DBG_LOG(("    USR entity [%p] status dump", (void*)user));
  DBG_LOG((KOVA_FRAME));
  if (user->sig_usr) {
    KOVA_DUMP_FSM("SigUsr", SigUsr, user, user->sig_usr);
    KOVA_DUMP_FSM("NetUsr", NetUsr, user, user->net_usr);
    if (user->sig_e)
      DBG_LOG(("    +NetUsr [%p] e->Req=%02x", (void*)user, user->sig_e->Req));
  } else if (user->man_usr) {
    KOVA_DUMP_FSM("ManUsr", ManagementUsr, user, user->man_usr);
  } else {
    DBG_ERR(("    +???Usr [%p] state: %s", (void*)user, "UNKNOWN"));
  }
  dump_fsm_exception("SigUsr", user, &user->sig_usr_exception);
  dump_fsm_exception("NetUsr", user, &user->net_usr_exception);
}

static void dump_timer_list(vorn_q_header* list, const char* title, const char* tag, int net) {
  if (!vorn_q_get_head(list))
    return;
  DBG_LOG(("%s", title));
  for (vorn_q_link* link = vorn_q_get_head(list); link; link = vorn_q_get_next(link)) {
    vorn_kova_xdi_entity* object =
        net ? VORN_Q_RECORD(link, vorn_kova_xdi_entity, net_xdi_timer) : VORN_Q_RECORD(link, vorn_kova_xdi_entity, sig_xdi_timer);
    const char* state = net ? NetXdi_sdl_fsm_debug_get_state_name(object->net_xdi)
                            : SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi);
    DBG_LOG((" +%s [%p] state: %s", tag, (void*)object, state));
  }
}

void vorn_kova_view_status(vorn_kova_adapter* adapter) {
  int number = (int)adapter->logical_number;
  DBG_LOG(("KOVA(%d) ----------- STATUS ---------------", number));
  const vorn_kova_exception* x = &adapter->exception;
  if (x->file)
    DBG_ERR(("KOVA exception in %s at %d msg:%s note:%s origin:%p", x->file, (int)x->line,
             x->message ? x->message : "", x->note ? x->note : "", x->originator));
  const vorn_kova_saved_exception* s = &adapter->saved_exception;
  if (s->kind)
    DBG_ERR(("KOVA saved exception:%s state:%s msg:%s prev state:%s prev msg:%s ident:%p line:%d", s->kind,
             s->last_state, s->last_message, s->prev_state, s->prev_message, s->ident, (int)s->line));
  dump_timer_list(&adapter->sig_xdi_timers, "SigXdi timer:", "SigXdi", 0);
  dump_timer_list(&adapter->net_xdi_timers, "NetXdi timer:", "NetXdi", 1);
  if (vorn_q_get_head(&adapter->xdi_adapters)) {
    DBG_LOG(("Xdi adapter:"));
    for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link)) {
      vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
      DBG_LOG((" +Xdi: [%p] Nr:%d SN:%ld request=%p removed=%s", (void*)member, (int)member->logical_number,
               (long)member->serial, (void*)member->request, member->request == dummy_xdi_request ? "yes" : "no"));
      if (vorn_q_get_head(&member->call_objects)) {
        DBG_LOG(("  Xdi entities:"));
        for (vorn_q_link* o = vorn_q_get_head(&member->call_objects); o; o = vorn_q_get_next(o))
          vorn_kova_dump_xdi_entity((vorn_kova_xdi_entity*)o);
      }
    }
  }
  if (vorn_q_get_head(&adapter->cleanup)) {
    DBG_LOG(("  Xdi cleanup entities:"));
    for (vorn_q_link* o = vorn_q_get_head(&adapter->cleanup); o; o = vorn_q_get_next(o))
      vorn_kova_dump_xdi_entity((vorn_kova_xdi_entity*)o);
  }
  if (vorn_q_get_head(&adapter->usr_entities)) {
    DBG_LOG(("  Usr entities:"));
    for (vorn_q_link* u = vorn_q_get_head(&adapter->usr_entities); u; u = vorn_q_get_next(u))
      dump_usr_entity((vorn_kova_usr_entity*)u);
  }
  DBG_LOG(("KOVA(%d) ----------------------------------", number));
}
