#include "kova_ipc.h"

#include "kova_adapter.h"
#include "kova_slots.h"
#include "kova_diag.h"
#include "kova_machines.h"
#include "vorn_dbg.h"

void vorn_kova_send_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_kova_ipc_handler input,
                        vorn_kova_ipc_handler answer, void* destination, void* source, vorn_u32 message,
                        vorn_kova_ipc_param param1, vorn_kova_ipc_param param2) {
  vorn_kova_lock(adapter, "send_ipc");
  if (slot->busy != KOVA_IPC_FREE) {
    DBG_ERR(("ipc send error (%d)", slot->busy));
  } else {
    slot->busy = KOVA_IPC_SENT;
    slot->input = input;
    slot->answer = answer;
    slot->destination = destination;
    slot->source = source;
    slot->msg = message;
    slot->param1 = param1;
    slot->param2 = param2;
    vorn_q_add_tail(&adapter->ipc_send, &slot->link);
    adapter->reschedule = 1;
  }
  vorn_kova_schedule_dpc_no_lock(adapter);
  vorn_kova_unlock(adapter, "send_ipc");
}

static int queued(vorn_q_header* queue, const vorn_kova_ipc* slot) {
  for (vorn_q_link* link = vorn_q_get_head(queue); link; link = vorn_q_get_next(link))
    if (link == &slot->link)
      return 1;
  return 0;
}

static void answer_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_u32 code) {
  vorn_kova_lock(adapter, "ack_ipc");
  if (slot->busy != KOVA_IPC_SENT) {
    vorn_kova_set_exception(adapter, KOVA_CORE_FILE, SigXdi_sdl_fsm_debug_get_message_name(code), KOVA_SITE_ANSWER,
                            "busy != 1", slot);
  } else if (queued(&adapter->ipc_send, slot) || queued(&adapter->ipc_taken, slot)) {
    /* Not delivered yet: linking it into the answer queue as well would tie the two queues. */
    vorn_kova_set_exception(adapter, KOVA_CORE_FILE, SigXdi_sdl_fsm_debug_get_message_name(code), KOVA_SITE_ANSWER,
                            "answer before delivery", slot);
  } else {
    slot->busy = KOVA_IPC_ANSWERED;
    slot->msg = code;
    if (slot->priority_answer) {
      slot->priority_answer = 0;
      if (adapter->priority_answer_allowed) {
        vorn_q_add_tail(&adapter->ipc_priority_answer, &slot->link);
      } else {
        vorn_kova_set_exception(adapter, KOVA_CORE_FILE, SigXdi_sdl_fsm_debug_get_message_name(code), KOVA_SITE_PRIORITY_ANSWER,
                                "prio ack not allowed", slot);
        vorn_q_add_tail(&adapter->ipc_answer, &slot->link);
      }
    } else {
      vorn_q_add_tail(&adapter->ipc_answer, &slot->link);
    }
    adapter->reschedule = 1;
  }
  vorn_kova_schedule_dpc_no_lock(adapter);
  vorn_kova_unlock(adapter, "ack_ipc");
}

void vorn_kova_ack_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_u32 code) {
  answer_ipc(adapter, slot, code | VORN_KOVA_ACK_BIT);
}

void vorn_kova_nack_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_u32 code) {
  answer_ipc(adapter, slot, code | VORN_KOVA_NACK_BITS);
}

void vorn_kova_answer_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_u32 code, int positive) {
  answer_ipc(adapter, slot, code | (positive ? VORN_KOVA_ACK_BIT : VORN_KOVA_NACK_BITS));
}

static vorn_kova_ipc* take_first(vorn_q_header* queue) {
  vorn_q_link* link = vorn_q_get_head(queue);
  if (link)
    vorn_q_remove(queue, link);
  return (vorn_kova_ipc*)link; /* the link is the slot's first member */
}

/* The taken sends are unlinked under the lock, as answers look at them from any context. */
static vorn_kova_ipc* take_next_send(vorn_kova_adapter* adapter) {
  vorn_kova_lock(adapter, "dpc_ipc");
  vorn_kova_ipc* slot = take_first(&adapter->ipc_taken);
  vorn_kova_unlock(adapter, "dpc_ipc");
  return slot;
}

static void deliver_answer(vorn_kova_ipc* slot) {
  slot->busy = KOVA_IPC_FREE;
  if (slot->answer)
    slot->answer(slot);
}

static void deliver_priority_answers(vorn_kova_adapter* adapter) {
  while (vorn_kova_ipc* slot = take_first(&adapter->ipc_priority_answer))
    deliver_answer(slot);
}

/* Moves a whole queue into a local one. */
static void take_queue(vorn_q_header* from, vorn_q_header* to) {
  *to = *from;
  vorn_q_init(from);
}

void vorn_kova_dpc_process_ipc(vorn_kova_adapter* adapter) {
  adapter->priority_answer_allowed = 1;
  for (;;) {
    vorn_q_header answers;
    vorn_kova_lock(adapter, "dpc_ipc");
    take_queue(&adapter->ipc_send, &adapter->ipc_taken);
    take_queue(&adapter->ipc_answer, &answers);
    vorn_kova_unlock(adapter, "dpc_ipc");

    if (!vorn_q_get_head(&adapter->ipc_taken) && !vorn_q_get_head(&answers) &&
        !vorn_q_get_head(&adapter->ipc_priority_answer)) {
      adapter->priority_answer_allowed = 0;
      return;
    }
    deliver_priority_answers(adapter);
    while (vorn_kova_ipc* slot = take_next_send(adapter)) {
      slot->input(slot);
      if (!slot->answer && slot->busy == KOVA_IPC_SENT)
        slot->busy = KOVA_IPC_FREE;
      deliver_priority_answers(adapter);
    }
    while (vorn_kova_ipc* slot = take_first(&answers))
      deliver_answer(slot);
  }
}
