/* The virtual adapter record and the records the core keeps in it. */
#pragma once

#include "kova_fsm.h"
#include "kova_ipc.h"
#include "kova_os.h"
#include "vorn_q.h"
#include "vorn_xdi.h"

#define KOVA_MAX_ADAPTERS 64
#define KOVA_FIRST_ADAPTER_NR 101
#define KOVA_LAST_ADAPTER_NR 200
#define KOVA_ADAPTER_NAME_LENGTH 8
#define KOVA_CHANNELS 30
#define KOVA_FEATURES 0x0B9B
#define KOVA_CARD_TYPE 0x4C
#define KOVA_RELEASE "104-215"
#define KOVA_REQUEST_RING_SIZE 256
#define KOVA_ASSIGN_DATA_SIZE 270
#define KOVA_MEMBER_NAME_LENGTH 32
#define KOVA_MAX_MEMBERS 64
#define KOVA_ID_POOL_SIZE 255
#define KOVA_WIDE_GROUPS 255
#define KOVA_WIDE_GROUP_WORDS 63
#define KOVA_USER_CHANNELS 126
#define KOVA_TICKS_PER_SECOND 50

/* Pools of 8-bit ids. */
enum vorn_kova_id_pool {
  KOVA_POOL_CLIENT = 0,
  KOVA_POOL_CAPI = 1,
  KOVA_POOL_MANAGEMENT = 100,
};
#define KOVA_MANAGEMENT_ID 2

/* The timer element a machine embeds in its owner to receive ticks. */
struct vorn_kova_timer {
  vorn_q_link link;
  vorn_u8 visited;
};

struct vorn_kova_appl_callback_entry {
  vorn_q_link link;
  vorn_u32 installed;
  void (*function)(void* context);
  void* context;
};

struct vorn_kova_appl_timer_entry {
  vorn_q_link link;
  vorn_u32 installed;
  void (*function)(void* context);
  void* context;
  vorn_u32 reserved;
  vorn_u32 visited;
};

struct vorn_kova_exception {
  const char* file;
  const char* message;
  vorn_i32 line;
  const char* note;
  const void* originator;
};

struct vorn_kova_saved_exception {
  const char* kind;
  const char* last_state;
  const char* prev_state;
  const char* last_message;
  const char* prev_message;
  const void* ident;
  vorn_i32 line;
};

struct vorn_kova_request_queue {
  vorn_i32 count;
  vorn_i32 read;
  vorn_i32 write;
  vorn_entity* entries[KOVA_REQUEST_RING_SIZE];
};

struct vorn_kova_usr_entity;

struct vorn_kova_id_table {
  vorn_kova_usr_entity* pool[2][KOVA_ID_POOL_SIZE];
  vorn_u8 last[2];
  vorn_kova_usr_entity* management;
};

struct vorn_kova_wide_group {
  vorn_u32 bits[KOVA_WIDE_GROUP_WORDS];
  vorn_u32 count;
};

struct vorn_kova_wide_id_map {
  vorn_kova_wide_group group[KOVA_WIDE_GROUPS];
};

struct vorn_kova_member_name {
  vorn_u32 used;
  char name[KOVA_MEMBER_NAME_LENGTH + 1];
};

/* Which physical adapters a virtual adapter created through management accepts. */
struct vorn_kova_member_filter {
  vorn_u32 numbers[KOVA_MAX_MEMBERS]; /* 0 = free */
  vorn_kova_member_name names[KOVA_MAX_MEMBERS];
  vorn_u32 created_through_management;
};

/* Extended features taken from the first member. */
struct vorn_kova_xdi_features {
  vorn_u32 net_assign_rewrite; /* bit 0x02 */
  vorn_u32 dma_data;           /* bit 0x20 */
  vorn_u32 bit_04;
  vorn_u32 bit_10;
};

enum vorn_kova_shutdown_state {
  KOVA_SHUTDOWN_COMPLETE = -1,
  KOVA_SHUTDOWN_IDLE = 0,
  KOVA_SHUTDOWN_REQUESTED = 1,
  KOVA_SHUTDOWN_WAITING = 2,
};

