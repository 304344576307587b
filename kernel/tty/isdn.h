/* The ISDN layer: one channel record per B channel of every attached adapter, each owning a
 * signalling and a network entity with request rings pumped one request at a time per entity,
 * and per adapter an event ring filled by the card callbacks and emptied by the event loop. */
#pragma once

#include "isdn_detect.h"
#include "queue.h"
#include "vorn_xdi.h"

struct Port;
struct isdn_channel;

/* The call parameter record exchanged with the AT layer. */
struct CallParms {
  vorn_u16 block_size;
  vorn_u8 adapter;
  vorn_u8 called_type;
  char called[47];
  char called_sub[24];
  vorn_u8 calling_type;
  char calling[47];
  vorn_u8 calling_sub[88];
  vorn_u8 bc[13];
  vorn_u8 llc[19];
  vorn_u8 service;
  vorn_u8 add_info;
  vorn_u8 protocol;
  vorn_u8 port_mode;
  vorn_u8 rate;
  vorn_u8 result;
  vorn_u8 unused0[3];
  vorn_u8 modem_options[52];
  vorn_u8 unused1[8];
  vorn_u32 detection_mode;
  vorn_u32 b_channel;
  vorn_u8 screening;
  vorn_u8 unused2[3];
};

/* Handed to portUp when a data connection is up. */
struct UpInfo {
  vorn_u8 protocol;
  vorn_u8 mode;
  vorn_u16 block_size;
  vorn_u32 rx_rate;
  vorn_u32 tx_rate;
  vorn_u16 modem_options;
  vorn_u8 modem_norm;
  vorn_u8 reserved;
};
static_assert(sizeof(UpInfo) == 16, "the up-info record is 16 bytes");

/* Implemented by the port and AT layers, called by this layer under the global lock. */
struct Indications {
  int (*portWant)(isdn_channel* channel, Port* port, int length);
  int (*portRecv)(isdn_channel* channel, Port* port, vorn_u8* data, int length, int type);
  void (*portStop)(isdn_channel* channel, Port* port);
  void (*portGo)(isdn_channel* channel, Port* port);
  Port* (*portRing)(isdn_channel* channel, CallParms* parms);
  const char* (*portName)(isdn_channel* channel, Port* port);
  int (*portUp)(isdn_channel* channel, Port* port, UpInfo* info);
  int (*portDown)(isdn_channel* channel, Port* port, int cause, int net_cause);
  void (*portIdle)(isdn_channel* channel, Port* port);
};

/* What the port layer calls, under the global lock. */
struct Requests {
  int (*isdnXmit)(Port* port, isdn_channel* channel, vorn_u8* data, int length, int code);
  isdn_channel* (*isdnDial)(Port* port, CallParms* parms, vorn_u8* fax);
  int (*isdnListen)(int on);
  int (*isdnAccept)(Port* port, isdn_channel* channel);
  int (*isdnAnswer)(Port* port, isdn_channel* channel, int block_size, vorn_u8* fax, CallParms* parms);
  int (*isdnDrop)(Port* port, isdn_channel* channel, int code, int detach, int cause);
  void (*isdnCheck)(void);
  void (*isdnReset)(void);
  int (*isdnCaps)(void);
};

/* The ISDN layer's result codes for the port layer: why a call ended (portDown), why a dial failed
 * (CallParms.result) or an incoming call was refused, and the causes a port drops a call with.
 * Network causes become codes 0x80..0x8A through the cause map; a code with bit 0x80 set travels
 * unchanged. */
enum isdn_result_code {
  ISDN_CLEARED = 0x80,         /* normal clearing; a data connection cleared without a cause */
  ISDN_USER_BUSY = 0x81,       /* the called user is busy */
  ISDN_REJECTED = 0x82,        /* the call was rejected */
  ISDN_OUT_OF_ORDER = 0x83,    /* the destination is out of order */
  ISDN_NO_ANSWER = 0x84,       /* no user responding, no answer */
  ISDN_UNREACHABLE = 0x85,     /* unallocated or invalid number, no route, number changed */
  ISDN_NO_CIRCUIT = 0x86,      /* no circuit, network out of order, congestion */
  ISDN_NOT_AVAILABLE = 0x87,   /* service, bearer or facility not available or not implemented */
  ISDN_OTHER_USER = 0x88,      /* another user took the call */
  ISDN_HUNG_UP = 0x89,         /* normal, unspecified; a hang-up without cause (not while dialling) */
  ISDN_NETWORK_REFUSED = 0x8A, /* channel unacceptable, incoming calls barred, interworking */
  ISDN_NO_PORT = 0xC0,         /* no port takes the incoming call */
  ISDN_ALL_BUSY = 0xC1,        /* every port that could take the call is busy; no free channel to dial */
  ISDN_LOCAL_HANGUP = 0xC2,    /* the port hung up (ATH, ATZ, a DTR drop) */
  ISDN_DROPPED = 0xC3,         /* dropped at once: close, failed answer, time-out; a failed network ASSIGN */
  ISDN_UNEXPECTED = 0xC5,      /* a call event in a state that does not expect it */
  ISDN_NO_CAUSE = 0xC6,        /* no cause (while dialling), an unmapped cause, a full request ring */
};

