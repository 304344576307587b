#include "net_xdi_actions.h"

#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

void net_xdi_exception_w_line(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_i32 site) {
  vorn_kova_fsm_exception* x = &object->net_xdi_exception;
  VORN_KOVA_FSM_NOTE(NetXdi, object->net_xdi, x, message, site);
  DBG_ERR(("KOVA(%d) NetXdi exception(%s : %s)(%s,%s) %d [%p]", (int)object->adapter->logical_number, x->state,
           x->message, x->prev_state, x->prev_message, (int)site, (void*)object));
}

int net_xdi_exception(vorn_u32 message, vorn_kova_xdi_entity* object) {
  net_xdi_exception_w_line(message, object, NET_XDI_EXCEPTION_SITE);
  return KOVA_GO_ON;
}
