/* NetUsr: the client-side network machine of a user entity: the client's network requests to
 * the call object's NetXdi, its return codes and indications back. */
#pragma once

#include "kova_fsm.h"

struct vorn_kova_usr_entity;

#define NET_USR_STATES(X) \
  X(VornNetStarted, 0) X(VornNetStartedAssignQueued, 1) X(VornNetAssignRcP, 2) X(VornNetAssigned, 3) \
  X(VornNetAssignedRemP, 4) X(VornNetDeleted, 5) X(VornNetX31FinalSyncPending, 6) X(VornNetAssignedSimulated, 7) \
  X(VornNetAssignRcPNoRcDelivery, 8) X(VornNetAssignRcPNoRcDeliveryUserReqSaved, 9) \
  X(VornNetAssignRcPNoRcDeliveryRemoveReqSaved, 10) X(VornNetUserIdNoXdiId, 11) \
  X(VornNetStartedAssignQueuedUserReqSaved, 12) X(VornNetAssignRcPNoRcDeliveryIndP, 13) \
  X(VornNetAssignRcPNoRcDeliveryIndPReqP, 14)
VORN_KOVA_MACHINE(NetUsr, vorn_kova_usr_entity, NET_USR_STATES)

#define NET_USR_EXCEPTION_SITE 44