/* The call state of a channel, each with its number; isdn_set_state is the one place that
 * changes it. */
#define ISDN_CHANNEL_STATES(STATE)                                                     \
  STATE(C_DOWN, 0)        /* not attached */                                           \
  STATE(C_INIT, 1)        /* the signalling entity is being assigned or removed */     \
  STATE(C_IDLE, 2)        /* assigned, no call */                                      \
  STATE(C_CALL_DIAL, 3)   /* a dial was sent */                                        \
  STATE(C_CALL_OFFER, 4)  /* an incoming call is offered to the ports */               \
  STATE(C_CALL_ACCEPT, 5) /* a port took the incoming call, alerting */                \
  STATE(C_CALL_ANSWER, 6) /* the port answered */                                      \
  STATE(C_CALL_UP, 7)     /* the call is connected, its data link not yet */           \
  STATE(C_CALL_DISC_X, 8) /* the call is being cleared */                              \
  STATE(C_DATA_CONN_X, 9) /* the data link is being connected */                       \
  STATE(C_DATA_WAIT, 10)  /* connected, the port is told when the protocol is known */ \
  STATE(C_DATA_XFER, 11)  /* data flows */                                             \
  STATE(C_DATA_DISC_X, 12) /* the data link is being disconnected */

enum isdn_channel_state {
#define ISDN_CHANNEL_STATE_ENUMERATOR(name, number) name = number,
  ISDN_CHANNEL_STATES(ISDN_CHANNEL_STATE_ENUMERATOR)
#undef ISDN_CHANNEL_STATE_ENUMERATOR
};

/* Kinds of ring messages. */
enum isdn_msg_kind {
  MSG_SIG_REQ = 1, MSG_SIG_RC = 2, MSG_SIG_IND = 3, MSG_NET_CTL_REQ = 4, MSG_NET_DATA_REQ = 5,
  MSG_NET_CTL_IND = 8, MSG_NET_DATA_IND = 9,
};

/* Header of every message of sQ, xQ and eQueue; the channel is its 1-based number in the
 * channel array (0: none), since ring payloads are only 4-byte aligned. */
struct isdn_msg {
  vorn_u32 channel;
  vorn_u8 tag;
  vorn_u8 kind;
  vorn_u8 code;
  vorn_u8 rc;
  vorn_u8 data[1];
};
#define ISDN_MSG_HEADER offsetof(isdn_msg, data)

#define ADAPTER_BUSY_EVENT 0x1
#define ADAPTER_BUSY_PUMP 0x2

#define EQUEUE_PER_CHANNEL 4096
#define XQ_SIZE 2560
#define SQ_SIZE 540

#define NET_ID_UNASSIGNED 0x20

struct isdn_adapter {
  vorn_u8 state;
  vorn_u8 type;
  vorn_u16 features;
  vorn_request_fn request;
  int channel_count;
  isdn_channel* first;
  isdn_channel* end;
  vorn_u32 busy;
  vorn_msg_queue eQueue;
};

struct isdn_channel {
  isdn_adapter* adapter;
  vorn_request_fn request;
  vorn_u16 features;
  char name[24];
  Port* port;
  vorn_u8 state;
  vorn_u8 net_up;
  vorn_u8 modem_up;
  UpInfo up_info;
  vorn_u8 tag;
  vorn_u8 detect_mode;
  vorn_u8 assigned_protocol;
  vorn_u8 protocol;
  vorn_u8 rate;
  vorn_u8 NetFC;
  vorn_entity sig;
  vorn_buffer_descr sig_x;
  vorn_entity net;
  vorn_buffer_descr net_x;
  vorn_buffer_descr net_r[4];
  vorn_msg_queue xQ;
  vorn_msg_queue sQ;
  vorn_u32 xmit_done;
  vorn_u32 net_busy;
  vorn_u32 sig_busy;
  vorn_u32 hup_hold;
  vorn_u32 disc_sent;
  vorn_u32 net_rc;
  vorn_u32 assign_sent;
  vorn_u32 sig_hup_rnr;
  vorn_u32 hup_seen;
  vorn_u32 sig_remove_sent;
  vorn_u32 net_connected;
  vorn_u32 dma_use;
  vorn_i32 dma_number;
  vorn_u32 dma_address;
  vorn_u8 last_net_req;
  CallParms parms;
  vorn_i32 detection; /* 0 none or by frames, 1 raw detection running, 2 detected up-info stored */
  isdn_detectors det;
  vorn_u8 cause_to_send;
  vorn_u8 net_cause;
};

