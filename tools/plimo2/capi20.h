// Access to the CAPI 2.0 device: registration, version and profile, one message per write and
// per read, the message builder `capi_sendf` and the trace of all CAPI traffic on standard error.
#pragma once
#include <cstdint>

// Message codes: command in the low byte, subcommand in the high byte.
enum : uint16_t {
  ALERT_REQ = 0x8001, ALERT_CONF = 0x8101,
  CONNECT_REQ = 0x8002, CONNECT_CONF = 0x8102, CONNECT_IND = 0x8202, CONNECT_RESP = 0x8302,
  CONNECT_ACTIVE_IND = 0x8203, CONNECT_ACTIVE_RESP = 0x8303,
  DISCONNECT_REQ = 0x8004, DISCONNECT_CONF = 0x8104, DISCONNECT_IND = 0x8204, DISCONNECT_RESP = 0x8304,
  LISTEN_REQ = 0x8005, LISTEN_CONF = 0x8105,
  INFO_IND = 0x8208, INFO_RESP = 0x8308,
  CONNECT_B3_REQ = 0x8082, CONNECT_B3_CONF = 0x8182, CONNECT_B3_IND = 0x8282, CONNECT_B3_RESP = 0x8382,
  CONNECT_B3_ACTIVE_IND = 0x8283, CONNECT_B3_ACTIVE_RESP = 0x8383,
  DISCONNECT_B3_REQ = 0x8084, DISCONNECT_B3_CONF = 0x8184, DISCONNECT_B3_IND = 0x8284, DISCONNECT_B3_RESP = 0x8384,
  DATA_B3_REQ = 0x8086, DATA_B3_CONF = 0x8186, DATA_B3_IND = 0x8286, DATA_B3_RESP = 0x8386,
  RESET_B3_REQ = 0x8087, RESET_B3_CONF = 0x8187, RESET_B3_IND = 0x8287, RESET_B3_RESP = 0x8387,
  CONNECT_B3_T90_ACTIVE_IND = 0x8288, CONNECT_B3_T90_ACTIVE_RESP = 0x8388,
  MANUFACTURER_IND = 0x82FF,
};

constexpr int CAPI_MSG_BUFFER = 212;
constexpr int CAPI_DATA_BUFFER = 2048;
constexpr int CAPI_READ_BUFFER = 3072;

// A message or data part of one transfer.
struct capi_part {
  int maxlen;
  int len;
  uint8_t* buf;
};

struct capi_code_name {
  uint16_t code;
  const char* name;
};

extern int capi_fd;
extern int Verbosity;
extern uint16_t appl_id;
extern uint16_t Number;
extern uint8_t* get_msg;          // the message most recently got
extern uint8_t* get_data;         // its data (DATA_B3_IND), null when none came
extern const uint8_t* put_data;   // the data written behind the next DATA_B3_REQ
extern const capi_code_name capi_msg_tab[];

// Little-endian fields of a message.
inline uint16_t capi_word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t capi_dword(const uint8_t* p) { return uint32_t(capi_word(p)) | uint32_t(capi_word(p + 2)) << 16; }
inline uint16_t capi_code(const uint8_t* msg) { return uint16_t(msg[4] | msg[5] << 8); }

const char* value_to_text(const capi_code_name* table, uint16_t code);
int capi_open();
int _CAPI_INSTALLED();
int VORN_CAPI_REGISTER(uint16_t msg_buffer_size, uint16_t max_connections, uint16_t max_blocks, uint16_t max_block_length,
                       uint16_t* appl);
int VORN_CAPI_RELEASE(uint16_t appl);
int VORN_CAPI_PUT_MESSAGE(uint16_t appl, uint8_t* msg);
int VORN_CAPI_GET_MESSAGE(uint16_t appl, uint8_t** msg);
uint16_t VORN_CAPI_GET_VERSION();
int VORN_CAPI_GET_PROFILE(uint8_t* profile);
int putmsg(int fd, capi_part* message, capi_part* data);
int getmsg(int fd, capi_part* message, capi_part* data);
// Builds one message from the format letters b w d s f a z ( ) and writes it.
int capi_sendf(uint16_t appl, uint16_t code, uint32_t address, uint16_t number, const char* format, ...);
