/* The card request interface: entity block, buffer descriptors, driver-directory entries,
 * synchronous and directory requests and the code enumerations. Fields keep the order of the
 * 32-bit interface; records holding pointers have native pointer width. */
#pragma once

#include "vorn_types.h"

struct vorn_entity;
typedef void (*vorn_request_fn)(vorn_entity* e);
typedef void (*vorn_callback_fn)(vorn_entity* e);

struct vorn_buffer_descr {
  vorn_u16 length; /* transmit: bytes in the piece; receive: room in, bytes written out */
  vorn_u16 reserved;
  vorn_u8* data;
};

struct vorn_entity {
  vorn_u8 Req;
  vorn_u8 Rc;
  vorn_u8 Ind;
  vorn_u8 ReqCh;
  vorn_u8 RcCh;
  vorn_u8 IndCh;
  vorn_u8 Id;
  vorn_u8 reserved0;
  vorn_u8 XNum;
  vorn_u8 RNum;
  vorn_u16 reserved1;
  vorn_buffer_descr* X;
  vorn_buffer_descr* R;
  vorn_u16 RLength;
  vorn_u16 reserved2;
  vorn_u8* RBuffer; /* u16 length, then the data; valid only during the callback */
  vorn_u8 RNR;
  vorn_u8 complete;
  vorn_u16 reserved3;
  vorn_callback_fn callback;
  vorn_u32 reserved4;
  /* Wide-id extension. A card sets wide_id_high when it takes a request. */
  vorn_u8 wide_id_high;
  vorn_u8 wide_id_low;
  vorn_u16 reserved5;
  vorn_u8 wide_req_ch_high;
  vorn_u8 wide_req_ch_low;
  vorn_u16 wide_rc_ch;
  vorn_u16 wide_ind_ch;
  vorn_u16 reserved6;
};

struct vorn_adapter_descriptor {
  vorn_u8 type;
  vorn_u8 channels;
  vorn_u16 features;
  vorn_request_fn request;
};

/* The driver directory holds this many descriptors. */
#define VORN_DIDD_ENTRIES 140

/* Reads the driver directory: up to `size` bytes of descriptors into `buffer`. */
extern "C" void VORN_DIDD_Read(void* buffer, int size);

enum vorn_adapter_type {
  IDI_ADAPTER_FIRST = 0x01,
  IDI_ADAPTER_LAST = 0x3F,
  IDI_KADAPTER = 0x41,
  IDI_DRIVER_MANAGEMENT = 0x80,
  IDI_DADAPTER = 0xFD,
  IDI_DIMAINT = 0xFF,
};

enum vorn_entity_type {
  DSIG_ID = 0x00,
  NL_ID = 0x20,
  BLLC_ID = 0x60,
  TASK_ID = 0x80,
  TIMER_ID = 0xA0,
  TEL_ID = 0xC0,
  MAN_ID = 0xE0,
  GL_ERR_ID = 0x1F,
  WIDE_ID = 0xFF, /* the 16-bit id stands in wide_id_high, wide_id_low */
};

enum vorn_rc {
  UNKNOWN_COMMAND = 1,
  WRONG_COMMAND = 2,
  WRONG_ID = 3,
  WRONG_CH = 4,
  UNKNOWN_IE = 5,
  WRONG_IE = 6,
  OUT_OF_RESOURCES = 7,
  N_FLOW_CONTROL = 0x10,
  ASSIGN_RC = 0xE0,
  ASSIGN_OK = 0xEF,
  OK_FC = 0xFC,
  READY_INT = 0xFD,
  TIMER_INT = 0xFE,
  OK = 0xFF,
};

/* Requests common to every entity type. */
enum vorn_common_code {
  ASSIGN = 1,
  UREMOVE = 0xFE,
  REMOVE = 0xFF,
};

enum vorn_sig_code {
  CALL_REQ = 1, CALL_CON = 1,
  LISTEN_REQ = 2, CALL_IND = 2,
  HANGUP = 3,
  SUSPEND = 4,
  RESUME = 5,
  SUSPEND_REJ = 6,
  USER_DATA = 8,
  CONGESTION = 9,
  INDICATE_REQ = 10, INDICATE_IND = 10,
  CALL_RES = 11,
  CALL_ALERT = 12,
  INFO_REQ = 13, INFO_IND = 13,
  REJECT = 14,
  RESOURCES = 15,
  TEL_CTRL = 16,
  STATUS_REQ = 17,
  FAC_REG_REQ = 18,
  FAC_REG_ACK = 19,
  FAC_REG_REJ = 20,
  CALL_COMPLETE = 21,
  FACILITY_REQ = 25,
  FACILITY_IND = 26,
  SIG_CTRL = 29,
  DSP_CTRL = 30,
  LAW_REQ = 31,
  S_SERVICE = 41,
  S_SERVICE_REJ = 42,
  S_SUPPORTED = 43,
  STATUS_ENQ = 44,
  SSEXT_REQ = 48,
  SSEXT_IND = 49,
  VSWITCH_REQ = 65,
  VSWITCH_IND = 66,
  MWI_POLL = 67,
  CALL_PEND_NOTIFY = 68,
};

