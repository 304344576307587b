/* SigUsr: the client-side signaling machine of a user entity. Its states stand with their
 * numbers; its rows are in the files of their roles (sig_usr_rows.h). */
#pragma once

#include "kova_fsm.h"

/* Pointers to the entity are all this header needs, so it does without the full type. Code that
   reads fields, as the action files do, includes kova_usr_entity.h itself. */
struct vorn_kova_usr_entity;

/* One X(name, number) entry for each state, the numbers running from 0 to 70 without a gap. The
   list is expanded by the declaration below and again by VORN_KOVA_FSM_DEFINE in sig_usr.cpp, so a
   state added here reaches both. Rows name states by these identifiers, and a state often records
   what is still owed: 49 is a running redirector with a client request held, 48 is the same with
   the call object's hang-up waiting too. */
#define SIG_USR_STATES(X) \
  X(VornSigAssigned, 0) X(SigUsrWaitLstnOn, 1) X(SigUsrWaitLstnOff, 2) X(SigUsrWaitLstnOffAndRemove, 3) \
  X(SigUsrRemoved, 4) X(SigUsrListenOn, 5) X(SigUserIncLP, 6) X(SigUserIncP, 7) X(SigUserXdiHP, 8) \
  X(SigUserIncPA, 9) X(SigUserIncPA2H, 10) X(SigUserAcptP, 11) X(SigUserAcptPNetAssignP, 12) X(SigUserAcptPCIP, 13) \
  X(SigUserAcptPCIPNetAssignP, 14) X(SigUserAcptPNetAssignPHupP, 15) X(SigUserAcptP2H, 16) X(SigUserRejectP2R, 17) \
  X(SigUserCIP, 18) X(SigUserCIPURSaved, 19) X(SigUserConnected, 20) X(SigUserConnectedRNR, 21) \
  X(SigUserConnectedRNRwReqP, 22) X(SigUserConnectedRcP, 23) X(SigUserConnectedRcPRNR, 24) \
  X(SigUserConnectedRcPRNRRcOK, 25) X(SigUserConnectedRcPRNRRcFailed, 26) X(SigUserConnectedRcP2H, 27) \
  X(SigUserConnectedRcPRNR2H, 28) X(SigUserAcceptedNetAssignP, 29) X(SigUserAcceptedNetAssignPCIP, 30) \
  X(SigUserAcceptedNetAssignP2H, 31) X(SigUserAcptP2HWaitNetRejected, 32) X(VornSigCalloutPending, 33) \
  X(VornSigCalloutFailedTunAckP, 34) X(VornSigCalloutFailedHupP, 35) X(VornSigCalloutPendingNetAssignP, 36) \
  X(VornSigCalloutPendingCallConSaved, 37) X(VornSigCoPCalConPNetAssignP, 38) \
  X(VornSigCoPCalConPNetAssignPRcFailed, 39) X(VornSigCalloutPendingNetAssignPHupP, 40) \
  X(SigUsrWaitLstnOff2CalloutPending, 41) X(VornSigAssignedRNR, 42) X(VornSigAssignedRNRReqP, 43) \
  X(SigUserConnectedRcPCallIndSaved, 44) X(SigUserConnectedApplicationStartP, 45) \
  X(SigUserApplStartedHupReqPStopP, 46) X(SigUserApplStartedHupIndPStopP, 47) \
  X(SigUserApplStartedHupIndPReqPStopP, 48) X(SigUserApplStartedReqP, 49) X(SigUserApplStartedRemoveReqP, 50) \
  X(SigUserApplStartedRemoveReqPHupIndP, 51) X(SigUserAcptRejectedWaitHup, 52) X(SigUserConnectedInternalRcP, 53) \
  X(SigUserConnectedInternalRcPUReqSaved, 54) X(SigUserConnectedInternalRcPRemoveP, 55) \
  X(SigUserConnectedInternalRcPHupP, 56) X(SigUserConnectedInternalRcP2Hup, 57) \
  X(SigUserConnectedInternalRcPHupIPRemP, 58) X(SigUserConnectedInternalRcPHupPHupIP, 59) \
  X(SigUserConnectedECTReqPXdiSuspendP, 60) X(SigUserConnectedECTReqPXdiSuspNackPHupInd, 61) \
  X(SigUserConnectedPeerSuspendP, 62) X(SigUserConnectedECTFailedRNR, 63) X(SigUserConnectedXdiSuspendPending, 64) \
  X(SigUserConnectedXdiSuspendPendingReqP, 65) X(SigUserConnectedXdiSuspendPendingHupIP, 66) \
  X(SigUserConnectedXdiSuspendPendingHupIPReqP, 67) X(SigUserConnectedRcPSuspendXdiPending, 68) \
  X(SigUserConnectedRcPCallIndSavedSuspendSaved, 69) X(VornSigAssignedRNRHupISaved, 70)
/* The entity type given here is what guards and actions of this machine receive beside the
   message, which is why they share the signature (message, user). The state itself lives in the
   entity's sig_usr field, so one set of constant rows serves many entities. */
VORN_KOVA_MACHINE(SigUsr, vorn_kova_usr_entity, SIG_USR_STATES)

/* Where the exception action records an unexpected message. */
#define SIG_USR_EXCEPTION_SITE 71
