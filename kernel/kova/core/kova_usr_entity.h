/* The client-side record of a virtual adapter: one per client signalling entity, per client
 * management entity and per network entity without a signalling entity of its own (a dummy). */
#pragma once

#include "kova_adapter.h"
#include "kova_ie.h"

struct vorn_kova_man_usr;

#define KOVA_NET_ACTIVE_LIST 16 /* up to 15 user channels and a 0 byte */

struct vorn_kova_usr_entity {
  vorn_q_link link;
  vorn_entity* sig_e;
  vorn_entity* net_e;
  vorn_entity* man_e;
  vorn_u16 wide_sig_id;
  vorn_u16 wide_net_id;
  vorn_u32 id_pool;
  vorn_u16 sig_assign_length;
  vorn_u8 sig_assign[KOVA_ASSIGN_DATA_SIZE];
  vorn_u16 net_assign_length;
  vorn_u8 net_assign[KOVA_ASSIGN_DATA_SIZE];
  vorn_kova_fsm* sig_usr;
  vorn_kova_fsm* net_usr;
  vorn_kova_fsm* man_usr;
  vorn_kova_adapter* adapter;
  vorn_u8 profile_notification;
  vorn_u32 dummy;
  vorn_u8 net_idle;
  vorn_kova_ipc sig_ipc;
  vorn_kova_ipc net_ipc;
  vorn_u32 net_assign_queued;    /* a network ASSIGN waits for the call to reach a card */
  vorn_u32 can_start_net_assign; /* the call object allows that ASSIGN now */
  struct vorn_kova_xdi_entity* xdi; /* the card-side call object of the client's call */
  vorn_kova_timer sig_usr_timer;
  vorn_kova_fsm_exception sig_usr_exception;
  vorn_kova_fsm_exception net_usr_exception;
  vorn_kova_fsm_exception man_usr_exception;
  vorn_kova_man_usr* man; /* serving state of a management entity */
  /* SigUsr's side of the client. */
  vorn_kova_ipc* current_ipc; /* the message being handled, for one machine step */
  vorn_u32 listening;         /* Listen counts the entity among the listening clients */
  vorn_u8 in_service_mode;
  vorn_kova_ipc net_start_ipc; /* NET_USR_START_ASSIGN to its own NetUsr */
  vorn_u32 request_refused;     /* the call object refused the client's accept or request */
  vorn_u8 pending_ind;        /* the indication to deliver; 0 = none */
  vorn_kova_ie_list pending;  /* its data; the client's RBuffer during the first phase */
  vorn_u8 rnr_ind;            /* an indication the client refused, kept for the retry */
  vorn_kova_ie_list rnr_save;
  vorn_u32 rnr_queued;        /* on the adapter's SigUsr timer list */
  vorn_kova_ie_list last_hangup; /* the cause elements of the next HANGUP indication */
  vorn_kova_ipc restart_ipc;  /* a held request run again */
  /* NetUsr's side of the client. */
  vorn_kova_ipc* net_current_ipc; /* the message being handled, for one machine step */
  vorn_kova_ipc* net_saved_ind;   /* an indication held while the ASSIGN is at the card */
  vorn_u8 active_channels[KOVA_NET_ACTIVE_LIST];
  vorn_u8 active_l3;
  vorn_u8 n_reset_pending;
  vorn_u8 last_net_ind;
  /* The applications' side of the client. */
  vorn_u32 transfer_owned; /* assigned by the transfer application for a call it took over */
  vorn_kova_ie_list trigger;          /* the indication that starts (or started) the redirector */
  struct rdr_application* application; /* the running redirector */
  vorn_kova_ipc appl_ipc;             /* STOP_APPLICATION to it */
  vorn_u32 appl_stop_pending;
  vorn_u32 appl_start_disabled;       /* the call came from a redirector: it starts none */
  vorn_kova_ie_list appl_error;       /* the trigger, given back to the card if the redirector fails */
  vorn_kova_ie_list internal_req;     /* request 49 the call object sends in place of the client's */
  vorn_u32 internal_request;          /* ... while this is set */
  vorn_kova_ipc* saved_ipc;           /* a peer's SIG_XDI_SUSPEND_ENTITY, answered once suspended */
  struct vorn_kova_usr_entity* ect_peer;    /* the client whose call a transfer joins with ours */
  struct vorn_kova_xdi_entity* ect_peer_xdi; /* that client's call object */
  struct ect_application* ect_prepared;    /* the transfer application not started yet */
};

/* ASSIGN of the three entity types (the dispatch calls them for Id 0x00, 0x20 and 0xE0). */
void vorn_kova_process_user_sig_assign(vorn_kova_adapter* adapter, vorn_entity* e);
void vorn_kova_process_user_net_assign(vorn_kova_adapter* adapter, vorn_entity* e);
void vorn_kova_process_user_management_assign(vorn_kova_adapter* adapter, vorn_entity* e);
vorn_kova_usr_entity* vorn_kova_allocate_dummy_sig_entity(vorn_kova_adapter* adapter);
/* The record leaves the adapter (its exception records saved) and is freed after the pass. */
void vorn_kova_free_user_entity(vorn_kova_usr_entity* user);

/* 8-bit ids in three pools, 16-bit ids in a bit map. */
vorn_u8 vorn_kova_create_id(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_entity* e, vorn_u8 type,
                            vorn_u32* pool);
void vorn_kova_free_id(vorn_kova_adapter* adapter, vorn_entity* e, vorn_u8 type, vorn_u32 pool, vorn_u8 id,
                       vorn_u8 wide_high, vorn_u8 wide_low);
int vorn_kova_alloc_16_bit_id(vorn_kova_adapter* adapter, vorn_entity* e);
vorn_u16 vorn_kova_alloc_16_bit_ident(vorn_kova_wide_id_map* map, vorn_u32* group, vorn_u32* bit);
int vorn_kova_free_16_bit_ident(vorn_kova_wide_id_map* map, vorn_u32 group, vorn_u32 bit);
int vorn_kova_alloc_bit(vorn_kova_wide_group* group);
int vorn_kova_free_bit(vorn_kova_wide_group* group, vorn_u32 number);
void vorn_kova_reserve_wide_ids(vorn_kova_adapter* adapter);

vorn_kova_usr_entity* vorn_get_user_entity_from_id(vorn_kova_adapter* adapter, vorn_entity* e);
vorn_kova_usr_entity* vorn_get_sig_user_entity_from_wide_id(vorn_kova_adapter* adapter, vorn_u16 id);

/* The SigUsr message a client's signalling request code stands for. */
vorn_u32 sig_usr_remap_idi_request(vorn_u8 code);
/* Hand one request to the machine of the entity it belongs to. */
void vorn_process_user_sig_request(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_entity* e);
void vorn_process_user_net_request(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_entity* e);
void vorn_process_user_management_request(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_entity* e);
