/*
 * Records a SigXdi machine's unexpected message in the call object that owns the machine.
 */
#include "sig_xdi_actions.h"

#include "kova_xdi_entity.h"
#include "kova_machines.h"

void sig_xdi_exception(vorn_kova_fsm* fsm) {
  vorn_kova_xdi_entity* owner = (vorn_kova_xdi_entity*)fsm->owner;
  VORN_KOVA_FSM_EXCEPTION(SigXdi, fsm, &owner->sig_xdi_exception, owner->adapter->logical_number, owner);
}
