/* A call handed on to another client: the redirect data of a rejecting client and what it asks
 * (the KEY of the clients offered the call next, the elements they read in the offer, the
 * B channel of the new owner, the fate of the data connection), the new owner's RESOURCES, and
 * the small actions of the redirect and hold rows. */
#include <string.h>

#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "sig_xdi_call_actions.h"
#include "sig_xdi_redirect_actions.h"
#include "vorn_dbg.h"

// Decodes the redirect data a client sends, rewrites the offer with it, and runs the steps that
// pass the call to the next clients. sig_xdi_check_redirect is the entry: it stores the raw data
// in the entity, splits it into separate fields and rebuilds indicate_data. The reoffer actions
// then offer the call again, and sig_xdi_change_b1 later builds the new owner's RESOURCES request
// from the stored CAI fields. The steps share nothing but the entity, so the owner must be set
// before sig_xdi_change_b1 can use that client's own CAI.
#define SIG_XDI_SITE_NO_NEW_CAI 11
/* Room of the rebuilt INDICATE data before its end byte. */
#define SIG_XDI_INDICATE_ROOM 268
#define SIG_XDI_EXTRA_FRAME_SIZE 255
#define SIG_XDI_KEY_MAX 4

static const vorn_u8 redirect_cai_source[] = {'G', 'C', 'D'};
static const vorn_u8 missing_cai_source[] = {'G', 'C', 'D', 'E', 'R', 'R'};
static const vorn_u8 missing_cai[] = {0x05};

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

static void trace_data(const char* what, vorn_kova_xdi_entity* object, const vorn_u8* data, int length) {
  DBG_TRC(("KOVA(%d) %s [%p]", number(object), what, (void*)object));
  if (length > 0)
    DBG_BLK(((const char*)data, length));
}

/* The client's request data, gathered from its transmit pieces; -1 when there is no client
 * request or it does not fit the redirect data area (then it is not taken as redirect data). */
static int gather(const vorn_kova_usr_entity* user, vorn_u8* data) {
  // The callers test only the returned length, so a missing sender or owner needs no check of its
  // own there.
  if (!user || !user->sig_e)
    return -1;
  return vorn_copy_xdescr(data, KOVA_IE_LIST_SIZE, user->sig_e);
}

static int is_redirect_data(const vorn_u8* data, int length) {
  // The length test comes first because a failed gather gives -1 and leaves nothing to read in
  // data. Byte 1 is the block length and must fit in what follows the two header bytes: with 10
  // bytes gathered it may be at most 8.
  return length >= 2 && data[0] == SIG_XDI_REDIRECT_BLOCK && data[1] <= length - 2;
}

// A pure test: it gathers into a local buffer, so redirect data already stored in the entity stays
// as it was.
int sig_xdi_sender_redirects(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_u8 data[KOVA_IE_LIST_SIZE];
  return is_redirect_data(data, gather(sig_xdi_current_sender(object), data));
}

// Returns 1 when the sender's request held redirect data, which is then decoded and merged into
// the offer. The gather writes straight into redirect_data, so a failed check also overwrites the
// previous bytes; length 0 marks them as not valid.
int sig_xdi_check_redirect(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_kova_ie_list* r = &object->redirect_data;
  int length = gather(sig_xdi_current_sender(object), r->data);
  if (!is_redirect_data(r->data, length)) {
    r->length = 0;
    return 0;
  }
  // Must be set before the two calls below, since both read redirect_data.length.
  r->length = (vorn_u16)length;
  trace_data("check redirect data", object, r->data, length);
  vorn_kova_get_redirect_resources(object);
  vorn_kova_rebuild_indicate_ind(object);
  object->adapter->CallRedirected++;
  return 1;
}

int sig_xdi_take_redirect(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // need_redirect only marks that a reoffer is due; reoffer_to_redirect_key clears it. A request
  // without redirect data leaves the flag unchanged.
  if (sig_xdi_check_redirect(message, object))
    object->need_redirect = 1;
  return KOVA_GO_ON;
}