struct vorn_kova_adapter {
  vorn_q_link link;
  vorn_u32 logical_number;
  vorn_u32 serial;
  vorn_i32 adapter_handle; /* slot index, -1 while unpublished */
  vorn_u32 FsmTrace;
  vorn_u32 VSwitchTrace;
  char name[KOVA_ADAPTER_NAME_LENGTH + 1];
  vorn_q_header xdi_adapters;
  vorn_os_soft_isr worker;
  vorn_os_spin_lock lock;
  vorn_u32 reschedule;
  vorn_q_header free_list;
  vorn_kova_request_queue ring;
  vorn_kova_id_table ids;
  vorn_kova_wide_id_map wide_ids;
  vorn_callback_fn capi_client_callback;
  vorn_q_header usr_entities;
  vorn_q_header cleanup;
  vorn_q_header appl_callbacks;
  vorn_q_header appl_timers;
  vorn_kova_fsm* listen;
  vorn_u32 listen_tick;
  vorn_i32 listen_countdown;
  vorn_q_header insertion;
  vorn_q_header ipc_send;
  vorn_q_header ipc_taken; /* the sends the dispatch took and has not delivered yet */
  vorn_q_header ipc_answer;
  vorn_q_header ipc_priority_answer;
  vorn_u32 priority_answer_allowed;
  vorn_q_header net_xdi_timers;
  vorn_q_header sig_xdi_timers;
  vorn_q_header sig_usr_timers;
  vorn_u32 sig_usr_tick_divider;
  vorn_kova_fsm_head* sync;
  vorn_kova_ipc* sync_slot;
  vorn_i32 graceful_shutdown;
  vorn_u16 AutoDumpToSec;
  vorn_i32 auto_dump_countdown;
  vorn_kova_xdi_features xdi_features;
  vorn_u32 features;
  vorn_u32 DisableWatchdog;
  vorn_u32 ORFeatures;
  vorn_kova_exception exception;
  vorn_kova_saved_exception saved_exception;
  vorn_kova_fsm_exception listen_exception;
  vorn_kova_member_filter filter;
  vorn_u8 profile_notification_pending;
  vorn_u8 layer1_requested; /* 7 on, 6 off, as a client asked; the watchdogs carry it out */
  /* The Listen machine's own. */
  vorn_u32 listen_clients;  /* clients that listen */
  vorn_u32 listen_ticks;    /* ticks of the shutdown delay so far (listen_tick: it runs) */
  vorn_kova_ipc* listen_current; /* the message Listen is handling */
  vorn_kova_ipc listen_ipc; /* its SIG_XDI_GRACEFUL_SHUTDOWN to one listener */
  vorn_u32 CombiInd;
  vorn_u32 DisableBusMaster;
  vorn_u8 user_channel_in_use[KOVA_USER_CHANNELS + 1];
  vorn_u8 last_user_channel;
  vorn_u32 CallRedirected;
  vorn_u32 CallLost;
  vorn_u32 AdapterInserted;
  vorn_u32 AdapterRejected;
  vorn_u32 AdapterRemoved;
  vorn_u8 Emulation;
  vorn_q_header ect_applications; /* the running transfer applications */
  vorn_q_header rdr_applications; /* the running call redirectors */
  /* Configuration through management. */
  vorn_u32 cfg_adapter_nr;
  char cfg_adapter_name[KOVA_MEMBER_NAME_LENGTH + 1];
  vorn_u8 IgnoreSetupAck;
  vorn_u8 IgnoreCallProceeding;
  vorn_u8 IgnoreProgress;
  vorn_u32 Strategy;
};

vorn_kova_adapter* vorn_kova_create_adapter(vorn_u32 number, vorn_u32 serial, const char* name);
void vorn_kova_destroy_adapter(vorn_kova_adapter* adapter);
void vorn_kova_internal_destroy_adapter(vorn_kova_adapter* adapter, int grace);
void vorn_kova_user_request(vorn_kova_adapter* adapter, vorn_entity* e);
void vorn_kova_process_synchronous_request(vorn_kova_adapter* adapter, vorn_entity* e);
int vorn_kova_queue_entity(vorn_kova_request_queue* ring, vorn_entity* e);
vorn_entity* vorn_kova_get_entity(vorn_kova_request_queue* ring);
void dummy_xdi_request(vorn_entity* e);

/* The worker pass and its steps. */
void vorn_kova_adapter_dpc(vorn_os_soft_isr* record, void* adapter);
void vorn_kova_dpc_process_user_request(vorn_kova_adapter* adapter);
void vorn_kova_dpc_process_free_mem(vorn_kova_adapter* adapter);
/* Hands a record whose first member is its link to the free list of the pass. */
void vorn_kova_defer_free(vorn_kova_adapter* adapter, vorn_q_link* record);

/* The adapter lock. */
void vorn_kova_lock(vorn_kova_adapter* adapter, const char* site);
void vorn_kova_unlock(vorn_kova_adapter* adapter, const char* site);
