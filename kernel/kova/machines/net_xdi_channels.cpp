/* NetXdi's channel map: the user channels a virtual adapter hands out, the connection slots of a
 * call object, the lookups by user and by card channel, and the mapping of a client request to
 * its connection. */
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "vorn_dbg.h"

// A connection is a slot in object->channels that ties a card channel to a user channel taken from
// the adapter's shared map; a nonzero xdi_ch marks the slot as used. Slot 0 is kept out of
// allocation, so index 0 can mean none in single_channel, last_susp_ch, n_conn_pending and the
// lists. Requests enter through net_xdi_process_req, which picks the slot and sets its state bits.
// Once no answer or message is outstanding, net_xdi_check_free_channel reads those bits to free or
// suspend the slot.
#define NET_XDI_SITE_USR_CH_RANGE 301

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

// Ids run from 1 to KOVA_USER_CHANNELS, and the search starts after the one given last, so a freed
// id is not handed out again at once. After id 5 it tries 6 first, and after the highest it goes
// back to 1. 0 means that all are taken.
vorn_u8 allocate_channel_map_entry(vorn_kova_adapter* adapter) {
  int id = adapter->last_user_channel;
  for (int walked = 0; walked < KOVA_USER_CHANNELS; walked++) {
    id = id >= KOVA_USER_CHANNELS ? 1 : id + 1;
    if (!adapter->user_channel_in_use[id]) {
      adapter->user_channel_in_use[id] = 1;
      adapter->last_user_channel = (vorn_u8)id;
      return (vorn_u8)id;
    }
  }
  DBG_FTL(("KOVA(%d) NetXdi too many channels", (int)adapter->logical_number));
  return 0;
}

// Id 0 is ignored, which lets alloc_net_channel pass on a failed allocation without a test.
void free_channel_map_entry(vorn_kova_adapter* adapter, vorn_u8 id) {
  if (id >= 1 && id <= KOVA_USER_CHANNELS)
    adapter->user_channel_in_use[id] = 0;
}

// Returns the slot index, or 0 when the card channel is 0 or when no user channel or slot is left.
int alloc_net_channel(vorn_kova_xdi_entity* object, vorn_u8 xdi_ch) {
  vorn_u8 usr_ch = allocate_channel_map_entry(object->adapter);
  if (!usr_ch || !xdi_ch) {
    free_channel_map_entry(object->adapter, usr_ch);
    return 0;
  }
  for (int i = 1; i < KOVA_NET_CHANNELS; i++) {
    vorn_kova_net_channel* c = &object->channels[i];
    if (!c->xdi_ch) {
      c->xdi_ch = xdi_ch;
      c->usr_ch = usr_ch;
      c->state = 0;
      DBG_TRC(("KOVA(%d) NetXdi channel up Xdi:%02x Usr:%02x [%p]", number(object), xdi_ch, usr_ch, (void*)object));
      return i;
    }
  }
  // With every slot used, a suspended one is taken over along with its user channel, so the new id
  // goes back first. The slot suspended last is spared: with 2 and 3 suspended and last_susp_ch 3,
  // slot 2 is reused.
  free_channel_map_entry(object->adapter, usr_ch);
  for (int i = 1; i < KOVA_NET_CHANNELS; i++) {
    vorn_kova_net_channel* c = &object->channels[i];
    if ((c->state & NET_CH_SUSPENDED) && c->xdi_ch && i != object->last_susp_ch) {
      c->xdi_ch = xdi_ch;
      c->state = 0;
      DBG_TRC(("KOVA(%d) NetXdi channel reuse Xdi:%02x Usr:%02x [%p]", number(object), xdi_ch, c->usr_ch,
               (void*)object));
      return i;
    }
  }
  return 0;
}

