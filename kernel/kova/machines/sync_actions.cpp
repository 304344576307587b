/*
 * Feeds an incoming slot to the Sync machine, whose action acknowledges it through
 * adapter->sync_slot, which is set just for that call.
 */
#include "sync_actions.h"

#include "kova_machines.h"

int sync_ack_current_message(vorn_u32 message, vorn_kova_adapter* adapter) {
  vorn_kova_ack_ipc(adapter, adapter->sync_slot, message);
  return KOVA_GO_ON;
}

void vorn_kova_sync_ipc_input(vorn_kova_ipc* slot) {
  vorn_kova_adapter* adapter = (vorn_kova_adapter*)slot->destination;
  // The action receives only message and adapter, so it finds the slot here.
  adapter->sync_slot = slot;
  Sync_call_fsm(slot->msg, adapter->sync);
  adapter->sync_slot = nullptr;
}
