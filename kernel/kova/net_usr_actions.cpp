/*
 * Ties the NetUsr machine to its user entity: the exception record and idle mark both live there.
 */
#include "net_usr_actions.h"

#include "kova_usr_entity.h"
#include "kova_machines.h"

void net_usr_exception(vorn_kova_fsm* fsm) {
  vorn_kova_usr_entity* owner = (vorn_kova_usr_entity*)fsm->owner;
  VORN_KOVA_FSM_EXCEPTION(NetUsr, fsm, &owner->net_usr_exception, owner->adapter->logical_number, owner);
}

void net_usr_set_idle(vorn_kova_usr_entity* user) { user->net_idle = 1; }
