#include "net_usr_actions.h"

#include "kova_usr_entity.h"
#include "vorn_dbg.h"

void net_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 site) {
  vorn_kova_fsm_exception* x = &user->net_usr_exception;
  VORN_KOVA_FSM_NOTE(NetUsr, user->net_usr, x, message, site);
  DBG_ERR(("KOVA(%d) NetUsr exception (%s -> %s) [%p]", (int)user->adapter->logical_number, x->state, x->message,
           (void*)user));
}

int net_usr_exception(vorn_u32 message, vorn_kova_usr_entity* user) {
  net_usr_exception_w_line(message, user, NET_USR_EXCEPTION_SITE);
  return KOVA_GO_ON;
}

void net_usr_set_idle(vorn_kova_usr_entity* user) { user->net_idle = 1; }
