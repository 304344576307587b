#include "sig_xdi_actions.h"

#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

void sig_xdi_exception_w_line(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_i32 site) {
  vorn_kova_fsm_exception* x = &object->sig_xdi_exception;
  VORN_KOVA_FSM_NOTE(SigXdi, object->sig_xdi, x, message, site);
  DBG_ERR(("KOVA(%d) exception(%s : %s)(%s,%s) at %d [%p]", (int)object->adapter->logical_number, x->state,
           x->message, x->prev_state, x->prev_message, (int)site, (void*)object));
}

int sig_xdi_exception(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_fsm_exception* x = &object->sig_xdi_exception;
  VORN_KOVA_FSM_NOTE(SigXdi, object->sig_xdi, x, message, SIG_XDI_EXCEPTION_SITE);
  DBG_ERR(("KOVA(%d) exception(%s : %s)(%s,%s) [%p]", (int)object->adapter->logical_number, x->state, x->message,
           x->prev_state, x->prev_message, (void*)object));
  return KOVA_GO_ON;
}
