/* Adapters coming and going, module shutdown, DMA descriptors, extended features, profile-change
 * notifications and the element finders of the ISDN layer. */
#include <string.h>

#include "isdn_trace.h"
#include "sys.h"
#include "vorn_card_client.h"
#include "vorn_ie.h"

// Looks up information elements, obtains and returns DMA descriptors, and moves channels through
// the removal, return and shutdown of their adapters. A channel reaches its adapter only through
// its request pointer, so vorn_adapter_change parks it on an empty function at removal and
// restores the real one on return. do_adapter_shutdown hangs up, which leads through s_hup_ind to
// the REMOVE of each signalling entity, and waits a limited time for the answers. isdn_free_layer
// then releases the shared block, or keeps it while an adapter may still hold an entity inside it.
static void local_no_req(vorn_entity*) {}

// The length is written whether or not the element is found, so callers test the returned pointer
// before they rely on it.
const vorn_u8* isdn_find_ie(const vorn_u8* data, int length, vorn_u8 code, vorn_u8 escape, int* content_length) {
  vorn_kova_parse_ie_ctxt f;
  vorn_find_ie(data, length, code, escape, 0, &f);
  *content_length = f.content_length;
  return f.content;
}

// Fills a table that ends at an entry with code 0 and returns how many elements found a place in
// it. A table may list one code several times: repeats then fill its entries in order, and surplus
// repeats are ignored.
int findinfo(isdn_info* table, const vorn_u8* list, int length) {
  for (isdn_info* e = table; e->code; e++) {
    e->length = ISDN_INFO_ABSENT;
    e->order = 0;
    e->content = reinterpret_cast<const vorn_u8*>("");
  }
  vorn_ie_reader reader;
  vorn_ie_reader_init(&reader, list, length);
  vorn_ie_element el;
  int locked = 0, once = -1, found = 0;
  while (vorn_ie_next(&reader, &el) && el.code) {
    int codeset = once >= 0 ? once : locked;
    once = -1;
    // For example, 0x96 makes codeset 6 the locked one, while 0x9E selects codeset 6 for one
    // element and then the locked one holds again.
    if (el.single && (el.code & 0xF0) == 0x90) { /* a shift: bit 0x08 for the next element only */
      if (el.code & 0x08)
        once = el.code & 0x07;
      else
        locked = el.code & 0x07;
      continue;
    }
    int escape = !el.single && el.code == 0x7F;
    // An escaped element carries its real code in the third byte, so a shorter one has no code to
    // match and ends the scan. Its table entry must have codeset 0x7F.
    if (escape && el.total_length < 3)
      break;
    vorn_u8 code = el.single ? (vorn_u8)(el.code & 0xF0) : escape ? el.at[2] : el.code;
    int in = escape ? 0x7F : codeset;
    for (isdn_info* e = table; e->code; e++) {
      if (e->length != ISDN_INFO_ABSENT || e->code != code || e->codeset != in)
        continue;
      if (el.single) {
        e->length = ISDN_INFO_SINGLE;
        e->order = (vorn_u8)(el.code & 0x0F);
      } else {
        int skip = escape ? 3 : 2;
        e->length = (vorn_u8)(el.total_length - skip);
        if (e->length)
          e->content = el.at + skip;
        // Here order is the element's rank among the matches so far, from 0; for a single-octet
        // element it is the low four bits instead.
        e->order = (vorn_u8)found;
      }
      found++;
      break;
    }
  }
  return found;
}

int vorn_get_dma_descriptor(isdn_channel* ch, vorn_u32* address) {
  vorn_sync_req req;
  memset(&req, 0, sizeof(req));
  req.hdr.Rc = IDI_SYNC_REQ_DMA_DESCRIPTOR_OP;
  req.DmaDescriptorOp.operation = IDI_SYNC_DMA_ALLOCATE;
  // The answer comes back in this same structure. The preset -1 makes a request that nobody
  // serves, as on a channel parked on local_no_req, count as a failure.
  req.DmaDescriptorOp.descriptor_number = -1;
  ch->request(&req.head);
  if (req.DmaDescriptorOp.operation || req.DmaDescriptorOp.descriptor_number < 0 ||
      !req.DmaDescriptorOp.descriptor_address) {
    ISDN_TRC(("[%p:%s] dma_alloc failed", ch, ch->name));
    return -1;
  }
  *address = req.DmaDescriptorOp.descriptor_address;
  ISDN_TRC(("[%p:%s] dma_alloc (%d,%08x)", ch, ch->name, req.DmaDescriptorOp.descriptor_number, *address));
  return req.DmaDescriptorOp.descriptor_number;
}

