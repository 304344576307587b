/* The AT context of a port: the settings record whose first 256 bytes are a factory profile
 * image, the line scanner, the result-code queue and the interpreter. */
#pragma once

#include "fax.h"
#include "isdn.h"
#include "queue.h"
#include "sys.h"

struct Port;

/* Positions in the profile image. */
constexpr int P_NUMBER = 0;
constexpr int P_MODE = 1;
constexpr int P_PROTOCOL = 2;
constexpr int P_SERVICE = 3;
constexpr int P_ADD_INFO = 4;
constexpr int P_CALLED_TYPE = 5;
constexpr int P_CALLING_TYPE = 6;
constexpr int P_RATE = 7;
constexpr int P_ONLINE = 8;
constexpr int P_ECHO = 9;
constexpr int P_QUIET = 10;
constexpr int P_VERBOSE = 11;
constexpr int P_XSET = 12;
constexpr int P_AMP_D = 13;
constexpr int P_AMP_K = 14;
constexpr int P_AMP_Q = 15;
constexpr int P_BSL_V = 16;
constexpr int P_RSP_DELAY = 20;
constexpr int P_FRAMING = 21;
constexpr int P_DETECT = 22;
constexpr int P_S0 = 23;
constexpr int P_S1 = 24;
constexpr int P_S2 = 25;
constexpr int P_OPTIONS = 28;
constexpr int P_S27 = 80;
constexpr int P_S51 = 81;
constexpr int P_CALLING_3A = 82;
constexpr int P_S253 = 83;
constexpr int P_S254 = 84;
constexpr int P_CID = 85;
constexpr int P_IJ = 87;
constexpr int P_BC = 88;
constexpr int P_LLC = 152;
constexpr int P_CALLING_SUB = 216;
constexpr int P_ADAPTER_OUT = 240;
constexpr int P_ADAPTER_IN = 244;
constexpr int P_CHANNEL_OUT = 248;
constexpr int P_CHANNEL_IN = 252;

/* Offsets in the modem option block. */
constexpr int O_ERROR_CONTROL = 1;
constexpr int O_MF_ACTIVE = 2;
constexpr int O_GUARD = 3;
constexpr int O_S27_FLAGS = 4;
constexpr int O_S51_FLAGS = 5;
constexpr int O_S7 = 6;
constexpr int O_S10 = 7;
constexpr int O_PCT_E = 8;
constexpr int O_B = 9;
constexpr int O_DOLLAR_F = 10;
constexpr int O_S140 = 11;
constexpr int O_S141 = 12;
constexpr int O_S172 = 38;
constexpr int O_MF_FLAGS = 46;
constexpr int O_MF_DATA_BITS = 47;
constexpr int O_MF_STOP_BITS = 48;
constexpr int O_MF_PARITY = 49;

#define AT_LINE_MAX 64
#define AT_NUMBER_MAX 47
#define AT_PROFILES 22
#define AT_RSP_QUEUE_SIZE 256

struct AtSettings {
  vorn_u8 p[256]; /* the profile image */
  vorn_u8 sreg;   /* the selected S-register */
  vorn_u8 iT;
  vorn_u8 iG;
  vorn_u16 iL;
  vorn_u16 iW, iX, iY, iZ;
  vorn_u16 idle;
  vorn_i32 speed;
  vorn_u8 online_copy;
  vorn_u8 call_protocol;
  char iA[AT_NUMBER_MAX];
  char iO[AT_NUMBER_MAX];
  char last_dial[AT_NUMBER_MAX];
  char last_ring[AT_NUMBER_MAX];
  char last_name[AT_NUMBER_MAX];
  char cmd_line[AT_LINE_MAX];
  char raw[AT_LINE_MAX];
  vorn_u8 raw_length;
  vorn_u8 scan_state;
  FaxContext fax;
};

/* The AT state of a port: where its call is. Every state with its number and its name; atSetState
 * is the one place that changes a port's state. */
#define AT_STATES(STATE)                                                      \
  STATE(AT_IDLE, 0, "IDLE")         /* the tty is closed */                   \
  STATE(AT_COMMAND, 1, "COMMAND")   /* open, no call: commands run */         \
  STATE(AT_DIALING, 2, "DIALING")   /* a dial was handed to the ISDN layer */ \
  STATE(AT_OFFERED, 3, "OFFERED")   /* an incoming call rings */              \
  STATE(AT_ANSWERED, 4, "ANSWERED") /* the call was answered */               \
  STATE(AT_CONNECTED, 5, "CONNECTED") /* the call is up, commands run */      \
  STATE(AT_DATA, 6, "DATA")         /* the call is up, writes are its data */ \
  STATE(AT_ESCAPE, 7, "ESCAPE")     /* escaped from DATA to commands */

enum at_state {
#define AT_STATE_ENUMERATOR(name, number, text) name = number,
  AT_STATES(AT_STATE_ENUMERATOR)
#undef AT_STATE_ENUMERATOR
};

