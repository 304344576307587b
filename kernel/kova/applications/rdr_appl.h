/* The call redirector: an internal client of a virtual adapter that places a new call for the
 * owner of a connected call when the network asks for it (the trigger), brings the new call's
 * data connection into the state of the owner's, and swaps the two card-side call objects and
 * their user channels, so that the owner's client talks to the new call on the same ids. It then
 * hangs the old call up. RdrApplSig runs its signalling entity and the course of the redirection,
 * RdrApplNet its network entity. */
#pragma once

#include "kova_adapter.h"
#include "kova_fsm.h"
#include "kova_ie.h"
#include "kova_ipc.h"
#include "kova_machines.h"

struct vorn_kova_usr_entity;
struct rdr_application;

/* An entity block of the application, with the way back to it. */
struct vorn_kova_appl_entity {
  vorn_entity e;
  rdr_application* application;
};

struct rdr_request {
  vorn_buffer_descr descr;
  vorn_kova_ie_list data;
};

struct rdr_application {
  vorn_q_link link; /* on the adapter's list of redirector applications */
  vorn_kova_usr_entity* owner; /* the client whose call is redirected; NULL once released */
  vorn_kova_adapter* adapter;
  vorn_kova_appl_entity sig;
  vorn_kova_appl_entity net;
  rdr_request sig_req;
  rdr_request net_req;
  vorn_kova_ipc* current_sig_msg;
  vorn_kova_ipc* current_net_msg;
  vorn_kova_ipc failure_ipc;  /* APPLICATION_END_ERROR to the owner */
  vorn_kova_ipc net_side_ipc; /* RdrApplSig to RdrApplNet */
  vorn_kova_ipc* saved_owner_msg; /* the owner's STOP_APPLICATION, answered later */
  vorn_kova_fsm* sig_fsm;
  vorn_kova_fsm* net_fsm;
  vorn_u8 last_ind;
  vorn_kova_ie_list last_ind_data;
  vorn_kova_ie_list trigger;
  vorn_u32 discard;
  vorn_kova_appl_callback_entry swap_callback;
  vorn_kova_appl_timer_entry net_timer;
  vorn_u32 swap_done;
  vorn_u32 tick_count;
  vorn_kova_fsm_exception sig_exception;
  vorn_kova_fsm_exception net_exception;
};

#define RDR_APPL_SIG_STATES(X) \
  X(SigRdrAssignPending, 0) X(SigRdrAssignP2Del, 1) X(SigRdrRemoveP2Del, 2) X(SigRdrFailedP2Del, 3) \
  X(SigRdrCallReqP, 4) X(SigRdrAssignedAckP2Rem, 5) X(SigRdrDeleted, 6) X(SigReqP2Hup, 7) \
  X(SigReqWaitHupInd2Rem, 8) X(SigReqHupReqP, 9) X(SigHupP2Remove, 10) X(SigReqHupReqPRepeatHup, 11) \
  X(SigRdrWaitCallConn, 12) X(SigRdrConnectedWaitNetStarted, 13) X(SigRdrWaitNetStartP2DiscOwner, 14) \
  X(SigRdrWaitNetStartPDiscOwnerSaved, 15) X(SigRdrWaitNetStopP2DiscOwner, 16) \
  X(SigRdrConnectedWaitNetStartedDiscOwnerSaved, 17) X(SigRdrConnectedWaitNetStopDiscOwnerSaved, 18) \
  X(SigRdrWaitNetStopPDiscOwnerSaved, 19) X(SigRdrConnected, 20) X(SigRdrNetFailedDiscOwnerP, 21)
VORN_KOVA_MACHINE(RdrApplSig, rdr_application, RDR_APPL_SIG_STATES)

#define RDR_APPL_NET_STATES(X) \
  X(NetRdrAssignP, 0) X(NetRdrConnected, 1) X(NetRdrConnectedNetCommandPending, 2) X(NetRdrWaitConnected, 3) \
  X(NetRdrCommandPending, 4) X(NetRdrRemoveP, 5) X(NetRdrRemoveP2Idle, 6) X(NetRdrConnectedNetDiscPending, 7) \
  X(NetRdrConnectedNetDiscPending2Connected, 8) X(NetRdrConnectedNetDiscAckPending, 9) X(NetRdrIdle, 10) \
  X(NetRdrConnectAckPending, 11)
VORN_KOVA_MACHINE(RdrApplNet, rdr_application, RDR_APPL_NET_STATES)

extern const vorn_kova_fsm_ops RdrApplSig_ops, RdrApplNet_ops;

/* Where the exceptions are recorded. */
#define RDR_SITE_UNEXPECTED 1
#define RDR_SITE_TRIGGER_LEFT_OUT 2
#define RDR_SITE_OWNER_MESSAGE 3
#define RDR_SITE_NO_OWNER_MESSAGE 4
#define RDR_SITE_SWAP_INSTALLED 5
#define RDR_SITE_SWAP_OWNER 6
#define RDR_SITE_END 7
#define RDR_NET_SITE_UNEXPECTED 11
#define RDR_NET_SITE_LLC 12
#define RDR_NET_SITE_CAI 13
#define RDR_NET_SITE_TIMER 14
#define RDR_NET_SITE_REMOVE 15

/* The 10 s the new data connection is waited for, in ticks. */
#define RDR_NET_TIMEOUT_TICKS 500

/* Made by SigUsr when the trigger arrives on its connected call; NULL when out of memory. */
rdr_application* vorn_kova_create_rdr_application(vorn_kova_usr_entity* owner);
/* The owner's STOP_APPLICATION reaches the application here; every answer to what it sent
 * comes back through vorn_kova_rdr_appl_ipc_ack. */
void vorn_kova_rdr_appl_ipc_input(vorn_kova_ipc* slot);
void vorn_kova_rdr_appl_ipc_ack(vorn_kova_ipc* slot);
void vorn_kova_rdr_appl_net_ipc_input(vorn_kova_ipc* slot);
/* The callback of both request blocks. */
void vorn_kova_appl_callback(vorn_entity* e);
/* The swap, on every worker pass while installed. */
void rdr_application_callback_proc(void* application);
/* The network timer's tick. */
void rdr_application_net_timer_proc(void* application);

/* Runs a message through one of the machines with its traces. */
void rdr_appl_sig_run(rdr_application* application, vorn_u32 message, const char* tag, int arrow);
void rdr_appl_net_run(rdr_application* application, vorn_u32 message, const char* tag, int arrow);
int rdr_appl_sig_exception_w_line(vorn_u32 message, rdr_application* application, vorn_i32 line);
int rdr_appl_net_exception_w_line(vorn_u32 message, rdr_application* application, vorn_i32 line);

/* The owner side the redirector relies on (the owner's SigUsr rows call these too). */
void sig_user_stop_application(vorn_kova_usr_entity* owner);
int sig_usr_appl_ipc_pending(const vorn_kova_usr_entity* user);
