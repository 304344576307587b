/* The request filter: a supplementary service that names another call (by the address of that
 * client's signalling block in a second CAI element) is checked against the members both calls
 * live on, and the peer's card entity is written into the request before it goes on when both
 * calls are on one member. */
#include <string.h>

#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "sig_usr_actions.h"
#include "sig_usr_delivery.h"

#define SIG_USR_SITE_S_SERVICE_WRITE_BACK 1604
#define SIG_USR_SITE_ECT_WRITE_BACK 1584
#define SIG_USR_SERVICE_HOLD 4
#define SIG_USR_SERVICE_RETRIEVE 5
#define SIG_USR_SERVICE_THREE_PARTY 41
#define SIG_USR_PEER_ADDRESS_SIZE 4

struct cai_walk {
  const vorn_u8* first; /* the first CAI with at least 2 content bytes */
  const vorn_u8* peer;  /* the next CAI after it with exactly 4 */
};

static int find_cais(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single) {
  cai_walk* walk = (cai_walk*)context;
  if (single || code != CAI)
    return 0;
  if (!walk->first && total_length - 2 >= 2)
    walk->first = element;
  else if (walk->first && !walk->peer && total_length - 2 == SIG_USR_PEER_ADDRESS_SIZE)
    walk->peer = element;
  return 0;
}

int sig_usr_service_request(vorn_kova_usr_entity* user, vorn_u8* data, const vorn_u8** service) {
  vorn_entity* e = user->sig_e;
  if (user->transfer_owned || !e || e->Req != S_SERVICE)
    return 0;
  int length = vorn_copy_xdescr(data, KOVA_IE_LIST_SIZE, e);
  if (length <= 3)
    return 0;
  cai_walk walk = {};
  ParseInfoElement(data, length, find_cais, &walk);
  *service = walk.first;
  return walk.first ? length : 0;
}

vorn_kova_usr_entity* sig_usr_get_peer_entity_from_long_cai(vorn_kova_usr_entity* user, const vorn_u8* data,
                                                            int length, const vorn_u8*) {
  cai_walk walk = {};
  ParseInfoElement(data, length, find_cais, &walk);
  if (!walk.peer)
    return nullptr;
  const vorn_u8* a = walk.peer + 2;
  vorn_u32 address = a[0] | a[1] << 8 | a[2] << 16 | (vorn_u32)a[3] << 24;
  if (!address)
    return nullptr;
  /* The client names its block by a 32-bit address: its low 32 bits on a 64-bit machine. */
  for (vorn_q_link* link = vorn_q_get_head(&user->adapter->usr_entities); link; link = vorn_q_get_next(link)) {
    vorn_kova_usr_entity* peer = (vorn_kova_usr_entity*)link;
    if (peer->sig_e && (vorn_u32)(unsigned long)peer->sig_e == address)
      return peer;
  }
  return nullptr;
}

int vorn_update_user_request(vorn_entity* e, const vorn_u8* data, int length) {
  int total = 0;
  for (int i = 0; i < e->XNum; i++)
    if (e->X[i].length && e->X[i].data)
      total += e->X[i].length;
  if (total != length)
    return -1;
  int offset = 0;
  for (int i = 0; i < e->XNum && offset < length; i++) {
    if (!e->X[i].length || !e->X[i].data)
      continue;
    int n = length - offset < e->X[i].length ? length - offset : e->X[i].length;
    memcpy(e->X[i].data, data + offset, n);
    offset += n;
  }
  return 0;
}

vorn_kova_xdi_adapter* sig_usr_member_of(const vorn_kova_usr_entity* user) {
  return user && user->xdi ? user->xdi->member : nullptr;
}

/* 0 allowed, non-zero refused; `able` says what a member brings for calls on two members. */
static int check_peer(vorn_kova_usr_entity* user, vorn_kova_usr_entity* peer, int (*able)(vorn_kova_xdi_adapter*)) {
  vorn_kova_xdi_adapter* mine = sig_usr_member_of(user);
  if (!mine)
    return -1;
  if (!peer)
    return able(mine) ? 0 : -1;
  vorn_kova_xdi_adapter* theirs = sig_usr_member_of(peer);
  if (!theirs)
    return -1;
  if (mine == theirs)
    return 0;
  return able(mine) && able(theirs) ? 0 : 1;
}

static int cross_board(vorn_kova_xdi_adapter* member) { return member->cross_board_support != 0; }
static int transfer_able(vorn_kova_xdi_adapter* member) {
  return member->cross_board_support || (member->cross_board_features & 1);
}

int sig_usr_check_s_service_allowed(vorn_kova_usr_entity* user, vorn_kova_usr_entity* peer) {
  return check_peer(user, peer, cross_board);
}

int sig_usr_check_ect_execute_allowed(vorn_kova_usr_entity* user, vorn_kova_usr_entity* peer) {
  return check_peer(user, peer, transfer_able);
}

/* A service request longer than the filter's area, which could not be checked. */
static int oversized_service(const vorn_kova_usr_entity* user) {
  const vorn_entity* e = user->sig_e;
  if (user->transfer_owned || !e || e->Req != S_SERVICE)
    return 0;
  int total = 0;
  for (int i = 0; i < e->XNum; i++)
    if (e->X[i].length && e->X[i].data)
      total += e->X[i].length;
  return total > KOVA_IE_LIST_SIZE;
}

int sig_usr_filter_illegal_request(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (oversized_service(user)) {
    sig_usr_delivery_rc_wrong_state(message, user);
    return -1;
  }
  vorn_u8 data[KOVA_IE_LIST_SIZE];
  const vorn_u8* service = nullptr;
  int length = sig_usr_service_request(user, data, &service);
  if (!length)
    return 0;
  vorn_kova_usr_entity* peer = sig_usr_get_peer_entity_from_long_cai(user, data, length, service);
  int site;
  int refused;
  switch (service[2]) {
    case SIG_USR_SERVICE_HOLD:
    case SIG_USR_SERVICE_RETRIEVE:
    case SIG_USR_SERVICE_THREE_PARTY:
      refused = sig_usr_check_s_service_allowed(user, peer);
      site = SIG_USR_SITE_S_SERVICE_WRITE_BACK;
      break;
    case SIG_USR_SERVICE_ECT:
      refused = sig_usr_check_ect_execute_allowed(user, peer);
      site = SIG_USR_SITE_ECT_WRITE_BACK;
      break;
    default:
      return 0;
  }
  if (refused) {
    sig_usr_delivery_rc_wrong_state(message, user);
    return -1;
  }
  /* A card knows the entities of its own calls only: the peer's id is written for a peer on
   * the same member, never another card's. */
  if (peer && peer->xdi && peer->xdi->member == sig_usr_member_of(user)) {
    data[service - data + 3] = peer->xdi->sig_e.Id;
    if (vorn_update_user_request(user->sig_e, data, length) != 0)
      sig_usr_exception_w_line(message, user, site);
  }
  return 0;
}
