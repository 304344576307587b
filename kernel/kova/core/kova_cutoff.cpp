/* Cut-off of every client and every member of a virtual adapter (management commands). */
#include <string.h>

#include "kova_diag.h"
#include "kova_member.h"
#include "kova_slots.h"
#include "kova_usr_entity.h"

#define KOVA_DUMMY_BUFFER_SIZE 2154

static vorn_u8 dummy_buffer[KOVA_DUMMY_BUFFER_SIZE];
static vorn_buffer_descr dummy_buffers;
vorn_entity dummy_entity;

// Points each record at one shared block whose callback only traces, so the clients' own
// signalling and network blocks are no longer referenced. The records stay linked, and with net_e
// set find_sig_user no longer offers them for a network assign.
void vorn_kova_explunge_user(vorn_kova_adapter* adapter) {
  memset(&dummy_entity, 0, sizeof(dummy_entity));
  dummy_buffers.length = 0;
  dummy_buffers.data = dummy_buffer + 2;
  dummy_entity.callback = dummy_xdi_request;
  dummy_entity.XNum = 1;
  dummy_entity.RNum = 1;
  dummy_entity.X = &dummy_buffers;
  dummy_entity.R = &dummy_buffers;
  for (vorn_q_link* link = vorn_q_get_head(&adapter->usr_entities); link; link = vorn_q_get_next(link)) {
    vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)link;
    user->sig_e = &dummy_entity;
    user->net_e = &dummy_entity;
  }
}

// Members stay on the list, but requests sent through their request pointer now end in the trace
// function. The lock covers the whole exchange, and the worker is scheduled before it is released.
void vorn_kova_explunge_xdi(vorn_kova_adapter* adapter) {
  vorn_kova_lock(adapter, "explunge_xdi");
  for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link))
    ((vorn_kova_xdi_adapter*)link)->request = dummy_xdi_request;
  vorn_kova_schedule_dpc_no_lock(adapter);
  vorn_kova_unlock(adapter, "explunge_xdi");
}