struct isdn_machine {
  vorn_u8 state; /* 0 not attached, 1 attaching, 2 running */
  vorn_u8 listen_count;
  vorn_u16 features;
  vorn_u16 caps;
  Indications* ops;
  unsigned long total_size;
  void* base;
  void* handle;
  int adapter_count;
  isdn_adapter* adapters;
  isdn_adapter* adapters_end;
  int channel_count;
  isdn_channel* channels;
  isdn_channel* channels_end;
};

/* Refuses an indication for good: the adapter drops it. */
static inline void isdn_discard_indication(vorn_entity* e) {
  e->Ind = 0;
  e->RNR = RNR_DISCARD;
  e->RNum = 0;
}

extern isdn_machine Machine;
extern int vorn_wide_id_detected;
extern int vorn_tty_shutdown;

/* Binding and requests. */
Requests* isdnBind(Indications* indications, vorn_adapter_descriptor* descriptors, int count);
int isdnListen(int on);
int isdnEnq(isdn_channel* channel, int kind, int code, const void* data, int length);
int isdnSigEnq(isdn_channel* channel, int code, const void* data, int length);
int isdnNetCtlEnq(isdn_channel* channel, int code, const void* data, int length);
void isdnPutReq(isdn_channel* channel);
void isdnEvent(isdn_adapter* adapter);
void sigassign(isdn_channel* channel);
void isdnSigRc(isdn_channel* channel, isdn_msg* event);

/* Helpers for management, the AT layer and the module. */
int isdn_get_num_adapters(void);
/* A handle of a channel for management: its 1-based number. */
vorn_u32 isdn_channel_number_of(const isdn_channel* channel);
int isdn_get_adapter_channel_count(int n);
void print_adapter_status(void);
const char* isdnStateName(int state);
const char* sig_name(int code, int request);
const char* net_name(int code);
int vorn_get_extended_adapter_features(vorn_request_fn request);
void vorn_adapter_change(vorn_request_fn request, int arrived);
void do_adapter_shutdown(void);
void isdn_free_layer(void);
void vorn_process_profile_change_notification(const vorn_u8* data, int length, int* channels);
int vorn_get_dma_descriptor(isdn_channel* channel, vorn_u32* address);
void vorn_free_dma_descriptor(isdn_channel* channel, int number);

/* Call control and the data path (the Requests slots and the event loop's handlers). */
int isdnXmit(Port* port, isdn_channel* channel, vorn_u8* data, int length, int code);
isdn_channel* isdnDial(Port* port, CallParms* parms, vorn_u8* fax);
int isdnAccept(Port* port, isdn_channel* channel);
int isdnAnswer(Port* port, isdn_channel* channel, int block_size, vorn_u8* fax, CallParms* parms);
int isdnDrop(Port* port, isdn_channel* channel, int code, int detach, int cause);
void s_call_con(isdn_channel* channel, vorn_u8* data, int length);
void s_call_ind(isdn_channel* channel, vorn_u8* data, int length);
void s_hup_ind(isdn_channel* channel, vorn_u8* data, int length);
void s_ring_ind(isdn_channel* channel, vorn_u8* data, int length);
void s_info_ind(isdn_channel* channel, vorn_u8* data, int length);
void n_conn_ind(isdn_channel* channel, vorn_u8* data, int length);
void n_conn_ack(isdn_channel* channel, vorn_u8* data, int length);
void n_disc_ind(isdn_channel* channel, vorn_u8* data, int length);
void n_disc_ack(isdn_channel* channel, vorn_u8* data, int length);
void isdnNetDataInd(isdn_channel* channel, int code, vorn_u8* data, int length);
void link_down(isdn_channel* channel, int code);
void link_idle(isdn_channel* channel);
void disc_net(isdn_channel* channel, int code);
void shut_link(isdn_channel* channel, int code);

/* The trace switches of "Debug". */
extern vorn_u32 vorns_tty_debug_sig;
extern vorn_u32 vorns_tty_debug_net;
extern vorn_u32 vorns_tty_debug_net_data;

/* The incoming-call filter table, cleared at bind. */
#define N_CALL_FILTERS 200
struct vorn_call_filter_entry {
  char number[47];
  vorn_u8 protocol_index;
};
struct vorn_call_filter_table {
  vorn_u32 count;
  vorn_call_filter_entry entries[N_CALL_FILTERS];
};
extern vorn_call_filter_table vorn_tty_call_filter;
/* The driver-wide PIAFS mode set by +iE (0 none): offered calls are taken as its protocol. */
extern vorn_u32 global_mode;
const char* vorn_tty_isdn_get_protocol_name(int index);
/* The protocol a filter entry forces for this calling number, or -1. */
int get_fixed_protocol(const char* calling);
/* Entry i of the filter, or null when out of range or the table is empty. */
const vorn_call_filter_entry* vorn_tty_isdn_get_call_filter_entry(int i);
/* "number:protocol" or "number:NONE": characters used, or -1. */
int vorn_tty_isdn_set_call_filter_entry(const char* text);
#define VORN_ISDN_IGNORE_NUMBER_TYPE 0x20