// Stores the bytes after code and length, cut to room. The element must not be a single-byte one:
// its total_length less 2 would be negative and reach memcpy as a huge size. The callers filter on
// single for this reason.
static void keep_content(vorn_kova_ie_list* list, const vorn_ie_element* e, int room) {
  int length = e->total_length - 2;
  if (length > room)
    length = room;
  memcpy(list->data, e->at + 2, length);
  list->length = (vorn_u16)length;
}

static void read_block_element(vorn_kova_xdi_entity* object, const vorn_ie_element* e, int* cai_seen, int* frame_seen) {
  int content_length = e->total_length - 2;
  // An empty KEY or one longer than four bytes is ignored. Unlike CAI and the extra frame there is
  // no seen flag, so the last valid KEY wins.
  if (e->code == KEY && content_length >= 1 && content_length <= SIG_XDI_KEY_MAX) {
    vorn_u32 key = 0;
    // The first byte ends up lowest: 'G','C','D' (47 43 44 hex) gives 44, then 4443, then 444347
    // hex. The trace below therefore prints from the low byte up.
    for (int i = content_length - 1; i >= 0; i--)
      key = key << 8 | e->at[2 + i];
    object->redirect_key = key;
    DBG_TRC(("KOVA(%d) found redirect KEY: '%c%c%c%c' [%p]", number(object), (char)key, (char)(key >> 8),
             (char)(key >> 16), (char)(key >> 24), (void*)object));
  } else if (e->code == CAI && !*cai_seen) {
    *cai_seen = 1;
    // An empty CAI is an instruction, not a missing value: it makes sig_xdi_change_b1 take the CAI
    // from the new owner's request. Only the first CAI counts, so the discard flag and a stored
    // redirect_cai exclude each other.
    if (content_length == 0) {
      object->redirect_discard_cai = 1;
      trace_data("found empty redirect CAI", object, nullptr, 0);
    } else {
      keep_content(&object->redirect_cai, e, KOVA_IE_LIST_SIZE);
      trace_data("found redirect CAI", object, object->redirect_cai.data, object->redirect_cai.length);
    }
  } else if (e->code == SIG_XDI_EXTRA_NET_FRAME && !*frame_seen) {
    *frame_seen = 1;
    keep_content(&object->extra_net_frame, e, SIG_XDI_EXTRA_FRAME_SIZE);
    trace_data("found extra net frame", object, object->extra_net_frame.data, object->extra_net_frame.length);
  }
}

// Needs data that passed is_redirect_data, as the block length is used unchecked. Two areas are
// read: the block itself, and the elements behind it. With length 20 and block length 12, the
// block is bytes 2 to 13 and the trailing area is the 6 bytes from 14.
void vorn_kova_get_redirect_resources(vorn_kova_xdi_entity* object) {
  const vorn_u8* data = object->redirect_data.data;
  int length = object->redirect_data.length;
  int block_length = data[1];
  // All results are reset first, so that nothing from an earlier redirect of the same call
  // survives when this one leaves an element out.
  object->redirect_key = 0;
  object->redirect_discard_net = 0;
  object->redirect_net.length = 0;
  object->redirect_discard_cai = 0;
  object->redirect_cai.length = 0;
  object->extra_net_frame.length = 0;
  object->extra_frame_sent = 0;

  vorn_ie_reader r;
  vorn_ie_element e;
  vorn_ie_reader_init(&r, data + 2 + block_length, length - 2 - block_length);
  while (vorn_ie_next(&r, &e))
    if (e.code == REDIRECT_NET && !e.single) {
      // Set for an element with content as well as for an empty one; only the length of
      // redirect_net tells them apart.
      object->redirect_discard_net = 1;
      keep_content(&object->redirect_net, &e, KOVA_IE_LIST_SIZE);
      trace_data(object->redirect_net.length ? "REDIRECT_NET" : "empty REDIRECT_NET", object,
                 object->redirect_net.data, object->redirect_net.length);
      break;
    }
  int cai_seen = 0, frame_seen = 0;
  vorn_ie_reader_init(&r, data + 2, block_length);
  while (vorn_ie_next(&r, &e))
    if (!e.single && e.code)
      read_block_element(object, &e, &cai_seen, &frame_seen);
}

