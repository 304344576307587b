/*
 * Records an unexpected message in the user entity's exception record and logs it; the site number
 * tells the reporting places apart.
 */
#include "sig_usr_actions.h"

#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "vorn_dbg.h"

void sig_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 site) {
  vorn_kova_fsm_exception* x = &user->sig_usr_exception;
  // Must come before the log line, which reads the state and message names back from x.
  VORN_KOVA_FSM_NOTE(SigUsr, user->sig_usr, x, message, site);
  DBG_ERR(("KOVA[%d] SigUsr(%s,%s)(%s,%s) exception at %d [%p]", (int)user->adapter->logical_number, x->state,
           x->message, x->prev_state, x->prev_message, (int)site, (void*)user));
}

int sig_usr_exception(vorn_u32 message, vorn_kova_usr_entity* user) {
  sig_usr_exception_w_line(message, user, SIG_USR_EXCEPTION_SITE);
  return KOVA_GO_ON;
}