void clear_net_channel(vorn_kova_xdi_entity* object, vorn_kova_net_channel* c) {
  DBG_TRC(("KOVA(%d) NetXdi channel down Xdi:%02x Usr:%02x [%p]", number(object), c->xdi_ch, c->usr_ch,
           (void*)object));
  free_channel_map_entry(object->adapter, c->usr_ch);
  c->xdi_ch = 0;
  c->usr_ch = 0;
  c->state = 0;
  c->sim_ind_cnt = 0;
  c->cur_sim_ind = 0;
  if (object->current_channel == c)
    object->current_channel = nullptr;
  /* Requests on channel 0 took this connection; with it gone they would reach the card on no
   * channel, where no answer finds them. */
  if (object->single_channel == c - object->channels)
    object->single_channel = 0;
}

// The slot keeps both channel numbers, so lookups still find it, but the connected and active
// lists leave it out and alloc_net_channel may reuse it.
void net_xdi_suspend_channel(vorn_kova_xdi_entity* object, vorn_kova_net_channel* c) {
  DBG_TRC(("KOVA(%d) NetXdi channel suspend Xdi:%02x Usr:%02x [%p]", number(object), c->xdi_ch, c->usr_ch,
           (void*)object));
  c->state |= NET_CH_SUSPENDED;
  c->sim_ind_cnt = 0;
  c->cur_sim_ind = 0;
  int index = (int)(c - object->channels);
  if (index > 0)
    object->last_susp_ch = index;
}

void net_xdi_free_all_channels(vorn_kova_xdi_entity* object) {
  for (int i = 0; i < KOVA_NET_CHANNELS; i++)
    if (object->channels[i].xdi_ch)
      clear_net_channel(object, &object->channels[i]);
}

// Acts on current_channel, and not while a return code or a message for it is under way. A
// disconnect acknowledged by either side, or sent by both, frees the slot; one from the card alone
// suspends it, as the client has yet to answer. A disconnect from the client alone changes nothing
// yet.
void net_xdi_check_free_channel(vorn_kova_xdi_entity* object) {
  vorn_kova_net_channel* c = object->current_channel;
  if (!c || (c->state & (NET_CH_RC_PENDING | NET_CH_RC_FC | NET_CH_RC_IPC | NET_CH_IND_IPC)))
    return;
  if ((c->state & (NET_CH_USR_DISC_ACK | NET_CH_XDI_DISC_ACK)) ||
      (c->state & (NET_CH_USR_DISC | NET_CH_XDI_DISC)) == (NET_CH_USR_DISC | NET_CH_XDI_DISC)) {
    clear_net_channel(object, c);
    object->channel_freed = 1;
  } else if (c->state & NET_CH_XDI_DISC) {
    net_xdi_suspend_channel(object, c);
    object->channel_freed = 1;
  }
}

vorn_kova_net_channel* get_kova_channel_from_usr_channel(vorn_kova_xdi_entity* object, vorn_u32 usr_ch) {
  if (usr_ch > 255) {
    net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_USR_CH_RANGE);
    return nullptr;
  }
  if (object->single_channel)
    return &object->channels[object->single_channel];
  // Unused slots hold 0 as their user channel, so a search for 0 would return one of them.
  if (!usr_ch)
    return nullptr;
  for (int i = 0; i < KOVA_NET_CHANNELS; i++)
    if (object->channels[i].usr_ch == usr_ch)
      return &object->channels[i];
  return nullptr;
}

vorn_kova_net_channel* get_kova_channel_from_xdi_channel(vorn_kova_xdi_entity* object, vorn_u8 xdi_ch) {
  if (object->single_channel)
    return &object->channels[object->single_channel];
  if (!xdi_ch)
    return nullptr;
  for (int i = 0; i < KOVA_NET_CHANNELS; i++)
    if (object->channels[i].xdi_ch == xdi_ch)
      return &object->channels[i];
  return nullptr;
}

// Lists slot indices, ended by 0. At most KOVA_NET_CHANNELS - 1 entries and the end mark are
// written, so the array needs KOVA_NET_CHANNELS places.
int net_xdi_read_connected_channels(vorn_kova_xdi_entity* object) {
  int n = 0;
  for (int i = 1; i < KOVA_NET_CHANNELS; i++) {
    const vorn_kova_net_channel* c = &object->channels[i];
    if (c->xdi_ch && !(c->state & NET_CH_SUSPENDED))
      object->connected[n++] = i;
  }
  object->connected[n] = 0;
  return n;
}

