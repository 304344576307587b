/* The card-side call object as the core sees it: on its member's list (or the adapter's cleanup
 * list once its member went away), ticked through its timer elements, and holding the entities
 * it assigned on the card. The signaling machines own the rest of it. */
#pragma once

#include "kova_adapter.h"
#include "kova_ie.h"

struct vorn_kova_xdi_adapter;
struct vorn_kova_usr_entity;

/* Clients an incoming call is offered to at once. */
#define KOVA_OFFER_CLIENTS 8

/* One network connection of a call object; slot 0 stands for the network entity as a whole. */
#define KOVA_NET_CHANNELS 16
#define KOVA_SAVED_NET_INDS 3
#define KOVA_NET_IND_SIZE 2152   /* one card network indication */
#define KOVA_NET_COMBI_SIZE 4096 /* a combined indication (N_CDATA) of several records */
#define KOVA_NET_RC_RING 16      /* card return codes waiting for the worker */
#define KOVA_NET_FINALS 8        /* final codes of one connection waiting for its message slot */

/* The bits of a connection slot's state. */
enum vorn_kova_net_channel_bits {
  NET_CH_RC_PENDING = 0x001,   /* a request of this connection is at the card */
  NET_CH_RC_FC = 0x002,        /* the card answered 0xFC; the final code is still to come */
  NET_CH_SUSPENDED = 0x004,    /* the card disconnected without the client asking */
  NET_CH_RC_IPC = 0x010,       /* its NET_USR_TUNNELING_RC is unanswered */
  NET_CH_IND_IPC = 0x020,      /* its NET_USR_TUNNELING_IND is unanswered */
  NET_CH_USR_DISC = 0x040,
  NET_CH_USR_DISC_ACK = 0x080,
  NET_CH_XDI_DISC = 0x100,
  NET_CH_XDI_DISC_ACK = 0x200,
  NET_CH_SIM_REFUSED = 0x400,  /* a replayed indication was refused by the new owner */
  NET_CH_REPLAYED_CONNECT = 0x800, /* the new owner took the replayed N_CONNECT: its N_CONNECT_ACK is not the card's */
};

/* A card return code on its way to the worker. */
struct vorn_kova_net_rc {
  vorn_u8 rc;
  vorn_u8 ch;
  vorn_u8 removed; /* the answer to a REMOVE, taken or refused: the card cleared the Id */
};
struct vorn_kova_saved_net_ind {
  vorn_u16 length;
  vorn_u8 data[KOVA_ASSIGN_DATA_SIZE];
  vorn_u8 ind;
};
struct vorn_kova_net_channel {
  vorn_u32 state;
  vorn_u8 xdi_ch; /* the card's channel; 0 = slot free, 0xFF its N_CONNECT waits, 0xFE a placeholder */
  vorn_u8 usr_ch; /* the channel the client sees, 1..126 */
  vorn_kova_ipc rc_ipc;
  vorn_kova_ipc ind_ipc;
  vorn_kova_saved_net_ind saved[KOVA_SAVED_NET_INDS]; /* replayed to a new owner */
  vorn_i32 sim_ind_cnt;
  vorn_i32 cur_sim_ind;
  vorn_i32 refusal_count;
  vorn_i32 fc_pending;  /* requests answered 0xFC whose final code is still to come */
  vorn_u8 finals[KOVA_NET_FINALS]; /* final codes waiting for the RCIpc, oldest first */
  vorn_u8 final_count;
};

