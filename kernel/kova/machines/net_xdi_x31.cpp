/* The X.31 container: a call object without card signalling that carries the network entity of
 * a client that has no signalling entity of its own (a dummy user entity). */
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_usr_actions.h"
#include "net_xdi_actions.h"
#include "sig_xdi.h"
#include "vorn_dbg.h"

#define NET_USR_SITE_ALREADY_ASSOCIATED 671

/* The first member that takes new work. */
static vorn_kova_xdi_adapter* first_usable_member(vorn_kova_adapter* adapter) {
  for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link)) {
    vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
    if (member->request != dummy_xdi_request && !member->disabled)
      return member;
  }
  return nullptr;
}

vorn_kova_xdi_entity* net_xdi_create_xdi_x31_entity(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user) {
  vorn_kova_xdi_adapter* member = first_usable_member(adapter);
  vorn_kova_xdi_entity* object = member ? vorn_kova_alloc_xdi_entity(adapter, member) : nullptr;
  if (!object) {
    DBG_ERR(("KOVA(%d) can not alloc xdi x.31 entity", (int)adapter->logical_number));
    return nullptr;
  }
  object->sig_xdi->state = SigXdiX31;
  object->owner = user;
  object->sig_e.Req = ASSIGN;
  return object;
}

/* A dummy gets its container; none could be made is the answer "true". */
int net_usr_no_x31_container(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (!user->dummy)
    return 0;
  if (user->xdi) {
    net_usr_exception_w_line(message, user, NET_USR_SITE_ALREADY_ASSOCIATED);
    return 1;
  }
  user->xdi = net_xdi_create_xdi_x31_entity(user->adapter, user);
  return user->xdi == nullptr;
}
