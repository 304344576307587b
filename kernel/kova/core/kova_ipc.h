/* Inter-entity messages: a slot embedded in the sender carries one message at a time to its
 * destination's input handler and the answer back to the sender's answer handler. */
#pragma once

#include "vorn_q.h"

struct vorn_kova_adapter;
struct vorn_kova_ipc;
typedef void (*vorn_kova_ipc_handler)(vorn_kova_ipc* slot);
typedef unsigned long vorn_kova_ipc_param;

enum vorn_kova_ipc_busy {
  KOVA_IPC_FREE = 0,
  KOVA_IPC_SENT = 1,
  KOVA_IPC_ANSWERED = 2,
};

struct vorn_kova_ipc {
  vorn_q_link link;
  vorn_u32 busy;
  vorn_kova_ipc_handler input;
  vorn_kova_ipc_handler answer; /* NULL: the sender expects no answer */
  void* destination;
  void* source;
  vorn_u32 msg;
  vorn_kova_ipc_param param1;
  vorn_kova_ipc_param param2;
  vorn_u32 priority_answer;
};

void vorn_kova_send_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_kova_ipc_handler input,
                        vorn_kova_ipc_handler answer, void* destination, void* source, vorn_u32 message,
                        vorn_kova_ipc_param param1, vorn_kova_ipc_param param2);
void vorn_kova_ack_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_u32 code);
void vorn_kova_nack_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_u32 code);
/* vorn_kova_ack_ipc when positive, else vorn_kova_nack_ipc. */
void vorn_kova_answer_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_u32 code, int positive);
void vorn_kova_dpc_process_ipc(vorn_kova_adapter* adapter);

/* The Sync barrier: input handler of KOVA_SYNC messages sent to the adapter. */
void vorn_kova_sync_ipc_input(vorn_kova_ipc* slot);
