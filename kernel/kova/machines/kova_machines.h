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

/* What the core and management need of a machine to run it and name its states. */
struct vorn_kova_fsm_ops {
  int (*call)(vorn_u32 message, vorn_kova_fsm* fsm);
  const char* (*state_name)(const vorn_kova_fsm* fsm);
  const char* (*last_state_name)(const vorn_kova_fsm* fsm);
  const char* (*message_name)(vorn_u32 message);
};
extern const vorn_kova_fsm_ops SigUsr_ops, NetUsr_ops, SigXdi_ops, NetXdi_ops, ManagementUsr_ops, Listen_ops;

/* Runs one message through a machine and, while the adapter's FsmTrace is on, traces the step
 * as "KOVA(n) <tag>(<state> -> <message>)[owner]" (or "(<state> : <message>)" when `arrow` is 0)
 * before and "KOVA(n) <tag>(<state> -> <new state> : <message>)[owner]" after. `run` 0 traces
 * the step without running it (a request the machine refuses outright). */
struct vorn_kova_adapter;
void vorn_kova_fsm_step(vorn_kova_adapter* adapter, const vorn_kova_fsm_ops* ops, vorn_kova_fsm* fsm,
                        vorn_u32 message, const char* tag, const void* owner, int arrow, int run);