/* Result codes (the numeric form of each) and the interpreter's "answered later". */
enum at_result {
  AT_OK = 0, AT_CONNECT = 1, AT_RING = 2, AT_NO_CARRIER = 3, AT_ERROR = 4, AT_CONNECT_5 = 5, AT_NO_DIALTONE = 6,
  AT_BUSY = 7, AT_NO_ANSWER = 8, AT_CONNECT_9 = 9, AT_LATER = -1
};

struct AtContext {
  vorn_u8 state;
  vorn_u8 direction;
  vorn_u8 mode;
  vorn_u8 fax_class;
  isdn_channel* call;
  AtSettings s;
  vorn_msg_queue rsp_q;
  vorn_u8 rsp_buffer[AT_RSP_QUEUE_SIZE];
  sys_timer rsp_timer;
  sys_timer esc_timer;
  sys_timer ring_timer;
  sys_dpc auto_answer;
  char scratch[128];
  int esc_count;
  unsigned long last_write;
  CallParms parms;
  int call_data_valid;
  UpInfo conn_info;
  char cid_text[64];
};

void atInit(Port* port, int load, const char* number, int profile);
void atFinit(Port* port, int hang_up);
void atSetup(Port* port, int profile);
void atReset(Port* port, const char* argument);
void atWrite(Port* port, const vorn_u8* data, int length);
/* The line scanner's results. */
enum scan_result { SCAN_ERROR = 0, SCAN_MORE = 1, SCAN_REPEAT = 2, SCAN_EXECUTE = 3 };
/* Scans until a line is complete (stored as the command line: blanks and control bytes dropped and
 * letters lowered outside quotes) or the data ends; *used tells how many bytes were taken. `name`
 * is the port's, for traces. */
int atScan(AtSettings* settings, const char* name, const vorn_u8* data, int length, int* used);
int atGetProfile(int protocol);
int atNewMode(Port* port, AtSettings* settings);
int atCmd(Port* port);
int atNumArg(const char** cursor);
/* A number of 0..max into a byte: AT_OK, or AT_ERROR when it is missing or too large. */
int atNumSet(const char** cursor, vorn_u8* destination, int max);
void atRsp(Port* port, int code);
void atRspStr(Port* port, const char* text);
void atRspQueue(Port* port, const vorn_u8* data, int length);
void atRspSend(Port* port, const vorn_u8* data, int length);
void atRspPop(Port* port);
void atRspFlush(Port* port);
void atRspPurge(Port* port);
void atProfile(AtSettings* settings, int n);
/* The state's name; "OTHER" for a number that is none. */
const char* atState(int state);
void atSetState(Port* port, at_state state);
/* The factory profile images. */
const vorn_u8* atFactoryProfile(int n);

/* Call handling as far as this build offers it. */
int atEscape(Port* port, const vorn_u8* data, int length);
void atDtrOff(Port* port);
void atDrop(Port* port, int cause);
void atShut(Port* port, int cause);
int atHangup(Port* port, const char** cursor);
int atDial(Port* port, const char** cursor);
/* The values a call runs with, from the settings it is dialled or offered with: its protocol (0:
 * the settings'), going online at connect, and the port's pacing (+iY), read notification (+iW,
 * +iX) and largest transmit frame (+iZ; by default 2048, 256 for V.120) as its mode uses them. */
void atAdjustCall(Port* port, const AtSettings* settings, int protocol, int online);
int atAnswer(Port* port);
int atOnline(Port* port, const char** cursor);
int atPlus(Port* port, const char** cursor);
/* The +i options (the cursor after "+i"). */
int atPlusI(Port* port, AtSettings* settings, const char** cursor);
/* +iQ and +iK (the cursor after the letter): adapter and channel bindings. */
int atPlusIQ(Port* port, AtSettings* settings, const char** cursor);
int atPlusIK(Port* port, AtSettings* settings, const char** cursor);
/* +iSB and +iSL (`which` 'b' or 'l', the cursor after it) and +iU: bearer capability and low
 * layer compatibility as hexadecimal text. */
int atPlusIOctets(AtSettings* settings, char which, const char** cursor);
int atPlusIU(AtSettings* settings, const char** cursor);
/* +MS, the modulation selection: query, test and set (the cursor after "="). */
int atPlusMSQuery(Port* port, AtSettings* settings);
int atPlusMSTest(Port* port, AtSettings* settings);
int atPlusMSSet(Port* port, AtSettings* settings, const char** cursor);
void atUnTimeout(Port* port);
/* One step of the RING cadence (RI on with RING, then off). */
void atRing(Port* port);
/* The CONNECT message of a call that came up, with the card's up-info or null. */
void atRspConn(Port* port, const UpInfo* info);
/* The caller identification form of #CID `mode` around `text` (RING or CONNECT), bounded by size. */
int atPrintCID(Port* port, char* buffer, int is_ring, int mode, const char* text, int size);
/* Address octets as text: letters and digits as they are, others as \xNN; stops when out of room. */
int write_ascii_address(char* buffer, int room, const vorn_u8* octets, int length);