/* Two elements of one kind: the same code, and for escape elements the same sub-code. */
static int same_kind(const vorn_ie_element* a, const vorn_ie_element* b) {
  if (a->code != b->code)
    return 0;
  if (a->code != ESC)
    return 1;
  // Byte 2 is the first content byte, so both elements need content before it may be compared; an
  // empty ESC matches nothing.
  return a->total_length > 2 && b->total_length > 2 && a->at[2] == b->at[2];
}

// On success found holds the first match. It is also the loop's work area, so its content means
// nothing after a return of 0. A zero code ends the list.
static int find_same_kind(const vorn_u8* list, int length, const vorn_ie_element* wanted, vorn_ie_element* found) {
  vorn_ie_reader r;
  vorn_ie_reader_init(&r, list, length);
  while (vorn_ie_next(&r, found)) {
    if (found->code == 0)
      return 0;
    if (same_kind(found, wanted))
      return 1;
  }
  return 0;
}

/* Elements of the block that are the redirect's own, not the offer's. */
static int redirect_own(vorn_u8 code) { return code == CAI || code == KEY || code == SIG_XDI_EXTRA_NET_FRAME; }

static void put(vorn_kova_xdi_entity* object, vorn_kova_ie_list* out, const vorn_ie_element* e) {
  // An element that does not fit is dropped whole, and a later, shorter one may still go in. With
  // 260 bytes used, 8 more fit and 9 do not. The limit leaves the place for the end byte added by
  // the rebuild.
  if (out->length + e->total_length > SIG_XDI_INDICATE_ROOM) {
    DBG_ERR(("KOVA(%d) SigXdi exception I.E. %02x discarded [%p]", number(object), e->code, (void*)object));
    return;
  }
  memcpy(out->data + out->length, e->at, e->total_length);
  out->length = (vorn_u16)(out->length + e->total_length);
}

/* Elements the block adds: with content, not the redirect's own, not in the offer already. */
static void vorn_parse_supplement_ind(vorn_kova_xdi_entity* object, vorn_kova_ie_list* out, const vorn_u8* block,
                                      int block_length) {
  const vorn_kova_ie_list* offered = &object->indicate_data;
  vorn_ie_reader r;
  vorn_ie_element e, same;
  vorn_ie_reader_init(&r, block, block_length);
  // The comparison is with the offer, not with out, so two block elements of one kind that the
  // offer lacks are both added.
  while (vorn_ie_next(&r, &e))
    if (e.total_length > 2 && !redirect_own(e.code) && !find_same_kind(offered->data, offered->length, &e, &same))
      put(object, out, &e);
}

/* Each offered element, replaced by the block's of its kind, or dropped when that one is empty. */
static void vorn_parse_indicate_ind(vorn_kova_xdi_entity* object, vorn_kova_ie_list* out, const vorn_u8* block,
                                    int block_length) {
  const vorn_kova_ie_list* offered = &object->indicate_data;
  vorn_ie_reader r;
  vorn_ie_element e, replacement;
  vorn_ie_reader_init(&r, offered->data, offered->length);
  while (vorn_ie_next(&r, &e) && e.code != 0) {
    // redirect_own is not asked here: if the offer itself holds a CAI, the block's CAI replaces
    // it, and an empty one removes it.
    if (!find_same_kind(block, block_length, &e, &replacement))
      put(object, out, &e);
    else if (replacement.total_length > 2 || replacement.single)
      put(object, out, &replacement);
  }
}