void vorn_free_dma_descriptor(isdn_channel* ch, int number) {
  // A negative number means that no descriptor is held. Callers reset ch->dma_number themselves.
  if (number < 0)
    return;
  vorn_sync_req req;
  memset(&req, 0, sizeof(req));
  req.hdr.Rc = IDI_SYNC_REQ_DMA_DESCRIPTOR_OP;
  req.DmaDescriptorOp.operation = IDI_SYNC_DMA_FREE;
  req.DmaDescriptorOp.descriptor_number = number;
  ch->request(&req.head);
  if (req.DmaDescriptorOp.operation)
    ISDN_ERR(("[%p:%s] dma_free(%d) failed", ch, ch->name, number));
  else
    ISDN_TRC(("[%p:%s] dma_free(%d)", ch, ch->name, number));
}

int vorn_get_extended_adapter_features(vorn_request_fn request) {
  vorn_u8 features = vorn_card_get_extended_features(request);
  if ((features & VORN_EXTENDED_FEATURE_VALID) && (features & VORN_EXTENDED_FEATURE_WIDE_ID)) {
    DBG_LOG(("Adapter supports wide id"));
    vorn_wide_id_detected = 1;
    return 1;
  }
  return features & VORN_EXTENDED_FEATURE_VALID;
}

// Reading byte by byte works at any alignment, and the cast keeps the top byte from being shifted
// into the sign bit of an int.
static vorn_u32 le32(const vorn_u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((vorn_u32)p[3] << 24); }

void vorn_process_profile_change_notification(const vorn_u8* data, int length, int* channels) {
  int n = 0;
  const vorn_u8* profile = isdn_find_ie(data, length, 0xEF, ESC, &n);
  // The 64-byte minimum covers the furthest read below, which ends at byte 47. Without a usable
  // profile *channels is left as it was.
  if (!profile || n < 64)
    return;
  /* the profile: u16 B-channel count, u16 reserved, then the option and protocol words */
  int count = profile[0] | (profile[1] << 8);
  if (channels)
    *channels = count;
  DBG_LOG(("LAW and profile indication:"));
  DBG_LOG(("Channels      : %d", count));
  DBG_LOG(("global_options: %08x", le32(profile + 4)));
  DBG_LOG(("b1 protocols  : %08x", le32(profile + 8)));
  DBG_LOG(("b2 protocols  : %08x", le32(profile + 12)));
  DBG_LOG(("b3 protocols  : %08x", le32(profile + 16)));
  DBG_LOG(("manufacturer  : %08x", le32(profile + 36)));
  DBG_LOG(("RTP           : %08x", le32(profile + 40)));
  DBG_LOG(("Additional RTP: %08x", le32(profile + 44)));
}

void vorn_adapter_change(vorn_request_fn request, int arrived) {
  if (Machine.state != 2)
    return;
  unsigned long saved = quarn_splimp();
  for (isdn_channel* ch = Machine.channels; ch < Machine.channels_end; ch++) {
    if (!arrived && ch->request == request) {
      // The request pointer is swapped before link_down, so that whatever the port layer does in
      // answer sends nothing to the departing adapter.
      ch->request = local_no_req;
      link_down(ch, ISDN_NO_CAUSE);
      ch->port = nullptr;
      queueReset(&ch->xQ);
      queueReset(&ch->sQ);
      if (ch->dma_number >= 0) {
        // Returning the descriptor needs the real request function, so it is put back for this one
        // call.
        ch->request = request;
        vorn_free_dma_descriptor(ch, ch->dma_number);
        ch->request = local_no_req;
        ch->dma_number = -1;
      }
      // s_ring_ind takes no call while net_rc is set; the arrival branch clears it.
      ch->net_rc = 1;
      queueReset(&ch->adapter->eQueue);
      ISDN_TRC(("[%p:?] Channel Stopped", ch));
    } else if (arrived && ch->request == local_no_req && ch->adapter->request == request) {
      ch->request = request;
      ch->sig.Id = 0;
      isdn_set_state(ch, C_INIT);
      if (ch->dma_number >= 0)
        vorn_free_dma_descriptor(ch, ch->dma_number);
      ch->dma_number = -1;
      ch->dma_use = 0;
      ch->sig_busy = ch->net_busy = ch->net_rc = ch->disc_sent = ch->assign_sent = 0;
      ch->sig_hup_rnr = ch->hup_seen = ch->sig_remove_sent = ch->net_connected = 0;
      ch->net.Id = NET_ID_UNASSIGNED;
      ch->NetFC = 0;
      ch->protocol = 0;
      ISDN_TRC(("[%p:?] Channel Started", ch));
      queueReset(&ch->xQ);
      queueReset(&ch->sQ);
      // No REMOVE was sent here. A made-up OK for one takes the channel through isdnSigRc as if
      // its old signalling entity had just been removed. The queues are emptied before this, so
      // that anything queued by isdnSigRc survives for isdnPutReq.
      vorn_u8 made_up[ISDN_MSG_HEADER + 1] = {0};
      isdn_msg* m = reinterpret_cast<isdn_msg*>(made_up);
      m->channel = isdn_channel_number(ch);
      m->kind = MSG_SIG_RC;
      m->code = REMOVE;
      m->rc = OK;
      isdnSigRc(ch, m);
      isdnPutReq(ch);
    }
  }
  quarn_splx(saved);
}

