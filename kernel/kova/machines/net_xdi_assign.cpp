/* The life of a call object's card network entity: the ASSIGN with the owner's elements
 * rewritten for the card, the DMA descriptor for its data, the internal REMOVE and the release. */
#include <string.h>

#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "vorn_dbg.h"

// Starting sets the in-use mark, resets the network part, rewrites the owner's or the redirect's
// parameters into object->net_assign and hands that buffer to the card. The rewrite may take a DMA
// descriptor on the way, so the reset has to come before it, and the descriptor stays with the
// object until net_xdi_clear_in_use. On the way down, net_xdi_send_internal_remove_req only sends
// the REMOVE, whose answer comes through net_xdi_entity_callback, while net_xdi_release gives back
// the channels, the descriptor and the in-use mark.
#define NET_XDI_SITE_ASSIGN_ELEMENT_DROPPED 201
#define NET_XDI_LLI_DMA 0x40
#define NET_XDI_LLI_COMBI 0x80
#define NET_XDI_LLI_REWRITE 0x10

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

// The operation field goes in as the command and is read back as the status as soon as the call
// returns, 0 meaning done. The caller must have checked card_request, which is used here without a
// test.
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
  // A descriptor already held is kept, so asking twice takes no second one. No early return is
  // reported: member_lli looks at dma_allocated afterwards to choose the form of its LLI.
  if (!adapter->xdi_features.dma_data || adapter->DisableBusMaster || !object->member || !object->card_request ||
      object->dma_allocated)
    return;
  vorn_sync_req req;
  // No descriptor exists yet, hence -1 as its number. A negative number or a zero address in the
  // answer counts as a refusal, and the call goes on without DMA.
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
  // Cleared even when the card refused or could not be asked, so a second call sends nothing.
  object->dma_allocated = 0;
}

/* The LLI the member gets: its DMA descriptor when it takes data that way, the rewrite flag. */
static int member_lli(vorn_kova_xdi_entity* object, vorn_u8* lli) {
  vorn_kova_adapter* adapter = object->adapter;
  vorn_u8 flags = adapter->xdi_features.net_assign_rewrite ? NET_XDI_LLI_REWRITE : 0;
  net_xdi_get_dma_descriptor(object);
  if (!object->dma_allocated) {
    lli[0] = LLI;
    lli[1] = 1;
    lli[2] = flags;
    return 3;
  }
  vorn_u32 address = object->dma_address;
  lli[0] = LLI;
  lli[1] = 6;
  // With the rewrite feature and combined indications both on, this gives 0x10 | 0x40 | 0x80 =
  // 0xD0. Combined indications are asked for only together with DMA.
  lli[2] = (vorn_u8)(flags | NET_XDI_LLI_DMA | (adapter->CombiInd ? NET_XDI_LLI_COMBI : 0));
  lli[3] = (vorn_u8)object->dma_number;
  // Low byte first: address 0x12345678 is written as 78 56 34 12, which fills the caller's 8 bytes
  // exactly.
  for (int i = 0; i < 4; i++)
    lli[4 + i] = (vorn_u8)(address >> (8 * i));
  return 8;
}

/* The content of the first LLI the rewrite replaces (one with content; an empty one before it
 * stays), nullptr without one. */
static const vorn_u8* replaced_lli(const vorn_u8* source, int length) {
  vorn_ie_reader reader;
  vorn_ie_element element;
  vorn_ie_reader_init(&reader, source, length);
  while (vorn_ie_next(&reader, &element))
    if (!element.single && element.code == LLI && element.total_length > 2)
      return element.at + 2;
  return nullptr;
}

/* The owner's ASSIGN for the card: the CAI names the object's own signalling entity, the LLI
 * asks for what this adapter can take, the LLC's layers are noted. */
void net_xdi_rewrite_assign(vorn_kova_xdi_entity* object, const vorn_u8* source, int length) {
  vorn_u8 lli[8];
  int lli_length = 0;
  const vorn_u8* old_lli = replaced_lli(source, length);
  // Without an LLI to replace, lli_length stays 0 and no descriptor is taken.
  if (old_lli)
    lli_length = member_lli(object, lli);
  vorn_kova_net_assign_rewrite r = {object->sig_e.Id, lli, lli_length, &object->net_assign, 0, 0, 0, 0, 0, 0};
  vorn_kova_rewrite_net_assign(&r, source, length);
  // L3 is looked at again by take_single_channel, when a request names no channel.
  object->L2 = r.l2;
  object->L3 = r.l3;
  void* owner = object->owner;
  if (r.cai_replaced)
    DBG_TRC(("KOVA(%d) NetXdi set CAI to %02x [%p][%p]", number(object), object->sig_e.Id, (void*)object, owner));
  if (r.lli_replaced)
    DBG_TRC(("KOVA(%d) NetXdi LLI change from %02x to %02x [%p][%p]", number(object), old_lli[0], lli[2],
             (void*)object, owner));
  if (r.llc_found)
    DBG_TRC(("KOVA(%d) NetXdi LLC L2:%02x L3:%02x [%p][%p]", number(object), r.l2, r.l3, (void*)object, owner));
  for (int i = 0; i < r.dropped; i++)
    net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_ASSIGN_ELEMENT_DROPPED);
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
  // The slots are wiped, not released: user channels still held here would stay taken in the
  // adapter's map, so net_xdi_free_all_channels has to run before a new start. Likewise
  // dma_allocated is cleared below without telling the card.
  memset(object->channels, 0, sizeof(object->channels));
  object->last_susp_ch = object->n_conn_pending = object->single_channel = 0;
  object->net_pend_ipc_cnt = 0;
  object->net_rc_in_use = 0;
  object->current_channel = nullptr;
  object->net_ind_waiting = object->simulated_conn_state = object->remove_rc = 0;
  object->net_xdi_rnr_flag = object->dma_allocated = object->channel_freed = 0;
}

// Returns 1 when the card set wide_id_high, which is zeroed before the request, and 0 otherwise or
// without a card entry. The in-use mark stays set either way, so a failed start still needs
// net_xdi_clear_in_use.
int net_xdi_start_assign(vorn_kova_xdi_entity* object) {
  object->net_entity_in_use = 1;
  reset_network_part(object);
  /* A redirect that let the old data connection go names the new one's parameters. */
  const vorn_u8* source = object->owner ? object->owner->net_assign : nullptr;
  int length = object->owner ? object->owner->net_assign_length : 0;
  if (object->redirect_discard_net && object->redirect_net.length) {
    source = object->redirect_net.data;
    length = object->redirect_net.length;
  }
  net_xdi_rewrite_assign(object, source, length);
  DBG_TRC(("Original ASSIGN:"));
  DBG_BLK(((char*)source, length));
  DBG_TRC(("New ASSIGN:"));
  DBG_BLK(((char*)object->net_assign.data, object->net_assign.length));
  if (!object->card_request)
    return 0;
  vorn_entity* e = &object->net_e;
  // The descriptor is a member of the object because e->X goes on pointing to it after the return.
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

// The pending flag drops before the answer goes out, so one cleanup is answered once; the entity
// still counts as in use while that happens.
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

// The one zero byte is static because the entity keeps pointing to it after the return. Without a
// card entry nothing is sent, so no return code will follow.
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