/* Network codes: the code proper is the low four bits, bits 0x10..0x70 are flags. */
enum vorn_net_code {
  N_MDATA = 1,
  N_CONNECT = 2,
  N_CONNECT_ACK = 3,
  N_DISC = 4,
  N_DISC_ACK = 5,
  N_RESET = 6,
  N_RESET_ACK = 7,
  N_DATA = 8,
  N_EDATA = 9,
  N_UDATA = 10,
  N_BDATA = 11,
  N_DATA_ACK = 12,
  N_EDATA_ACK = 13,
  N_XON = 15, N_CDATA = 15,
  N_REMOVE = 0xFF,
  N_CODE_MASK = 0x8F,
};

enum vorn_man_code {
  MAN_READ = 2,
  MAN_WRITE = 3,
  MAN_EXECUTE = 4,
  MAN_EVENT_ON = 5,
  MAN_EVENT_OFF = 6,
  MAN_LOCK = 7,
  MAN_UNLOCK = 8,
  MAN_INFO_IND = 2,
  MAN_EVENT_IND = 3,
  MAN_TRACE_IND = 4,
};

enum vorn_ie_code {
  SERVICE_INDICATOR = 0x01, /* in codeset 6 */
  CAI = 0x10,
  LLI = 0x19,
  REDIRECT_NET = 0x23,
  KEY = 0x2C,
  UID = 0x2D,
  OAD = 0x6C,
  LLC = 0x7C,
  ESC = 0x7F,
  SHIFT_CODESET6 = 0x96,
};

/* Answer in `complete`. */
enum vorn_complete {
  COMPLETE_PHASE1_PARTIAL = 0,
  COMPLETE_PHASE1_WHOLE = 1,
  COMPLETE_PHASE2 = 2,
  COMPLETE_RC = 0xFF,
};

/* Answer in `RNR`. */
enum vorn_rnr {
  RNR_TAKEN = 0,
  RNR_NOT_READY = 1,
  RNR_DISCARD = 2,
};

/* The most a server of this suite puts into the look-ahead buffer of an indication. */
#define VORN_LOOKAHEAD_MAX 270

enum vorn_sync_code {
  IDI_SYNC_REQ_GET_NAME = 1,
  IDI_SYNC_REQ_GET_SERIAL = 2,
  IDI_SYNC_REQ_GET_FEATURES = 5,
  IDI_SYNC_REQ_GET_CARDTYPE = 12,
  IDI_SYNC_REQ_GET_EXTENDED_FEATURES = 0x92,
  IDI_SYNC_REQ_GET_SDRAM_BAR = 0x93,
  IDI_SYNC_REQ_GET_CAPI_PARAMETERS = 0x94,
  IDI_SYNC_REQ_GET_LOGICAL_ADAPTER_NR = 0x95,
  IDI_SYNC_REQ_DMA_DESCRIPTOR_OP = 0x97,

  DIDD_REGISTER_NOTIFY = 1,
  DIDD_DEREGISTER_NOTIFY = 2,
  DIDD_ADD_ADAPTER = 3,
  DIDD_REMOVE_ADAPTER = 4,
  DIDD_GET_CFG_INTERFACE = 16,
};

/* The room a synchronous name answer has: the entity-sized head from its third byte. */
#define VORN_SYNC_NAME_LENGTH (sizeof(vorn_entity) - 2)

enum vorn_dma_op {
  IDI_SYNC_DMA_ALLOCATE = 1,
  IDI_SYNC_DMA_FREE = 2,
};