void vorn_kova_rebuild_indicate_ind(vorn_kova_xdi_entity* object) {
  const vorn_u8* block = object->redirect_data.data + 2;
  int block_length = object->redirect_data.data[1];
  // With no redirect data or an empty block the offer stays exactly as it was.
  if (!object->redirect_data.length || !block_length)
    return;
  vorn_kova_ie_list out;
  out.length = 0;
  // The additions go in first, so when room runs short it is the elements of the old offer that
  // are lost.
  vorn_parse_supplement_ind(object, &out, block, block_length);
  vorn_parse_indicate_ind(object, &out, block, block_length);
  out.data[out.length++] = 0;
  // Copied only now because both passes read indicate_data while filling out. A further redirect
  // starts from this rebuilt offer, not from the first one.
  object->indicate_data = out;
  trace_data("redirected data", object, out.data, out.length);
}

// Returns 0 when the broadcast list comes out empty-handed; nothing is sent then, but the flags
// are already cleared and the timer is off, so each caller has to choose what happens to the call.
static int reoffer_to_redirect_key(vorn_u32 message, vorn_kova_xdi_entity* object) {
  object->need_redirect = 0;
  object->call_det_op = 0;
  sig_xdi_timer_off(message, object);
  if (!sig_xdi_create_broadcast_list(message, object))
    return 0;
  sig_xdi_send_broadcast(message, object);
  return 1;
}

int sig_xdi_redirect_reoffer(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // The helper has stopped the timer, so it is started again to keep the call supervised while no
  // client is being offered it.
  if (!reoffer_to_redirect_key(message, object))
    sig_xdi_start_timer(message, object);
  return KOVA_GO_ON;
}

int sig_xdi_redirect_reoffer_or_hangup_from_rejecter(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (reoffer_to_redirect_key(message, object))
    return KOVA_GO_ON;
  // No client to offer to: the hangup is taken from the rejecting client's own, and KOVA_DIVERT
  // replaces the normal continuation.
  sig_xdi_send_internal_hangup_from_user_hangup(message, object);
  return KOVA_DIVERT;
}

int sig_xdi_redirect_reoffer_or_internal_hangup(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (reoffer_to_redirect_key(message, object))
    return KOVA_GO_ON;
  // Here the entity makes up its own hangup, which must exist before it can be sent.
  sig_xdi_create_internal_hangup(message, object);
  sig_xdi_send_hangup(message, object);
  return KOVA_DIVERT;
}

int sig_xdi_should_change_b1(vorn_u32, vorn_kova_xdi_entity* object) {
  return object->redirect_discard_cai || object->redirect_cai.length != 0;
}

/* The CAI of the new owner's own request, whole. */
static int owner_cai(vorn_kova_xdi_entity* object, vorn_kova_ie_list* list) {
  vorn_u8 request[KOVA_IE_LIST_SIZE];
  int length = gather(object->owner, request);
  vorn_kova_parse_ie_ctxt found;
  // Covers a missing owner or request, a request without CAI and an empty CAI; the list is left
  // untouched in all these cases.
  if (length <= 0 || !vorn_find_ie(request, length, CAI, 0, 0, &found) || found.content_length <= 0)
    return 0;
  add_ie(list, CAI, found.content, found.content_length);
  DBG_TRC(("KOVA(%d) new CAI provided by %s [%p]", number(object), "user", (void*)object));
  return 1;
}

