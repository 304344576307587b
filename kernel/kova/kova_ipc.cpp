/*
 * Carries messages and their answers in slots that are queued on the adapter. A slot goes from
 * free to sent when queued, to answered on an ack or nack, and back to free just before its answer
 * handler runs. Senders and answerers queue under the adapter lock and schedule the DPC, whose
 * loop calls the handlers after releasing that lock.
 */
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
  // A slot carries one message at a time: a send on a busy slot is logged and dropped, and the
  // caller gets no result.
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

static void answer_ipc(vorn_kova_adapter* adapter, vorn_kova_ipc* slot, vorn_u32 code) {
  vorn_kova_lock(adapter, "ack_ipc");
  // Only a sent slot can be answered, so a second answer is recorded as an exception and not
  // queued twice.
  if (slot->busy != KOVA_IPC_SENT) {
    vorn_kova_set_exception(adapter, KOVA_CORE_FILE, SigXdi_sdl_fsm_debug_get_message_name(code), 1788,
                            "busy != 1", slot);
  } else {
    slot->busy = KOVA_IPC_ANSWERED;
    slot->msg = code;
    // The priority request holds for one answer. Outside the DPC loop it is recorded as an
    // exception and the answer takes the ordinary queue.
    if (slot->priority_answer) {
      slot->priority_answer = 0;
      if (adapter->priority_answer_allowed) {
        vorn_q_add_tail(&adapter->ipc_priority_answer, &slot->link);
      } else {
        vorn_kova_set_exception(adapter, KOVA_CORE_FILE, SigXdi_sdl_fsm_debug_get_message_name(code), 1806,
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

static vorn_kova_ipc* take_first(vorn_q_header* queue) {
  vorn_q_link* link = vorn_q_get_head(queue);
  if (link)
    vorn_q_remove(queue, link);
  return (vorn_kova_ipc*)link; /* the link is the slot's first member */
}

static void deliver_answer(vorn_kova_ipc* slot) {
  // Freed before the call so that the answer handler can send again with the same slot.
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
    vorn_q_header sends, answers;
    vorn_kova_lock(adapter, "dpc_ipc");
    take_queue(&adapter->ipc_send, &sends);
    take_queue(&adapter->ipc_answer, &answers);
    vorn_kova_unlock(adapter, "dpc_ipc");

    // Handlers may queue more work while they run, so the loop ends only after a round that finds
    // all three queues empty.
    if (!vorn_q_get_head(&sends) && !vorn_q_get_head(&answers) &&
        !vorn_q_get_head(&adapter->ipc_priority_answer)) {
      adapter->priority_answer_allowed = 0;
      return;
    }
    deliver_priority_answers(adapter);
    while (vorn_kova_ipc* slot = take_first(&sends)) {
      slot->input(slot);
      // Without an answer handler an unanswered slot is finished once its input returns. If the
      // input did answer, the slot is queued and deliver_answer frees it.
      if (!slot->answer && slot->busy == KOVA_IPC_SENT)
        slot->busy = KOVA_IPC_FREE;
      // Priority answers raised by this input are delivered before the next send, while ordinary
      // ones wait for a later round.
      deliver_priority_answers(adapter);
    }
    while (vorn_kova_ipc* slot = take_first(&answers))
      deliver_answer(slot);
  }
}
