/* The transfer emulation on the initiator's side: the client's S_SERVICE transfer request that
 * names another client's call, the members' line interconnect, and the transfer application
 * prepared, started with both suspended calls, or given up. */
#include <string.h>

#include "ect_appl.h"
#include "kova_member.h"
#include "kova_profile.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "sig_usr_actions.h"
#include "sig_usr_appl_actions.h"
#include "vorn_dbg.h"

// Recognizes a client's transfer request, checks that the cards can interconnect the two calls,
// and manages the application that will take them. The entity carries the shared state between the
// steps: the peer, the peer's call and the prepared application. A successful
// sig_usr_is_ect_request stores the first two, sig_usr_create_ect_application the third, and
// either the start or the clearing takes the application out again. The start has to come before
// the clearing, which wipes all three.
#define SIG_USR_SERVICE_ECT 6
#define SIG_USR_LI_OWN_CALLS 0x02000000u
#define SIG_USR_LI_OTHER_CARDS 0x04000000u

static int number(const vorn_kova_usr_entity* user) { return (int)user->adapter->logical_number; }

int sig_usr_ect_emulation_active(vorn_u32, vorn_kova_usr_entity* user) {
  return ect_appl_emulation_active(user->adapter);
}

int sig_usr_is_ect_request(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_u8 data[KOVA_IE_LIST_SIZE];
  const vorn_u8* service = nullptr;
  int length = sig_usr_service_request(user, data, &service);
  if (!length || service[2] != SIG_USR_SERVICE_ECT)
    return 0;
  vorn_kova_usr_entity* peer = sig_usr_get_peer_entity_from_long_cai(user, data, length, service);
  if (!peer || !sig_usr_member_of(user) || !sig_usr_member_of(peer))
    return 0;
  const char* how = "start";
  if (user->ect_peer) {
    // The request is examined a second time after the own call is suspended. It must still lead to
    // the same peer; the interconnect check is not repeated then.
    if (user->ect_peer != peer) {
      DBG_LOG(("KOVA(%d) stop ECT: peer changed [%p]", number(user), (void*)user));
      return 0;
    }
    how = "continue";
  } else {
    vorn_kova_xdi_adapter* members[2] = {sig_usr_member_of(user), sig_usr_member_of(peer)};
    if (!sig_usr_check_li_supported(members, 2))
      return 0;
  }
  user->ect_peer = peer;
  user->ect_peer_xdi = peer->xdi;
  DBG_LOG(("KOVA(%d) %s ECT: xdi:%p peer:%p peer xdi:%p [%p]", number(user), how, (void*)user->xdi, (void*)peer,
           (void*)peer->xdi, (void*)user));
  return 1;
}

static vorn_u32 manufacturer_word(const vorn_u8* profile) {
  // The bytes are read lowest first. The last one is widened before the shift, since a value of
  // 0x80 or more shifted by 24 would not fit a signed int.
  const vorn_u8* p = profile + KOVA_PROFILE_MANUFACTURER;
  return p[0] | p[1] << 8 | p[2] << 16 | (vorn_u32)p[3] << 24;
}

int sig_usr_check_li_supported(vorn_kova_xdi_adapter* const* members, int count) {
  vorn_u32 required = SIG_USR_LI_OWN_CALLS;
  // Two calls on one member need 0x02000000; calls on different members need both bits,
  // 0x06000000.
  for (int i = 1; i < count; i++)
    if (members[i] != members[0])
      required |= SIG_USR_LI_OTHER_CARDS;
  for (int i = 0; i < count; i++) {
    // A member without a law indication is refused, while one whose indication holds no profile
    // passes.
    if (!members[i]->law_ind.length)
      return 0;
    const vorn_u8* profile = vorn_kova_find_profile(&members[i]->law_ind);
    if (profile && (manufacturer_word(profile) & required) != required)
      return 0;
  }
  return 1;
}

int sig_usr_create_ect_application(vorn_u32, vorn_kova_usr_entity* user) {
  // An application prepared earlier is reused, so a repeated call does not leak it.
  if (user->ect_prepared)
    return 1;
  vorn_u8 request[KOVA_IE_LIST_SIZE];
  int length = user->sig_e ? vorn_copy_xdescr(request, sizeof(request), user->sig_e) : 0;
  user->ect_prepared = ect_appl_create(user->adapter, request, length > 0 ? length : 0);
  return user->ect_prepared != nullptr;
}

/* A suspended call waits on its member's list with nobody owning it. The entity only compares
 * the addresses it kept: a call the card side freed meanwhile is not on any list. */
static int held_on_a_member(vorn_kova_adapter* adapter, const vorn_kova_xdi_entity* call) {
  if (!call)
    return 0;
  for (vorn_q_link* m = vorn_q_get_head(&adapter->xdi_adapters); m; m = vorn_q_get_next(m))
    for (vorn_q_link* c = vorn_q_get_head(&((vorn_kova_xdi_adapter*)m)->call_objects); c; c = vorn_q_get_next(c))
      if (c == &call->link)
        return call->owner == nullptr;
  return 0;
}

int sig_usr_ect_calls_held(vorn_u32, vorn_kova_usr_entity* user) {
  return held_on_a_member(user->adapter, user->xdi) && held_on_a_member(user->adapter, user->ect_peer_xdi);
}

int sig_usr_start_ect_application(vorn_u32, vorn_kova_usr_entity* user) {
  ect_application* application = user->ect_prepared;
  if (!application)
    return KOVA_GO_ON;
  // Taken out of the entity before the start, so that the sig_usr_clear_ect_data later in the row
  // does not free a running application.
  user->ect_prepared = nullptr;
  ect_appl_start(application, user->xdi, user->ect_peer_xdi);
  return KOVA_GO_ON;
}

int sig_usr_clear_ect_data(vorn_u32, vorn_kova_usr_entity* user) {
  user->ect_peer = nullptr;
  user->ect_peer_xdi = nullptr;
  if (user->ect_prepared) {
    vorn_kova_defer_free(user->adapter, &user->ect_prepared->link);
    user->ect_prepared = nullptr;
  }
  return KOVA_GO_ON;
}

int sig_usr_create_internal_ect_complete_ind(vorn_u32, vorn_kova_usr_entity* user) {
  create_law_and_profile_ind(user->adapter, &user->pending);
  // The pending list first serves as scratch space: the law must be read from it before the copy
  // below overwrites it. A law that is not found, below 0, is sent as 0.
  int law = vorn_kova_find_law(&user->pending);
  const vorn_u8 complete[] = {CAI, 0x05, 0xA2, 0x00, 0x00, 0x29, 0x06, ESC, 0x03, 0x7A, 0x01, 0x62,
                              ESC, 0x02, KOVA_ESC_LAW, (vorn_u8)(law < 0 ? 0 : law), 0x00};
  memcpy(user->pending.data, complete, sizeof(complete));
  user->pending.length = sizeof(complete);
  user->pending_ind = S_SERVICE;
  return KOVA_GO_ON;
}
