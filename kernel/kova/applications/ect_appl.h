/* The transfer application: an internal client of a virtual adapter that takes two calls over
 * with signalling entities of its own, retrieves a held one, joins both on the cards through the
 * line interconnect and the mixer, and keeps them until a hang-up or a management disconnect;
 * after the join it may relay virtual-switch messages between the two cards (ect_vswitch.cpp). */
#pragma once

#include "kova_adapter.h"
#include "kova_fsm.h"
#include "kova_ie.h"
#include "kova_machines.h"

struct vorn_kova_xdi_entity;
struct ect_application;
struct ect_party;

#define ECT_LI_ENDPOINT_SIZE 12

/* An entity block of the application, with the way back to its party. */
struct ect_entity {
  vorn_entity e;
  ect_party* party;
};

struct ect_party {
  ect_application* application;
  ect_entity sig;
  ect_entity net;
  vorn_kova_xdi_entity* xdi; /* the card-side call object of the call this party stands for */
  vorn_kova_ie_list req;     /* data of the request on its way */
  vorn_buffer_descr req_descr;
  vorn_u8 retrieve_ack;
  vorn_u8 li_result;
  vorn_u8 mixer_result;
  vorn_u8 endpoint_received;
  vorn_u8 endpoint[ECT_LI_ENDPOINT_SIZE];
  vorn_u8 vswitch_state;       /* 0 none, 1 its card announced a join, 3 joined */
  vorn_u8 request_outstanding; /* a VSWITCH_REQ or S_SERVICE waits for its return code */
};

#define ECT_INITIATOR 0
#define ECT_PEER 1

struct ect_application {
  vorn_q_link link; /* on the adapter's list of transfer applications */
  vorn_kova_adapter* adapter;
  ect_party party[2];
  vorn_kova_fsm* fsm;
  ect_party* current;          /* the party whose entity calls back, during the callback */
  vorn_u32 current_is_network;
  vorn_u8 current_rc;          /* the return code being delivered */
  vorn_u8 current_ind;         /* the indication being delivered */
  vorn_u32 indications_off;
  vorn_u32 idle;               /* joined, nothing pending */
  vorn_u32 disconnect_requested;
  const vorn_u8* data;         /* the indication being delivered */
  vorn_u16 length;
  vorn_u32 vswitch_active;
  vorn_u8 s_service_result_seen;
  vorn_u8 s_service_result;
  vorn_u8 s_service_rejected;
  vorn_kova_ie_list saved_request; /* the client's own transfer request, relayed after the join */
  vorn_kova_fsm_exception exception;
};

#define ECT_APPL_STATES(X) \
  X(EctSigAssignPending, 0) X(EctSigAssignPendingOneFailed, 1) X(EctApplSigAssignedResourceReqPending, 2) \
  X(EctApplSigAssignedOneRcP2Remove, 3) X(EctApplSigAssignedTwoRcP2Remove, 4) X(EctApplSigAssignedTwoRcP2Del, 5) \
  X(EctApplNetAssignPending, 6) X(EctApplOneNetAssignPending, 7) X(EctApplDeleted, 8) X(EctNetAssignFailed, 9) \
  X(EctSigOneAssignPending, 10) X(EctApplOneNetAssignPending2NetRemove, 11) X(EctApplNetAssignPending2Remove, 12) \
  X(EctApplLIEndpointInfoPending, 13) X(EctApplTwoReqP2NetRemove, 14) X(EctApplOneReqP2NetRemove, 15) \
  X(EctApplOneLIEndpointInfoPending, 16) X(EctApplWaitLIEndpointInfo, 17) X(EctApplLIReqPending, 18) \
  X(EctApplOneLIReqPending, 19) X(EctApplMixerReqPending, 20) X(EctApplOneMixerReqPending, 21) \
  X(EctApplWaitMixerResult, 22) X(EctApplOneNetRemovePending2Connected, 23) X(EctApplConnected, 24) \
  X(EctApplWaitOneRc2Del, 25) X(EctApplSigAssignedRcP2NetAssign, 26) X(EctApplNetRemovePending2Connected, 27) \
  X(EctSigRetrievePending, 28) X(EctSigRetrieveAckPending, 29) X(EctSigRetrieve2RcPending, 30) \
  X(EctApplWaitLIResult, 31) X(EctApplVSwitchActive, 32)
VORN_KOVA_MACHINE(EctAppl, ect_application, ECT_APPL_STATES)
extern const vorn_kova_fsm_ops EctAppl_ops;

/* The sites exceptions are recorded with. */
#define ECT_SITE_UNEXPECTED 66
#define ECT_SITE_NO_USER_ENTITY 114
#define ECT_SITE_SHORT_ENDPOINT 321
#define ECT_SITE_WRONG_ENDPOINT 326
#define ECT_SITE_NO_ACTIVE_CALL 447
#define ECT_SITE_BOTH_HELD 448
#define ECT_SITE_NO_RETRIEVED_CALL 464
#define ECT_SITE_LI_RESULT 474
#define ECT_SITE_REQUEST_OUTSTANDING 1110

/* Made when a client asks for a transfer: `request` (may be NULL) is the client's own request,
 * kept for the relay when the adapter's emulation is above 1. NULL when out of memory. */
ect_application* ect_appl_create(vorn_kova_adapter* adapter, const vorn_u8* request, int length);
/* Starts the join of the two calls: the application joins the adapter's list and assigns its
 * signalling entities. */
void ect_appl_start(ect_application* application, vorn_kova_xdi_entity* initiator, vorn_kova_xdi_entity* peer);
/* 1 when the adapter emulates the transfer ("Cfg\Ctrl\ECT\Emulation" non-zero). */
int ect_appl_emulation_active(const vorn_kova_adapter* adapter);
/* Management's "Disconnect": at once when nothing is pending, else once it is. */
void ect_appl_management_disconnect(ect_application* application);
/* The callback of all four entity blocks. */
void ect_entity_callback(vorn_entity* e);
/* Runs one message through the machine, traced while FsmTrace is on. */
void ect_appl_delivery_message(vorn_u32 message, ect_application* application);
int ect_appl_exception_w_line(vorn_u32 message, ect_application* application, vorn_i32 line);
/* The other party of `party`. */
ect_party* ect_appl_other(ect_party* party);

/* The relay of virtual-switch messages (ect_vswitch.cpp). */
void ect_appl_send_ect_request(ect_application* application);
void ect_appl_send_vswitch_request(ect_party* party, vorn_u8 code);
void ect_appl_vswitch_callback(ect_party* party, vorn_entity* e);
void process_vswitch_message(ect_application* application, const vorn_u8* data, int length, int is_indication);