/* A synchronous adapter request: Req 0, the code in Rc, answered in place. */
union vorn_sync_req {
  vorn_entity head;
  struct { vorn_u8 Req, Rc; } hdr;
  struct { vorn_u8 Req, Rc; char name[VORN_SYNC_NAME_LENGTH]; } GetName;
  struct { vorn_u8 Req, Rc; vorn_u16 pad; vorn_u32 serial; } GetSerial;
  struct { vorn_u8 Req, Rc; vorn_u16 features; } GetFeatures;
  struct { vorn_u8 Req, Rc; vorn_u16 pad; vorn_u32 cardtype; } GetCardType;
  struct { vorn_u8 Req, Rc; vorn_u16 pad; vorn_u32 buffer_length; vorn_u8* buffer; } GetExtendedFeatures;
  struct { vorn_u8 Req, Rc; vorn_u16 pad; vorn_u32 bar; } GetSdramBar;
  struct { vorn_u8 Req, Rc; vorn_u16 pad; vorn_u32 length; vorn_u8 options[sizeof(vorn_entity) - 8]; } GetCapiParameters;
  struct { vorn_u8 Req, Rc; vorn_u16 pad; vorn_u32 logical_adapter_number, controller, total_controllers; } GetLogicalAdapterNr;
  struct { vorn_u8 Req, Rc; vorn_u16 pad; vorn_u32 operation; vorn_i32 descriptor_number; vorn_u32 reserved; vorn_u32 descriptor_address; } DmaDescriptorOp;
};

static_assert(offsetof(vorn_sync_req, GetSerial.serial) == 4 && offsetof(vorn_sync_req, GetFeatures.features) == 2 &&
              offsetof(vorn_sync_req, GetExtendedFeatures.buffer) == 8 &&
              offsetof(vorn_sync_req, GetLogicalAdapterNr.total_controllers) == 12 &&
              offsetof(vorn_sync_req, DmaDescriptorOp.descriptor_address) == 16,
              "synchronous answers sit where clients look for them");

/* GET_EXTENDED_FEATURES: the answer when length or area is missing, and the bits of byte 0. */
#define VORN_EXTENDED_FEATURES_INVALID 0x80000001u
#define VORN_EXTENDED_FEATURE_VALID 0x01
#define VORN_EXTENDED_FEATURE_WIDE_ID 0x80

/* The core driver's configuration interface handed out by DIDD_GET_CFG_INTERFACE.
 * read(interface, kind, instance, adapter name, name length, path, type, ...) reads a value;
 * the variable part is the length in/out (unsigned long*) and the destination. 0 is success. */
struct vorn_cfg_interface;
typedef int (*vorn_cfg_read_fn)(vorn_cfg_interface* cfg, int kind, int instance, const char* name,
                                int name_length, const char* path, int type, ...);
struct vorn_cfg_interface {
  void* reserved[4];
  void (*release)(vorn_cfg_interface* cfg);
  vorn_cfg_read_fn read;
};

typedef int (*vorn_didd_notify_fn)(void* context, vorn_adapter_descriptor* descriptor, int removal);

/* A directory request: an entity-sized head (Req 0, code in Rc) and its parameters behind it. */
struct vorn_didd_req {
  vorn_entity head;
  union {
    struct { void* handle; vorn_didd_notify_fn callback; void* context; } notify;
    struct { vorn_adapter_descriptor* descriptor; } add_adapter;
    struct { vorn_request_fn request; } remove_adapter;
    struct { vorn_cfg_interface* cfg; } get_cfg;
  } info;
};

/* Sends DIDD_ADD_ADAPTER (add non-zero) or DIDD_REMOVE_ADAPTER to the directory adapter `DAdapter`;
 * 0 when the directory answered OK, -1 when it refused or there is no directory adapter. */
int vorn_os_add_adapter_descriptor(vorn_adapter_descriptor* descriptor, int add);

/* The directory adapter the module found at its load. */
extern vorn_adapter_descriptor DAdapter;

/* Ids and channels as servers report them: the 16-bit forms when Id is WIDE_ID. */
static inline vorn_u16 vorn_entity_id(const vorn_entity* e) {
  return e->Id == WIDE_ID ? (vorn_u16)((e->wide_id_high << 8) | e->wide_id_low) : e->Id;
}
static inline vorn_u16 vorn_entity_req_ch(const vorn_entity* e) {
  return e->Id == WIDE_ID ? (vorn_u16)((e->wide_req_ch_high << 8) | e->wide_req_ch_low) : e->ReqCh;
}

/* Gathers the entity's transmit pieces (those with a length and data) into `destination`.
 * Returns the total, or -1 when they would not fit into `room` bytes (then nothing is written). */
int vorn_copy_xdescr(vorn_u8* destination, int room, const vorn_entity* e);
/* Scatters an indication over the entity's receive buffers in order; RNum becomes the number of
 * buffers walked. A buffer of length 0 is skipped; one without data only gets its length set. */
void vorn_copy_ind_to_user(vorn_entity* e, const vorn_u8* data, int length);
