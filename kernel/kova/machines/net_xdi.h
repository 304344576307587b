/* NetXdi: the card-side network machine of a call object: the card network entity, the channel
 * map between the card's channels and the adapter's user channels, and the data flow. */
#pragma once

#include "kova_fsm.h"

struct vorn_kova_xdi_entity;

#define NET_XDI_STATES(X) \
  X(NetXdiIdle, 0) X(NetXdiAssignPending, 1) X(NetXdiAssignPendingCancelled, 2) \
  X(NetXdiAssignPendingCancelledRP2Idle, 3) X(NetXdiIdleARem, 4) X(NetXdiAssigned, 5) X(NetXdiAssignedARem, 6) \
  X(NetXdiAssignedRP, 7) X(NetXdiIdleInCleanup, 8) X(NetXdiAssignedIpcP2R, 9) X(NetXdiARemIpcP2R, 10) \
  X(NetXdiAssignedARemSimDiscP, 11) X(NetXdiAssignedARemIpcP, 12) X(NetXdiAssigned2UserRelSimDiscP, 13) \
  X(NetXdiAssignedOnHold, 14) X(NetXdiAssigned2UserRelSimDiscPARem, 15) X(NetXdiARemDiscSimulatedIpcP2Idle, 16) \
  X(NetXdiAssignedWaitIdle2SimDisc, 17) X(NetXdiAssignedWaitIdle2SimDiscARem, 18) \
  X(NetXdiAssignedWaitIdle2OnHold, 19) X(NetXdiAssignedWaitIdle2ARemRemoved, 20) X(NetXdiAssignedOnHoldRP2Idle, 21) \
  X(NetXdiAssignedSyncP, 22) X(NetXdiAssignedSyncPARem, 23) X(NetXdiAssignedSyncPARemRemP, 24) \
  X(NetXdiAssignedSimulatedIndP, 25) X(NetXdiAssignedSimulatedIndPTunReqP, 26) X(NetXdiAssignedSyncPRemP, 27) \
  X(NetXdiAssignedReleasePending, 28) X(NetXdiUserDiscForced, 29) X(NetXdiUserDiscForcedARem, 30)
VORN_KOVA_MACHINE(NetXdi, vorn_kova_xdi_entity, NET_XDI_STATES)

#define NET_XDI_EXCEPTION_SITE 0