struct vorn_kova_xdi_entity {
  vorn_q_link link;
  vorn_kova_xdi_adapter* member; /* NULL once on the adapter's cleanup list */
  vorn_kova_adapter* adapter;
  vorn_request_fn card_request; /* the card these entities live on */
  vorn_entity sig_e;            /* card-side signalling entity */
  vorn_entity net_e;            /* card-side network entity */
  vorn_kova_fsm* sig_xdi;
  vorn_kova_fsm* net_xdi;
  vorn_kova_usr_entity* owner;  /* the client whose call this is, or NULL */
  vorn_kova_ipc sig_ipc;        /* SigXdi's messages to one peer at a time */
  vorn_kova_ipc net_outg_ipc;   /* NetXdi's messages that belong to no connection */
  /* Flags and counters of the two machines, shown by management. */
  vorn_u32 listen_active;
  vorn_u32 wathdog_active;
  vorn_u32 in_cleanup;
  vorn_u32 request_lost; /* the last signalling request went to a member already dropped */
  vorn_u32 call_det_op;
  vorn_u32 need_redirect;
  vorn_u32 sig_to_set; /* the object's timer runs */
  vorn_u32 sig_ind_susp;
  vorn_u32 sig_ind_busy; /* a card signalling indication is held */
  vorn_u32 net_ind_busy;
  vorn_u32 net_xdi_rnr_flag;
  vorn_u32 net_entity_in_use;
  vorn_u32 net_cleanup_pending;
  vorn_u8 L2;
  vorn_u8 L3;
  vorn_u32 net_ind_waiting;
  vorn_u32 net_rc_in_use;
  vorn_i32 net_pend_ipc_cnt;
  vorn_i32 last_susp_ch;
  vorn_i32 n_conn_pending;
  vorn_i32 single_channel;
  vorn_u32 simulated_conn_state;
  vorn_kova_net_channel channels[KOVA_NET_CHANNELS];
  vorn_kova_timer sig_xdi_timer;
  vorn_kova_timer net_xdi_timer;
  vorn_kova_fsm_exception sig_xdi_exception;
  vorn_kova_fsm_exception net_xdi_exception;
  /* SigXdi's side of the card: what the card callback posts, and what the object sends. */
  vorn_kova_ipc rc_ipc;          /* card return codes, to the object itself */
  vorn_kova_ipc ind_ipc;         /* card indications, to the object itself */
  vorn_kova_ipc* current_ipc;    /* the message being handled, for one machine step */
  vorn_kova_ipc* saved_originator; /* a message whose answer is deferred */
  vorn_kova_ie_list req_data;    /* the element list of requests the object builds */
  vorn_buffer_descr req_descr;
  vorn_u32 discard_ind;          /* every further card indication is refused for good */
  vorn_u8 cur_ind;               /* the card's Ind of the held indication */
  vorn_u16 cur_ind_length;
  vorn_u8 cur_ind_data[KOVA_IE_LIST_SIZE + 2];
  vorn_buffer_descr rcv_descr;
  vorn_kova_ie_list saved_hangup; /* the first HANGUP indication, or a made-up cause */
  vorn_kova_ie_list prev_member_hangup;
  vorn_u32 hangup_saved;
  vorn_kova_ie_list indicate_data; /* the offered INDICATE_IND */
  vorn_kova_ie_list call_ind_data; /* the saved CALL_IND */
  vorn_kova_ie_list effective_cai; /* the whole CAI element last sent in an ASSIGN or answer */
  vorn_u32 early_b3;
  vorn_u32 b_channel_known;
  vorn_u8 b_channel;
  vorn_u32 held;                 /* the card put the call on hold */
  /* A redirect: a client's HANGUP or REJECT data beginning with the block 0x22, and what the
   * block asks for the call's next owner. */
  vorn_kova_ie_list redirect_data;
  vorn_u32 redirect_key;          /* only clients of this KEY are offered the call; 0 any */
  vorn_u32 redirect_discard_net;  /* REDIRECT_NET given: the old data connection goes */
  vorn_kova_ie_list redirect_net; /* its content, the new owner's network ASSIGN */
  vorn_u32 redirect_discard_cai;  /* an empty CAI: RESOURCES with the new owner's own CAI */
  vorn_kova_ie_list redirect_cai; /* a CAI's content: RESOURCES with it */
  vorn_kova_ie_list extra_net_frame; /* data shown to the new owner after its N_CONNECT */
  vorn_u32 extra_frame_sent;
  /* The offer of an incoming call: entry i of the four arrays belongs together. */
  vorn_kova_ipc offer_ipc[KOVA_OFFER_CLIENTS];        /* SIG_XDI_BCAST_SETUP, then the withdrawal */
  struct vorn_kova_usr_entity* offered[KOVA_OFFER_CLIENTS]; /* NULL = free entry */
  vorn_u32 offer_acked[KOVA_OFFER_CLIENTS];           /* the client answered the offer */
  vorn_kova_ipc info_ipc[KOVA_OFFER_CLIENTS];         /* copies of a card indication, busy until answered */
  vorn_u32 hangup_refused;                           /* the card refused the owner's hang-up */
  vorn_u32 owner_let_go;   /* the owner was told to drop the call: no network entity of its is assigned now */
  const vorn_u8* preset_cause;
  vorn_u8 preset_cause_length;
  vorn_u32 wathdog_counter;      /* ticks since the last step */
  vorn_u32 pass;                 /* call-out pass */
  /* NetXdi's side of the card. */
  vorn_kova_ipc* net_current_ipc;    /* the message being handled, for one machine step */
  vorn_kova_ipc* net_pending_req;    /* the owner's request waiting for the card */
  vorn_kova_ipc* net_sig_saved;      /* SigXdi's message answered at the release */
  vorn_kova_net_channel* current_channel; /* the connection the message concerns */
  vorn_kova_ie_list net_assign;      /* the ASSIGN as the card gets it */
  vorn_u32 channel_freed;            /* a connection was cleared or suspended since the ASSIGN */
  vorn_u32 remove_rc;                /* the last 0xFF answered a REMOVE */
  vorn_i32 connected[KOVA_NET_CHANNELS]; /* slot indexes, ended by 0 */
  vorn_u32 dma_allocated;
  vorn_i32 dma_number;
  vorn_u32 dma_address;
  vorn_u32 net_discard_ind;          /* the card drops every further network indication */
  /* The card callback wakes the worker through these, to the object itself. Two of each: the one
   * whose handler just ran may not be free yet when the card speaks again. */
  vorn_kova_ipc net_rc_ipc[2];
  vorn_kova_ipc net_ind_ipc[2];
  vorn_kova_net_rc net_rc_ring[KOVA_NET_RC_RING]; /* return codes in the order the card gave them */
  vorn_u32 net_rc_read;
  vorn_u32 net_rc_count;
  vorn_u32 net_rc_posted;            /* a wake-up for the ring is on its way */
  vorn_u32 net_in_ind_input;         /* the indication slot's handler runs */
  vorn_u32 net_ind_again;            /* it is to run the next record too */
  vorn_u8 net_cur_ind;               /* the held card indication */
  vorn_u8 net_cur_ind_ch;
  vorn_u16 net_cur_ind_length;
  vorn_u8 net_ind_data[KOVA_NET_IND_SIZE];
  vorn_buffer_descr net_req_descr;   /* what the object itself sends: ASSIGN, REMOVE */
  vorn_buffer_descr net_rcv_descr;
  vorn_buffer_descr net_combi_descr;
  vorn_u8 net_combi[KOVA_NET_COMBI_SIZE];
  vorn_u32 combi_walk;               /* records of net_combi are being handed out */
  vorn_i32 combi_remaining;
  vorn_i32 combi_at;                 /* offset of the current record */
  vorn_u8 saved_net_cmd_code;        /* the owner's last N_UDATA command of type 0x11 */
  vorn_kova_ie_list saved_net_cmd;
  vorn_u32 redirect_blocked;         /* the owner sent an N_UDATA that rules a redirect out */
};

/* Allocates a call object on a member with both card-side machines in state 0. */
vorn_kova_xdi_entity* vorn_kova_alloc_xdi_entity(vorn_kova_adapter* adapter, vorn_kova_xdi_adapter* member);

/* Takes every entity the card still holds for this object back with REMOVE and waits for the
 * card's answer (caller's context, may sleep). 0 when none is left on the card. */
int vorn_kova_withdraw_card_entities(vorn_kova_xdi_entity* object);
/* An object going while the card still holds its entities (the card never answered) stays on
 * the cleanup list, deaf to the card, until the card leaves or the adapter goes and takes them
 * back: the card may still write into it. 1 when parked. */
int vorn_kova_park_held_object(vorn_kova_xdi_entity* object);
/* Frees the parked objects whose card left the directory (worker). */
void vorn_kova_free_forgotten_objects(vorn_kova_adapter* adapter);
/* A card left the directory: the call objects of `member` (may be NULL) and of the adapter's
 * cleanup list that live on it no longer send it anything. Adapter lock held. */
void vorn_kova_forget_card(vorn_kova_adapter* adapter, vorn_kova_xdi_adapter* member, vorn_request_fn request);
