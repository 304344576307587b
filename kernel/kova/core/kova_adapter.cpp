/*
 * Builds, publishes and tears down a virtual adapter and takes in its clients' requests. The
 * adapter record and its Listen and Sync machines share one allocation, so they live and die
 * together. Creation starts the worker, publishes the adapter and then reads its configuration;
 * destruction unpublishes first, stops the worker and only then frees what is left on the lists.
 * Client requests with a nonzero Req go into a ring under the adapter lock and the worker is
 * scheduled, while a zero Req is handled at once in the caller's context.
 */
#include "kova_adapter.h"

#include <string.h>

#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_slots.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

void vorn_kova_lock(vorn_kova_adapter* adapter, const char* site) {
  vorn_os_lock_state state;
  vorn_os_enter_spin_lock(&adapter->lock, &state, site);
}

void vorn_kova_unlock(vorn_kova_adapter* adapter, const char* site) {
  vorn_os_lock_state state;
  vorn_os_leave_spin_lock(&adapter->lock, &state, site);
}

// The three offsets describe one block: adapter record, Listen machine, Sync machine. Allocation
// and pointer setup both use them, so a new part has to be added to this chain.
static vorn_u32 listen_offset(void) { return VORN_KOVA_ROUND4(sizeof(vorn_kova_adapter)); }
static vorn_u32 sync_offset(void) { return listen_offset() + VORN_KOVA_ROUND4(Listen_get_fsm_size()); }
static vorn_u32 adapter_size(void) { return sync_offset() + VORN_KOVA_ROUND4(Sync_get_fsm_size()); }

vorn_kova_adapter* vorn_kova_create_adapter(vorn_u32 number, vorn_u32 serial, const char* name) {
  vorn_kova_adapter* adapter = (vorn_kova_adapter*)vorn_os_malloc(nullptr, adapter_size());
  if (!adapter) {
    DBG_ERR(("adapter alloc failed"));
    return nullptr;
  }
  memset(adapter, 0, adapter_size());
  adapter->listen = (vorn_kova_fsm*)((char*)adapter + listen_offset());
  adapter->sync = (vorn_kova_fsm_head*)((char*)adapter + sync_offset());
  Listen_init_fsm(0, adapter->listen, adapter);
  Sync_init_fsm(0, adapter->sync, adapter);
  // Zero is a valid slot index, so the cleared record needs -1 to count as unpublished.
  adapter->adapter_handle = -1;
  strcpy(adapter->worker.name, "kkovadpc");

  if (vorn_os_initialize_soft_isr(&adapter->worker, vorn_kova_adapter_dpc, adapter) != 0) {
    // No worker or directory entry exists yet, so a plain free is enough here.
    vorn_os_free(nullptr, adapter);
    DBG_ERR(("dpc init failed"));
    return nullptr;
  }
  adapter->logical_number = number;
  adapter->FsmTrace = 1;
  adapter->serial = serial;
  adapter->CombiInd = 1;
  strncpy(adapter->name, name && *name ? name : "KOVA", KOVA_ADAPTER_NAME_LENGTH);
  // strncpy leaves no terminator when the name fills the field: "KOVA-TEST1" is kept as "KOVA-TES"
  // plus this zero.
  adapter->name[KOVA_ADAPTER_NAME_LENGTH] = 0;
  vorn_kova_reserve_wide_ids(adapter);

  adapter->adapter_handle = vorn_kova_os_add_adapter_descriptor(adapter);
  if (adapter->adapter_handle < 0) {
    // The worker is already set up, so the full teardown is needed; grace 0 skips the pause. The
    // adapter is gone afterwards, which is why the message uses the number parameter.
    vorn_kova_internal_destroy_adapter(adapter, 0);
    DBG_ERR(("KOVA(%d) - can not register", (int)number));
    return nullptr;
  }
  DBG_TRC(("KOVA(%d) %s created", (int)number, adapter->name));

  // The lookup goes by adapter name and then by number, so both must be set before this call.
  vorn_kova_retrieve_cfg_value(adapter, "Cfg\\Ctrl\\ECT\\Emulation", KOVA_CFG_TYPE_1, sizeof(adapter->Emulation),
                               &adapter->Emulation);
  vorn_kova_retrieve_cfg_value(adapter, "Debug\\AutoDumpToSec", KOVA_CFG_TYPE_1, sizeof(adapter->AutoDumpToSec),
                               &adapter->AutoDumpToSec);
  return adapter;
}

