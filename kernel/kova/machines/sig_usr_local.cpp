/* The answers a virtual adapter gives its clients itself, from what the member watchdogs
 * learned: the LAW/profile indication, the supported services and layer-1 control; and the
 * profile-change notification. */
#include <string.h>

#include "kova_ie.h"
#include "kova_member.h"
#include "kova_profile.h"
#include "kova_usr_entity.h"
#include "sig_usr_delivery.h"
#include "vorn_dbg.h"

// Builds indications in the client's pending buffer from what the adapter knows, and reads layer-1
// on or off commands out of a client's request. The profile-change notification ties the parts
// together: it picks up to eight listening clients with distinct KEYs, fills each one's pending
// buffer with the LAW and profile data, may append one more element, and then delivers it.
#define SIG_USR_ESC_LAYER1 0x1C
#define SIG_USR_LAYER1_CONTROL 0xFF
#define SIG_USR_LAYER1_ON 0x07
#define SIG_USR_LAYER1_OFF 0x06
#define SIG_USR_ESC_REMOVED_MEMBER 0x1C
#define KOVA_NOTIFY_MAX_CLIENTS 8
static const char call_detector_key[] = {'C', 'A', '2', '0'};

int sig_user_set_internal_law_ind(vorn_u32, vorn_kova_usr_entity* user) {
  user->pending_ind = INFO_IND;
  create_law_and_profile_ind(user->adapter, &user->pending);
  return KOVA_GO_ON;
}

int sig_user_set_get_supp_services_ind(vorn_u32, vorn_kova_usr_entity* user) {
  user->pending_ind = S_SUPPORTED;
  // Drops what an earlier indication left in the buffer before the new content is built.
  user->pending.length = 0;
  create_get_supp_services_ind(user->adapter, &user->pending);
  return KOVA_GO_ON;
}

/* The layer-1 state a SIG_CTRL request asks for, or 0. */
static vorn_u8 layer1_request(vorn_kova_usr_entity* user) {
  vorn_u8 data[KOVA_IE_LIST_SIZE];
  if (!user->sig_e || user->sig_e->Req != SIG_CTRL)
    return 0;
  int length = vorn_copy_xdescr(data, sizeof(data), user->sig_e);
  vorn_kova_parse_ie_ctxt found;
  // Besides the element itself, its first content byte must be the layer-1 control code; the
  // second then holds the state. Any value other than on or off counts as no request.
  if (length <= 3 || !vorn_find_ie(data, length, SIG_USR_ESC_LAYER1, 0, 4, &found) ||
      found.content[0] != SIG_USR_LAYER1_CONTROL)
    return 0;
  vorn_u8 state = found.content[1];
  return state == SIG_USR_LAYER1_ON || state == SIG_USR_LAYER1_OFF ? state : 0;
}

int sig_usr_is_sig_layer1_ctrl(vorn_u32, vorn_kova_usr_entity* user) { return layer1_request(user) != 0; }

// Relies on sig_usr_is_sig_layer1_ctrl having passed as the row's guard: the state is then on or
// off, so the else branch can only mean off.
int sig_usr_process_sig_ctrl(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_u8 state = layer1_request(user);
  if (state == SIG_USR_LAYER1_ON)
    DBG_TRC(("KOVA(%d) SigUsr cmd l1 on  [%p]", (int)user->adapter->logical_number, (void*)user));
  else
    DBG_TRC(("KOVA(%d) SigUsr cmd l1 off  [%p]", (int)user->adapter->logical_number, (void*)user));
  user->adapter->layer1_requested = state;
  return KOVA_GO_ON;
}

/* The client's KEY as a word, first byte lowest; 0 without one. */
static vorn_u32 client_key(vorn_kova_usr_entity* user) {
  vorn_kova_key key = {};
  ParseInfoElement(user->sig_assign, user->sig_assign_length, vorn_parse_key_callback, &key);
  vorn_u32 word = 0;
  // Going from the last byte to the first leaves the first one lowest: "CA20" gives 0x30324143.
  // With a longer KEY the later bytes are shifted out and the first four remain, matching
  // key_word.
  for (int i = key.length - 1; i >= 0; i--)
    word = word << 8 | (vorn_u8)key.text[i];
  return word;
}

static vorn_u32 key_word(const char* text) {
  return (vorn_u8)text[0] | (vorn_u8)text[1] << 8 | (vorn_u8)text[2] << 16 | (vorn_u32)(vorn_u8)text[3] << 24;
}

/* A client with a KEY no earlier pick had; the KEY joins `keys`. */
static int vorn_check_idi_KEY(vorn_u32* keys, int* count, vorn_kova_usr_entity* user) {
  vorn_u32 key = client_key(user);
  if (!key)
    return 0;
  for (int i = 0; i < *count; i++)
    if (keys[i] == key)
      return 0;
  // The caller stores the client at count - 1 right after this, which keeps keys[i] and picked[i]
  // about the same client.
  keys[(*count)++] = key;
  return 1;
}

void vorn_kova_notify_usr_profile_change(vorn_kova_adapter* adapter, vorn_request_fn rejected) {
  vorn_kova_usr_entity* picked[KOVA_NOTIFY_MAX_CLIENTS];
  vorn_u32 keys[KOVA_NOTIFY_MAX_CLIENTS];
  int count = 0;
  // The count limit also bounds both arrays, which hold KOVA_NOTIFY_MAX_CLIENTS entries each.
  for (vorn_q_link* link = vorn_q_get_head(&adapter->usr_entities); link && count < KOVA_NOTIFY_MAX_CLIENTS;
       link = vorn_q_get_next(link)) {
    vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)link;
    // The KEY check comes last because it records the KEY. Run earlier, a client that fails
    // another test would block a later one with the same KEY.
    if (user->sig_e && user->listening && user->profile_notification && !user->xdi &&
        vorn_check_idi_KEY(keys, &count, user))
      picked[count - 1] = user;
  }
  // Delivery starts after the walk is finished, so no list link is followed once indications go
  // out.
  for (int i = 0; i < count; i++) {
    vorn_kova_usr_entity* user = picked[i];
    sig_user_set_internal_law_ind(0, user);
    // Clients whose KEY starts with the call detector's four bytes get the plain LAW and profile
    // indication without the extra element.
    if (rejected && keys[i] != key_word(call_detector_key)) {
      vorn_u8 removed[] = {SIG_USR_ESC_REMOVED_MEMBER, 0x81, 0x01, 0x01, 0x04, 0, 0, 0, 0, 0x00};
      unsigned long entry = (unsigned long)rejected;
      for (int b = 0; b < 4; b++)
        removed[5 + b] = (vorn_u8)(entry >> (8 * b));
      add_ie(&user->pending, ESC, removed, sizeof(removed));
    }
    sig_usr_delivery_ind(0, user);
  }
}