/* A channel still holds a signalling entity, or a request of it is with the adapter (whose
 * answer would otherwise reach freed memory). */
static int signalling_ids_left(void) {
  for (isdn_channel* ch = Machine.channels; ch && ch < Machine.channels_end; ch++)
    if (ch->sig.Id || (ch->sig_busy && ch->request != local_no_req))
      return 1;
  return 0;
}

void do_adapter_shutdown(void) {
  vorn_tty_shutdown = 1;
  if (Machine.state != 2)
    return;
  unsigned long saved = quarn_splimp();
  for (isdn_channel* ch = Machine.channels; ch < Machine.channels_end; ch++) {
    if (!ch->sig.Id)
      continue;
    // In C_INIT, s_hup_ind answers the hang-up with a REMOVE of the signalling entity; in C_IDLE
    // it would only log it.
    if (ch->state == C_IDLE)
      isdn_set_state(ch, C_INIT);
    isdnSigEnq(ch, HANGUP, nullptr, 0);
    isdnPutReq(ch);
  }
  // The level is lowered before the wait, since the adapters' answers must be handled for the Ids
  // to go away.
  quarn_splx(saved);
  for (int second = 0; second < 10 && signalling_ids_left(); second++)
    vorn_os_sleep(1000);
  if (!signalling_ids_left())
    return;
  DBG_ERR(("A: can't remove Sig Id's"));
  print_adapter_status();
}

/* An entity of the channel its adapter may still hold: assigned, or with a request (an ASSIGN
 * among them) not yet answered. An adapter that left the directory holds nothing. */
static int entities_held(const isdn_channel* ch) {
  if (ch->request == local_no_req)
    return 0;
  return ch->sig.Id || ch->sig_busy || ch->net.Id != NET_ID_UNASSIGNED || ch->net_busy || ch->assign_sent;
}

/* The layer's block holds the entities and the request data handed with them: while an adapter
 * may still hold any of them the block is kept. Its channels are silenced first, so that a late
 * answer reaches no port and sends nothing more. */
static int keep_held_entities(void) {
  int held = 0;
  unsigned long saved = quarn_splimp();
  for (isdn_channel* ch = Machine.channels; ch && ch < Machine.channels_end; ch++) {
    if (!entities_held(ch))
      continue;
    held++;
    DBG_ERR(("A: [%p:%s] kept, Sig:%04x Net:%04x", ch, ch->name, vorn_entity_id(&ch->sig), vorn_entity_id(&ch->net)));
  }
  if (held) {
    // Every channel is silenced, not just the held ones, because they all live in the block that
    // stays.
    for (isdn_channel* ch = Machine.channels; ch < Machine.channels_end; ch++) {
      ch->port = nullptr;
      ch->request = local_no_req;
    }
  }
  quarn_splx(saved);
  if (held)
    sysHeapKeep(Machine.base, Machine.total_size, "channel entities still held by their adapters");
  return held;
}

void isdn_free_layer(void) {
  if (Machine.base && !keep_held_entities())
    sysPageFree(Machine.base);
  // Cleared even when the block is kept: state 0 turns later adapter changes and shutdowns into
  // no-ops, and a null ops lets isdnBind bind again.
  memset(&Machine, 0, sizeof(Machine));
}