void vorn_kova_destroy_adapter(vorn_kova_adapter* adapter) { vorn_kova_internal_destroy_adapter(adapter, 1); }

/* Takes every record off a list and frees it. */
static void free_list(vorn_q_header* list) {
  // The link is freed as the record itself, so it must be the first member of each record type
  // passed here.
  while (vorn_q_link* link = vorn_q_get_head(list)) {
    vorn_q_remove(list, link);
    vorn_os_free(nullptr, link);
  }
}

/* Call objects whose entities the card still holds would be called back after the memory went:
 * take the entities back first; an object the card does not give back is kept, not freed. */
static void release_call_objects(vorn_q_header* list) {
  while (vorn_q_link* link = vorn_q_get_head(list)) {
    vorn_q_remove(list, link);
    vorn_kova_xdi_entity* object = (vorn_kova_xdi_entity*)link;
    if (vorn_kova_withdraw_card_entities(object) == 0)
      vorn_os_free(nullptr, object);
  }
}

/* Releases what clients and members left behind; the worker no longer runs. */
static void release_records(vorn_kova_adapter* adapter) {
  while (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters)) {
    vorn_q_remove(&adapter->xdi_adapters, link);
    vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
    // The list header lies inside the member, so its call objects go before the member does.
    release_call_objects(&member->call_objects);
    vorn_os_free(nullptr, member);
  }
  release_call_objects(&adapter->cleanup);
  free_list(&adapter->insertion);
  free_list(&adapter->usr_entities);
  free_list(&adapter->ect_applications);
  free_list(&adapter->rdr_applications);
  free_list(&adapter->free_list);
}

// The order matters: unpublish, stop the worker, dump the status while the records still exist,
// then free them.
void vorn_kova_internal_destroy_adapter(vorn_kova_adapter* adapter, int grace) {
  DBG_LOG(("KOVA(%d) start adapter destruction", (int)adapter->logical_number));
  vorn_kova_os_remove_adapter_descriptor(adapter, adapter->adapter_handle);
  adapter->adapter_handle = -1;
  if (grace)
    vorn_os_sleep(20);
  vorn_os_remove_soft_isr(&adapter->worker);
  vorn_kova_view_status(adapter);
  release_records(adapter);
  // Copied because the last message is written after the adapter is freed.
  vorn_u32 number = adapter->logical_number;
  vorn_os_free(nullptr, adapter);
  DBG_LOG(("KOVA(%d) adapter destruction complete", (int)number));
}

int vorn_kova_queue_entity(vorn_kova_request_queue* ring, vorn_entity* e) {
  // read equals write both when the ring is full and when it is empty, so count decides. A full
  // ring is left unchanged.
  if (ring->count >= KOVA_REQUEST_RING_SIZE)
    return -1;
  ring->entries[ring->write] = e;
  // Wraps at the end: from 255 the next index is 256 % 256 = 0.
  ring->write = (ring->write + 1) % KOVA_REQUEST_RING_SIZE;
  ring->count++;
  return 0;
}

vorn_entity* vorn_kova_get_entity(vorn_kova_request_queue* ring) {
  if (ring->count == 0)
    return nullptr;
  vorn_entity* e = ring->entries[ring->read];
  ring->read = (ring->read + 1) % KOVA_REQUEST_RING_SIZE;
  ring->count--;
  return e;
}

void vorn_kova_user_request(vorn_kova_adapter* adapter, vorn_entity* e) {
  if (e->Req == 0) {
    vorn_kova_process_synchronous_request(adapter, e);
    return;
  }
  vorn_kova_lock(adapter, "user_request");
  if (vorn_kova_queue_entity(&adapter->ring, e) != 0)
    DBG_ERR(("request queue overflow"));
  DBG_TRC(("Start Id=%02x, Req=%02x", e->Id, e->Req));
  vorn_kova_schedule_dpc_no_lock(adapter);
  vorn_kova_unlock(adapter, "user_request");
}

// Stands in for a client callback or a member's request function after a cut-off; it only traces
// and accepts a null block.
void dummy_xdi_request(vorn_entity* e) {
  if (e)
    DBG_TRC(("dummy_request(Id:%02x, Req:%02x", e->Id, e->Req));
  else
    DBG_TRC(("dummy_request(e==0)"));
}
