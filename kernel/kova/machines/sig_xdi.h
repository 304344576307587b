/* SigXdi: the card-side signaling machine of a call object, its states by number (the roles:
 * listener, offer, owned call, hang-up and release, redirect and hold, call-out, member
 * watchdog). The rows are in sig_xdi_rows.h's files. */
#pragma once

#include "kova_fsm.h"

/* Defines the states of the card-side machine once, as a list macro, and builds the machine's
   declarations from it. The same list is handed to VORN_KOVA_FSM_DEFINE in sig_xdi.cpp, which
   joins it with the row sets and the exception handler, so both sides work from one set of names
   and numbers. The object type is only named here, which is enough for pointers to it. The current
   state is kept in the object's sig_xdi field, and the exception and error logs turn it into a
   name. */
struct vorn_kova_xdi_entity;

/* The argument X is a macro that the user of the list supplies; it is applied to each pair of name
   and number, as in X(SXdiConnected, 52). The numbers run from 0 to 143 without a gap or a
   repetition, so a new state can take 144 at the end without moving the others. Every line but the
   last must end in its backslash with nothing after it, or the list stops there and the remaining
   lines are read as ordinary code. */
#define SIG_XDI_STATES(X) \
  X(SigXdiIdle, 0) X(SigNoXdiWAck, 1) X(SigXdiAssignPend, 2) X(SigXdiDeleted, 3) X(SigXdiX31, 4) \
  X(SXIndicatePend, 5) X(SXWAssignRc2Rm, 6) X(SXRemP2Del, 7) X(SXRcP2Remove, 8) X(SigXdiLstnActive, 9) \
  X(SXLstnNfyPending, 10) X(SXGLNfyAckP2Del, 11) X(SXdiBCastSent, 12) X(SXHupP2Rem, 13) X(SXHupIP2R, 14) \
  X(SXBCP2Del, 15) X(SXdiBCastSentAlerted, 16) X(SXdiBCastSentAlertDone, 17) X(SXBcastDiscP, 18) \
  X(SXBcastDiscP2Del, 19) X(SXBCastP2Disc, 20) X(SXBCastP2Disc2Del, 21) X(SXdiCALL_RES_P, 22) \
  X(SXdiCALL_RES_P_NET_OK, 23) X(SXdiCALL_RES_P_NETP_ARem, 24) X(SXdiCALL_RES_P_HupP_WaitNet, 25) \
  X(SXdiHupP_WaitNet, 26) X(SXdiWaitCallInd_WaitNet, 27) X(SXdiWaitNet2CallIndP, 28) \
  X(SXdiFailedWaitCallInd_WaitNet, 29) X(SXdiOwnedCallResFailedCallIndPNetP, 30) X(SXdiOwnedWaitBcastAck, 31) \
  X(SXdiOwnedWaitBcastAck2Disc, 32) X(SXdiOwnedWaitBcastAck2DiscNoAdapter, 33) X(SXdiOwnedWaitBcastDisc2Disc, 34) \
  X(SXdiOwnedDiscP2Del, 35) X(SXdiBcastDiscPHupP, 36) X(SXdiDiscOwnerP2Rem, 37) X(SXdiCALL_RES_PHupP, 38) \
  X(SXdiBCastPAlertFailed, 39) X(SXdiOwnedWaitBcastAckAlertP, 40) X(SXdiBCastSentAlertP2H, 41) \
  X(SXBcastAlertFailedDiscP, 42) X(SXdiOwnedCallResPCallIndP, 43) X(SXdiOwnedCallResPCallIndPNetP, 44) \
  X(SXdiOwnedDiscBCast, 45) X(SXdiWaitCallInd, 46) X(SXdiOwnedHupRP, 47) X(SXdiOwnedHupIP, 48) \
  X(SXdiOwnedHupRPRepeatHup, 49) X(SXdiOwnedHupRPHupIndicated, 50) X(SXdiWaitCallIndAck, 51) X(SXdiConnected, 52) \
  X(SXdiWaitCallIndAckARem, 53) X(SXdiWaitCallIndAckARem2Del, 54) X(SXdiIndAckPHupRP, 55) X(SXdiIndAckPHupIP, 56) \
  X(SXConnectedHupIP2Rem, 57) X(SXdiConnectedReqP, 58) X(SXdiConnectedReqPHupIP, 59) X(SXdiConnectedTunAckP, 60) \
  X(SXdiOwnedAlertPHupP, 61) X(SXdiConnectedAckPReqP, 62) X(SXdiOwnedDiscP2DelWaitDiscNetAck, 63) \
  X(SXdiOwnedDiscP2DelWaitDiscNetAckUserHP, 64) X(SXdiDiscOwnerP2RemWaitDiscNetAck, 65) \
  X(SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSaved, 66) X(SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSavedARem, 67) \
  X(SXdiDiscOwnerP2RemWaitDiscNetAckUserHPARem, 68) X(SXdiDiscOwnerP2RemWaitDiscNetAckARem, 69) \
  X(SXdiDiscOwnerP2RemWaitDiscNetAckUserHP, 70) X(SXdiDiscOwnerP2RemWaitDiscNetAckARemUserHupP2Del, 71) \
  X(SXdiWaitCallIndAckARemDiscNetP, 72) X(SXdiWaitCallIndAckARemDiscNetPUserHP2Del, 73) \
  X(SXConnectedHupIP2RemNetDiscP, 74) X(SXConnectedHupIP2RemNetDiscPARem, 75) X(SXdiConnectedARemDiscNetP, 76) \
  X(SXdiConnectedARemDiscNetPUserHP, 77) X(SXdiConnectedDiscNetP2HupI, 78) X(SXdiConnectedDiscNetP2HupIUserHP, 79) \
  X(SXdiConnectedDiscNetP2HupIUserHPARem, 80) X(SXdiConnectedReqPDiscNetPARem, 81) \
  X(SXdiOwnedHupRPDiskNetPARem, 82) X(SXdiOwnedHupIPNetDiscP, 83) X(SXdiOwnedHupIPNetDiscP2Nak, 84) \
  X(SXdiSuspendedBCastSent, 85) X(SXdiSuspendedWaitNetDisc2Hup, 86) X(SigXdiConnectedSyncIpcPending, 87) \
  X(SigXdiConnectedSyncIpcPending2Cleanup, 88) X(SXdiSuspendedWaitNetSuspended, 89) \
  X(SXdiSuspendedWaitNetSuspendedARem, 90) X(SXdiSuspendedWaitNetDisc2HupARem, 91) X(SXdiSuspendedWaitBcastAck, 92) \
  X(SXdiSuspendedWaitBcastAck2DiscNoAdapter, 93) X(SXdiSuspendedDiscBCast, 94) X(SXdiSuspendedDiscBCastARem, 95) \
  X(SXdiSuspendedNetSuspendedWaitNetRemoved, 96) X(SXdiSuspendedNetSuspendedWaitNetRemovedARem, 97) \
  X(SXdiChangeB12CallInd, 98) X(SXdiChangedB12CallIndSyncP, 99) X(SXdiChangedB12CallIndSyncPARem, 100) \
  X(SXdiChangedB12CallIndSyncPHupI, 101) X(SXdiWathdogAssignP, 102) X(SXdiWathdogLawReqP, 103) \
  X(SXdiWathdogLawIndP, 104) X(SXdiWathdogLawIndReqP, 105) X(SXdiWathdogRemoveP2AdapterDel, 106) \
  X(SXdiWathdogSuppSrvReqP, 107) X(SXdiWathdogSuppSrvIndP, 108) X(SXdiWathdogSuppSrvIndReqP, 109) \
  X(SXdiWathdogStatusReqP, 110) X(SXdiWathdogStatusIndP, 111) X(SXdiWathdogStatusIndReqP, 112) \
  X(SXdiWathdogWaitTimeout, 113) X(SXdiWathdogAnyReqP, 114) X(SXdiWathdogRemoveP, 115) X(SXdiWathdogAssignP2R, 116) \
  X(SXdiWathdogLawReqP2Remove, 117) X(SXLstnNfyP2LstnActive, 118) X(SigXdiCalloutIdle, 119) \
  X(SigXdiCalloutIdleARem, 120) X(SigXdiCalloutAssignP, 121) X(SigXdiCalloutStatusReqP, 122) \
  X(SigXdiCalloutStatusIndP, 123) X(SigXdiCalloutStatusIndReqP, 124) X(SXdiCalloutCallReqP, 125) \
  X(SXdiCalloutRemoveP, 126) X(SXdiCalloutCallConP, 127) X(SXdiCalloutReqPHupIP, 128) X(SXdiServiceIdle, 129) \
  X(SigXdiServiceAssignP, 130) X(SXdiServiceReqP, 131) X(SXdiServiceRemoveP, 132) \
  X(SXdiConnectedTunAckPEarlyReqB3P, 133) X(SigXdiUsrSuspendReqPSyncIpcP, 134) \
  X(SigXdiUsrSuspendReqPSyncIpcPARem, 135) X(SigXdiUsrSuspendReqPSyncIpcPHupP, 136) X(SigXdiOnHoldNoNet, 137) \
  X(SigXdiOnHoldNoNetARem, 138) X(SXdiConnectedTunAckPSuspendReqP, 139) X(SigXdiUsrOnHoldWaitNetOnHold, 140) \
  X(SigXdiUsrOnHoldWaitNetOnHoldARem, 141) X(SigXdiUsrOnHoldWaitNetSuspended, 142) \
  X(SigXdiUsrOnHoldWaitNetSuspendedARem, 143)
/* The name, the object type and the list given here have to agree with those in the sig_xdi.cpp
   definition, since the name forms the prefix of the generated functions, such as
   SigXdi_sdl_fsm_debug_get_state_name. Because the list is expanded at this point, SIG_XDI_STATES
   must be defined above it. */
VORN_KOVA_MACHINE(SigXdi, vorn_kova_xdi_entity, SIG_XDI_STATES)

/* The site an unexpected message is recorded with. */
#define SIG_XDI_EXCEPTION_SITE 0
