/* The life of a call object's card network entity: the ASSIGN with the owner's elements
 * rewritten for the card, the DMA descriptor for its data, the internal REMOVE and the release. */
#include <string.h>

#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "vorn_dbg.h"

#define NET_XDI_SITE_ASSIGN_ELEMENT_DROPPED 201
/* Room the card's ASSIGN keeps beyond the elements taken. */
#define NET_XDI_ASSIGN_RESERVE 8
#define NET_XDI_LLI_DMA 0x40
#define NET_XDI_LLI_COMBI 0x80
#define NET_XDI_LLI_REWRITE 0x10

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

struct rewrite_ctxt {
  vorn_kova_xdi_entity* object;
  vorn_kova_ie_list* out;
};

static void append(vorn_kova_ie_list* out, const vorn_u8* bytes, int n) {
  memcpy(out->data + out->length, bytes, n);
  out->length = (vorn_u16)(out->length + n);
}

static int sync_dma(vorn_kova_xdi_entity* object, vorn_u32 operation, vorn_i32 descriptor, vorn_sync_req* req) {
  memset(req, 0, sizeof(*req));
  req->DmaDescriptorOp.Req = 0;
  req->DmaDescriptorOp.Rc = IDI_SYNC_REQ_DMA_DESCRIPTOR_OP;
  req->DmaDescriptorOp.operation = operation;
  req->DmaDescriptorOp.descriptor_number = descriptor;
  object->card_request(&req->head);
  return req->DmaDescriptorOp.operation == 0;
}

static void net_xdi_get_dma_descriptor(vorn_kova_xdi_entity* object) {
  vorn_kova_adapter* adapter = object->adapter;
  if (!adapter->xdi_features.dma_data || adapter->DisableBusMaster || !object->member || !object->card_request ||
      object->dma_allocated)
    return;
  vorn_sync_req req;
  if (!sync_dma(object, IDI_SYNC_DMA_ALLOCATE, -1, &req) || req.DmaDescriptorOp.descriptor_number < 0 ||
      !req.DmaDescriptorOp.descriptor_address)
    return;
  object->dma_number = req.DmaDescriptorOp.descriptor_number;
  object->dma_address = req.DmaDescriptorOp.descriptor_address;
  object->dma_allocated = 1;
  DBG_TRC(("KOVA(%d) NetXdiDmaAlloc(%d : %08x)[%p]", number(object), (int)object->dma_number,
           (unsigned)object->dma_address, (void*)object));
}

void net_xdi_free_dma_descriptor(vorn_kova_xdi_entity* object) {
  if (object->dma_allocated && object->member && object->card_request) {
    vorn_sync_req req;
    if (!sync_dma(object, IDI_SYNC_DMA_FREE, object->dma_number, &req))
      DBG_FTL(("KOVA(%d) NetXdiDmaFree(%d : %08x) failed [%p]", number(object), (int)object->dma_number,
               (unsigned)object->dma_address, (void*)object));
    else
      DBG_TRC(("KOVA(%d) NetXdiDmaFree(%d : %08x)[%p]", number(object), (int)object->dma_number,
               (unsigned)object->dma_address, (void*)object));
  }
  object->dma_allocated = 0;
}

static void rewrite_lli(rewrite_ctxt* c, const vorn_u8* element) {
  vorn_kova_xdi_entity* object = c->object;
  vorn_kova_adapter* adapter = object->adapter;
  vorn_u8 flags = adapter->xdi_features.net_assign_rewrite ? NET_XDI_LLI_REWRITE : 0;
  net_xdi_get_dma_descriptor(object);
  if (object->dma_allocated) {
    flags |= NET_XDI_LLI_DMA | (adapter->CombiInd ? NET_XDI_LLI_COMBI : 0);
    vorn_u32 address = object->dma_address;
    const vorn_u8 lli[8] = {LLI, 6, flags, (vorn_u8)object->dma_number, (vorn_u8)address, (vorn_u8)(address >> 8),
                            (vorn_u8)(address >> 16), (vorn_u8)(address >> 24)};
    append(c->out, lli, sizeof(lli));
  } else {
    const vorn_u8 lli[3] = {LLI, 1, flags};
    append(c->out, lli, sizeof(lli));
  }
  DBG_TRC(("KOVA(%d) NetXdi LLI change from %02x to %02x [%p][%p]", number(object), element[2], flags,
           (void*)object, (void*)object->owner));
}

/* One element of the owner's ASSIGN: the CAI names the object's own signalling entity, the LLI
 * asks for what this adapter can take, the LLC's layers are noted. */
