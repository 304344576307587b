/* The fax modem of a port: the +F commands, class 1 (the application runs T.30 and the port
 * switches the card's modulations) and class 2 (the card runs T.30 and the port converts page
 * data between T.4 scan lines and the card's structured fax file format). */
#pragma once

#include "queue.h"
#include "sys.h"

struct Port;

/* The class-2 parameters in their order. */
enum fax2_param { FX_VR, FX_BR, FX_WD, FX_LN, FX_DF, FX_EC, FX_BF, FX_ST, FX_PARAMS };

#define FAX_T30_SIZE 36
#define FAX_ID_MAX 20
#define FAX_TEMPLATE_MAX 126
#define FAX_HEADER_LINE_MAX 100

/* Class-2 phases. */
enum fax2_phase { F2_IDLE, F2_A, F2_B, F2_C, F2_D, F2_E };
/* Post-page codes (+FET). */
enum fax2_post_page { F2_MPS, F2_EOM, F2_EOP };

/* Class-2 settings of a port (in its AT settings, zeroed by atSetup). */
struct Fax2Context {
  vorn_u8 phase;
  vorn_u8 hangup;
  vorn_u8 bor;
  vorn_u8 lpl;
  vorn_u8 polled;
  vorn_u8 sub_reported;
  char local_id[FAX_ID_MAX + 1];
  vorn_u8 caps[FX_PARAMS];
  vorn_u8 dis[FX_PARAMS];
  vorn_u8 neg[FX_PARAMS];
  char header[FAX_TEMPLATE_MAX + 1];
  vorn_u16 year;
  vorn_u8 month, day, hour, minute, second;
  vorn_u8 t30[FAX_T30_SIZE];
};

struct FaxContext {
  vorn_u8 level;  /* 0 no fax, 1 fax, 2 fax with the high-speed modulations */
  vorn_u8 class1; /* a class-1 call is up */
  Fax2Context c2;
};

/* Class-1 run-time values, in the port's framing work area while a class-1 call is up. */
struct Fax1Work {
  sys_timer timer;
  vorn_u8 timer_kind;
  vorn_u8 phase;
  vorn_u8 dle;
  vorn_u32 rx_end_ms; /* end of the last reception, 0 none */
  vorn_u32 rx_count;
  vorn_u16 rx_mod;
  vorn_u16 tx_length;
  vorn_u16 rx_silence;
  vorn_u16 tx_silence;
  vorn_u16 cfg_delay;
  vorn_u16 cfg_mod;
  vorn_msg_queue frames;
  vorn_u8 frame_store[512];
  vorn_u8 tx_frame[512];
};

#define FAX2_LINE_MAX 4096
/* Class-2 run-time values, in the port's framing work area while a class-2 call is up. */
struct Fax2Work {
  /* transmit: the scan line being cut from the application's bits */
  vorn_u32 bits;  /* bits of the line held in `line` */
  vorn_u32 zeros; /* zero bits at its end */
  vorn_u8 dle;
  vorn_u8 cut; /* the line ran past the buffer */
  /* receive: the structured fax file parser */
  vorn_u32 sff_state;
  vorn_u32 fill;      /* bytes of a partial record held in `line` */
  vorn_u32 want;      /* bytes of the scan line being gathered */
  vorn_u32 head_want; /* bytes of the header being gathered */
  vorn_u32 skip;      /* bytes still to pass over */
  vorn_u8 head_kind;
  vorn_u8 page_begun; /* the page's leading EOL went to the application */
  vorn_u32 lines, empty_lines, writes, largest_write, longest_line, pages;
  int pending_rsp;
  char remote_id[FAX_ID_MAX + 1];
  vorn_u8 remote[FX_PARAMS];
  vorn_u8 post_page;
  vorn_u8 quality;
  vorn_u8 rate_index;
  vorn_u8 line[FAX2_LINE_MAX];
};

/* Driver options of fax (global_options). */
#define FAX_FORCE_ECM 0x01
#define FAX_FORCE_V34 0x02
#define FAX_FORCE_SEP_SUB_PWD 0x04
#define VORN_FAX_ALLOW_V34_CODES 0x08
#define VORN_FAX_ALLOW_HIRES 0x10

/* Front end (fax_front.cpp). */
int faxPlusF(Port* port, const char** cursor);
void faxInit(Port* port);
/* Ends what a class runs for its call (before the settings or the port go). */
void faxStop(Port* port);
vorn_u8* faxConnect(Port* port);
int faxUp(Port* port);
int faxDelay(Port* port, const vorn_u8* response, int length, int* delay);
int faxHangup(Port* port);
int faxWrite(Port* port, const vorn_u8** cursor, int length, vorn_u8* buffer, int capacity, int* code);
void faxTxEmpty(Port* port);
int faxRecv(Port* port, const vorn_u8** cursor, int length, vorn_u8* buffer, int capacity, int code);
/* The room in the receive queue `length` bytes from the card may take once converted. */
int faxRxRoom(Port* port, int length);
void faxRsp(Port* port, const char* text);
extern char SupportedClasses[8];