// Picks one of three sources: the owner's CAI when the redirect's was empty, else the redirect's
// CAI, else the fixed missing_cai. The UID added with the last two tells the source; an owner's
// CAI goes without one. RESOURCES is sent in every case, so a missing CAI is reported but does not
// stop the sequence.
int sig_xdi_change_b1(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_ie_list* list = &object->req_data;
  list->length = 0;
  int given;
  if (object->redirect_discard_cai) {
    given = owner_cai(object, list);
  } else {
    given = object->redirect_cai.length != 0;
    if (given) {
      add_ie(list, CAI, object->redirect_cai.data, object->redirect_cai.length);
      add_ie(list, UID, redirect_cai_source, sizeof(redirect_cai_source));
      DBG_TRC(("KOVA(%d) new CAI provided by %s [%p]", number(object), "GCD", (void*)object));
    }
  }
  if (!given) {
    list->length = 0;
    add_ie(list, CAI, missing_cai, sizeof(missing_cai));
    add_ie(list, UID, missing_cai_source, sizeof(missing_cai_source));
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NO_NEW_CAI);
  }
  // Saved from the finished list, after the fallback, so that what is kept matches what is sent.
  save_effective_cai(object, list);
  sig_xdi_send_card_request(object, RESOURCES);
  return KOVA_GO_ON;
}

int sig_xdi_redirect_discards_networking(vorn_u32, vorn_kova_xdi_entity* object) {
  return object->redirect_discard_net != 0;
}

int sig_xdi_is_early_b3_flag(vorn_u32, vorn_kova_xdi_entity* object) { return object->early_b3 != 0; }

int sig_xdi_set_early_b3_flag(vorn_u32, vorn_kova_xdi_entity* object) {
  object->early_b3 = 1;
  return KOVA_GO_ON;
}

/* The owner's client request; not while a request of the entity's own goes in its place. */
static int owner_request_is(vorn_kova_xdi_entity* object, vorn_u8 req) {
  const vorn_kova_usr_entity* owner = object->owner;
  // False without an owner or a pending request, so both tests below can be used before an owner
  // is set.
  return owner && owner->sig_e && !owner->internal_request && owner->sig_e->Req == req;
}

int sig_xdi_is_usr_resources_req(vorn_u32, vorn_kova_xdi_entity* object) { return owner_request_is(object, RESOURCES); }

int sig_xdi_is_usr_call_res_req(vorn_u32, vorn_kova_xdi_entity* object) { return owner_request_is(object, CALL_RES); }

int sig_xdi_simulate_call_ind(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // Cleared before the indication is sent, so the early state is over by the time
  // sig_xdi_send_call_ind runs; its result is passed on as this action's own.
  object->early_b3 = 0;
  return sig_xdi_send_call_ind(message, object);
}

int sig_xdi_send_sync_ipc(vorn_u32, vorn_kova_xdi_entity* object) {
  sig_xdi_send_ipc(object, vorn_kova_sync_ipc_input, object->adapter, KOVA_SYNC);
  return KOVA_GO_ON;
}

int sig_xdi_suspend_net(vorn_u32, vorn_kova_xdi_entity* object) {
  sig_xdi_send_ipc(object, vorn_kova_net_xdi_ipc_input, object, SIG_XDI_NET_SIMULATE_DISC);
  return KOVA_GO_ON;
}

int sig_xdi_set_call_owner_directly(vorn_u32, vorn_kova_xdi_entity* object) {
  // Takes the sender as it is, without checking its request. sig_xdi_change_b1 and the owner
  // request tests work on this client from here on.
  object->owner = sig_xdi_current_sender(object);
  return KOVA_GO_ON;
}

int sig_xdi_clear_call_owner_networking_suspended(vorn_u32, vorn_kova_xdi_entity* object) {
  // Afterwards the owner request tests give 0 and owner_cai finds nothing, until an owner is set
  // again.
  object->owner = nullptr;
  return KOVA_GO_ON;
}

int sig_xdi_ect_wait_to(vorn_u32, vorn_kova_xdi_entity* object) {
  // Already true when the counter equals SIG_XDI_HOLD_TICKS, not only beyond it.
  return object->wathdog_counter >= SIG_XDI_HOLD_TICKS;
}

int sig_xdi_own_message_pending(vorn_u32, vorn_kova_xdi_entity* object) {
  // Any state other than KOVA_IPC_FREE counts as pending.
  return object->sig_ipc.busy != KOVA_IPC_FREE;
}
