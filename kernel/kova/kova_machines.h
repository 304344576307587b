/* Every state machine of a virtual adapter, as the core and the other machines call them. */
#pragma once

#include "kova_fsm.h"

VORN_KOVA_FSM_DECLARE(SigUsr)
VORN_KOVA_FSM_DECLARE(NetUsr)
VORN_KOVA_FSM_DECLARE(SigXdi)
VORN_KOVA_FSM_DECLARE(NetXdi)
VORN_KOVA_FSM_DECLARE(Listen)
VORN_KOVA_FSM_DECLARE(ManagementUsr)

/* Sync keeps only the record head and the first three functions. */
vorn_u32 Sync_get_fsm_size(void);
void Sync_init_fsm(vorn_u32 state, vorn_kova_fsm_head* fsm, void* owner);
int Sync_call_fsm(vorn_u32 message, vorn_kova_fsm_head* fsm);