/* Class 1 (fax1.cpp). */
void fax1Stop(Port* port);
int fax1CmdTS(Port* port, int form, int value, const char** cursor);
int fax1CmdRS(Port* port, int form, int value, const char** cursor);
int fax1CmdTH(Port* port, int form, int value, const char** cursor);
int fax1CmdRH(Port* port, int form, int value, const char** cursor);
int fax1CmdTM(Port* port, int form, int value, const char** cursor);
int fax1CmdRM(Port* port, int form, int value, const char** cursor);
void fax1Up(Port* port);
int fax1Hangup(Port* port);
int fax1Write(Port* port, const vorn_u8* data, int length, vorn_u8* buffer, int capacity);
int fax1Recv(Port* port, const vorn_u8* data, int length, int code);
/* The tty form of a received block: 0x10 doubled, DLE ETX and the result text; 0 when it does
 * not fit into `room` (nothing is written then). */
int fax1AddEscape(const vorn_u8* data, int length, vorn_u8* out, int room, int result, int verbose);

/* Class 2 commands and T.30 (fax2_cmd.cpp, fax2_t30.cpp). */
void fax2Init(Port* port);
void fax2SetClass(Port* port);
vorn_u8* fax2Connect(Port* port);
int fax2Up(Port* port);
int fax2Delay(Port* port, const vorn_u8* response, int length, int* delay);
int fax2Hangup(Port* port);
void fax2TxEmpty(Port* port);
int fax2CmdDCC(Port* port, int form, int value, const char** cursor);
int fax2CmdDIS(Port* port, int form, int value, const char** cursor);
int fax2CmdLID(Port* port, int form, int value, const char** cursor);
int fax2CmdLPL(Port* port, int form, int value, const char** cursor);
int fax2CmdBOR(Port* port, int form, int value, const char** cursor);
int fax2CmdCR(Port* port, int form, int value, const char** cursor);
int fax2CmdDT(Port* port, int form, int value, const char** cursor);
int fax2CmdDR(Port* port, int form, int value, const char** cursor);
int fax2CmdET(Port* port, int form, int value, const char** cursor);
int fax2CmdK(Port* port, int form, int value, const char** cursor);
int fax2CmdTD(Port* port, int form, int value, const char** cursor);
int fax2CmdPH(Port* port, int form, int value, const char** cursor);
int fax2CmdMFR(Port* port, int form, int value, const char** cursor);
int fax2CmdMDL(Port* port, int form, int value, const char** cursor);
int fax2CmdREV(Port* port, int form, int value, const char** cursor);
void T30InfoSet(Port* port, vorn_u8* record);
int fax2ParamStrToBuf(Port* port, const char* text, vorn_u8* params);
int fax2ParamBufToStr(Port* port, const vorn_u8* params, char* out, int size);
void fax2Terminate(Port* port);
void fax2Drop(Port* port, int cause);
int fax2RcvNDISC(Port* port, const vorn_u8* data, int length);
int fax2DirectionIn(Port* port);
void fax2InRcvEDATA(Port* port, const vorn_u8* data, int length);
void fax2OutRcvEDATA(Port* port, const vorn_u8* data, int length, int connect_ack);
const char* fax_phase_name(int phase, char* scratch, int size);
/* Phase C begins: CONNECT, XON, the application's data are page data. */
void fax2StartPage(Port* port);
Fax2Work* fax2Work(Port* port);

/* Class 2 page data and the page header line (fax2_page.cpp, fax2_header.cpp). */
int fax2Write(Port* port, const vorn_u8* data, int length, vorn_u8* buffer, int capacity);
int fax2Recv(Port* port, const vorn_u8* data, int length, int code);
void fax2RxEnqueue(Port* port, const vorn_u8* data, int length, int convert);
/* The room `length` bytes from the card may need at the application: received page data grow. */
int fax2RxRoom(Port* port, int length);
/* Ring bytes a page-data write of `length` bytes may need beyond length + 256: its records can
 * outgrow it (the port's room test adds them). */
int fax2Growth(Port* port, int length);
int InitDocuheader(vorn_u8* header);
int InitPageheader(Port* port, const vorn_u8* params, vorn_u8* header);
int InitPageheaderEnd(vorn_u8* header);
void fax2PageEnd(Port* port);
int fax2CreateHeaderLine(Port* port, char* line, int size);
/* Prints one part of a template (up to an apostrophe) into out (null: measure only), at most
 * room characters; returns the characters printed; *page_number is set when it holds %P. */
int print_page_header(Port* port, char* out, const char* part, int room, int* page_number, int* width);
const char* get_stripped_fax_id(const char* id, int* length);