static int net_usr_parse_assign_cb(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single) {
  rewrite_ctxt* c = (rewrite_ctxt*)context;
  vorn_kova_xdi_entity* object = c->object;
  if (c->out->length + total_length + NET_XDI_ASSIGN_RESERVE > KOVA_IE_LIST_SIZE) {
    net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_ASSIGN_ELEMENT_DROPPED);
    return 0;
  }
  int content = single ? 0 : total_length - 2;
  if (!single && code == CAI && content >= 1) {
    const vorn_u8 cai[3] = {CAI, 1, object->sig_e.Id};
    append(c->out, cai, sizeof(cai));
    DBG_TRC(("KOVA(%d) NetXdi set CAI to %02x [%p][%p]", number(object), object->sig_e.Id, (void*)object,
             (void*)object->owner));
  } else if (!single && code == LLI && content >= 1) {
    rewrite_lli(c, element);
  } else {
    if (!single && code == LLC && content >= 2) {
      object->L2 = element[2];
      object->L3 = element[3];
      DBG_TRC(("KOVA(%d) NetXdi LLC L2:%02x L3:%02x [%p][%p]", number(object), object->L2, object->L3,
               (void*)object, (void*)object->owner));
    }
    append(c->out, element, total_length);
  }
  return 0;
}

void net_xdi_rewrite_assign(vorn_kova_xdi_entity* object, const vorn_u8* source, int length) {
  rewrite_ctxt c = {object, &object->net_assign};
  object->net_assign.length = 0;
  object->L2 = 0;
  object->L3 = 0;
  ParseInfoElement(source, length, net_usr_parse_assign_cb, &c);
}

/* Everything of the network side back to its state before an ASSIGN. */
static void reset_network_part(vorn_kova_xdi_entity* object) {
  vorn_entity* e = &object->net_e;
  e->Id = NL_ID;
  e->Req = ASSIGN;
  e->Rc = e->Ind = e->ReqCh = e->IndCh = 0;
  e->RNR = 0;
  e->complete = 0;
  e->callback = net_xdi_entity_callback;
  object->net_ind_busy = object->net_discard_ind = object->combi_walk = 0;
  memset(object->channels, 0, sizeof(object->channels));
  object->last_susp_ch = object->n_conn_pending = object->single_channel = 0;
  object->net_pend_ipc_cnt = 0;
  object->net_rc_in_use = 0;
  object->current_channel = nullptr;
  object->net_ind_waiting = object->simulated_conn_state = object->remove_rc = 0;
  object->net_xdi_rnr_flag = object->dma_allocated = object->channel_freed = 0;
}

int net_xdi_start_assign(vorn_kova_xdi_entity* object) {
  object->net_entity_in_use = 1;
  reset_network_part(object);
  const vorn_u8* source = object->owner ? object->owner->net_assign : nullptr;
  int length = object->owner ? object->owner->net_assign_length : 0;
  net_xdi_rewrite_assign(object, source, length);
  DBG_TRC(("Original ASSIGN:"));
  DBG_BLK(((char*)source, length));
  DBG_TRC(("New ASSIGN:"));
  DBG_BLK(((char*)object->net_assign.data, object->net_assign.length));
  if (!object->card_request)
    return 0;
  vorn_entity* e = &object->net_e;
  object->net_req_descr.length = object->net_assign.length;
  object->net_req_descr.data = object->net_assign.data;
  e->Req = ASSIGN;
  e->ReqCh = 0;
  e->XNum = 1;
  e->X = &object->net_req_descr;
  e->wide_id_high = 0;
  object->card_request(e);
  return e->wide_id_high != 0;
}

void net_xdi_clear_in_use(vorn_kova_xdi_entity* object) {
  net_xdi_free_dma_descriptor(object);
  if (object->net_cleanup_pending) {
    object->net_cleanup_pending = 0;
    net_xdi_answer_sig_xdi(object, 1);
  }
  object->net_entity_in_use = 0;
}

void net_xdi_release(vorn_kova_xdi_entity* object) {
  net_xdi_free_all_channels(object);
  net_xdi_clear_in_use(object);
}

void net_xdi_send_internal_remove_req(vorn_kova_xdi_entity* object) {
  static const vorn_u8 nothing[1] = {0};
  vorn_entity* e = &object->net_e;
  object->net_req_descr.length = 1;
  object->net_req_descr.data = (vorn_u8*)nothing;
  e->Req = REMOVE;
  e->XNum = 1;
  e->X = &object->net_req_descr;
  if (object->card_request)
    object->card_request(e);
}