// The same selection as net_xdi_read_connected_channels, but with user channels in the caller's
// list, which needs the same room.
int net_xdi_read_active_channels(vorn_kova_xdi_entity* object, vorn_u8* list) {
  int n = 0;
  for (int i = 1; i < KOVA_NET_CHANNELS; i++) {
    const vorn_kova_net_channel* c = &object->channels[i];
    if (c->xdi_ch && !(c->state & NET_CH_SUSPENDED))
      list[n++] = c->usr_ch;
  }
  list[n] = 0;
  return n;
}

int net_xdi_rc_pending(vorn_kova_xdi_entity* object) {
  // Slot 0 is tested apart because take_single_channel can lend it to an N_UDATA request while it
  // has no card channel, and the loop would pass over it.
  if (object->channels[0].state & NET_CH_RC_PENDING)
    return 1;
  for (int i = 0; i < KOVA_NET_CHANNELS; i++) {
    const vorn_kova_net_channel* c = &object->channels[i];
    if (c->xdi_ch && (c->state & (NET_CH_RC_PENDING | NET_CH_RC_FC)))
      return 1;
  }
  return 0;
}

vorn_u16 net_xdi_owner_req_ch(vorn_kova_xdi_entity* object) {
  vorn_entity* e = object->owner ? object->owner->net_e : nullptr;
  return e ? vorn_entity_req_ch(e) : 0;
}

/* Takes a channel-0 request to the connection there is: from now on every lookup answers it. */
static vorn_kova_net_channel* take_single_channel(vorn_kova_xdi_entity* object, vorn_u8 code) {
  vorn_kova_net_channel* taken = nullptr;
  // The loop runs to the end, so with slots 1 and 3 used the request goes to 3. The fallback to
  // slot 0 below leaves single_channel at 0.
  for (int i = 1; i < KOVA_NET_CHANNELS; i++)
    if (object->channels[i].xdi_ch) {
      object->single_channel = i;
      taken = &object->channels[i];
    }
  if (!taken && code == N_UDATA && (object->L3 == 4 || object->L3 == 6))
    taken = &object->channels[0];
  if (!taken)
    DBG_FTL(("KOVA(%d) NetXdi missing channel [%p]", number(object), (void*)object));
  return taken;
}

// The owner and its net_e must exist. On nullptr current_channel is nullptr too, and no state bit
// was set.
vorn_kova_net_channel* net_xdi_process_req(vorn_kova_xdi_entity* object) {
  vorn_entity* e = object->owner->net_e;
  vorn_u8 code = e->Req & N_CODE_MASK;
  vorn_u16 ch = net_xdi_owner_req_ch(object);
  vorn_kova_net_channel* c = get_kova_channel_from_usr_channel(object, ch);
  object->current_channel = c;
  if (!c && code == N_CONNECT) {
    if (object->n_conn_pending) {
      DBG_FTL(("KOVA(%d) NetXdi dublicate N_CONNECT [%p]", number(object), (void*)object));
      return nullptr;
    }
    // The card's channel is not known yet; 0xFF stands in, since 0 would be refused and would mark
    // the slot as unused.
    int slot = alloc_net_channel(object, 0xFF);
    if (!slot)
      return nullptr;
    object->n_conn_pending = slot;
    c = &object->channels[slot];
  } else if (!c && ch) {
    DBG_FTL(("KOVA(%d) NetXdi wrong usr channel [%p]", number(object), (void*)object));
    return nullptr;
  } else if (!c) {
    c = take_single_channel(object, code);
    if (!c)
      return nullptr;
  }
  c->state |= NET_CH_RC_PENDING;
  if (code == N_DISC)
    c->state |= NET_CH_USR_DISC;
  if (code == N_DISC_ACK) {
    c->state |= NET_CH_USR_DISC_ACK;
    // No longer suspended, the slot cannot be reused by alloc_net_channel while the card's answer
    // to this N_DISC_ACK is outstanding.
    c->state &= ~NET_CH_SUSPENDED;
  }
  object->current_channel = c;
  return c;
}
