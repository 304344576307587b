#include <cstdio>
#include <cstring>

#include "call_control.h"
#include "capi20.h"
#include "dos.h"
#include "plimo2.h"

uint32_t PLCIcode = 0;
uint32_t NCCIcode = 0;
uint16_t d_bit = 0;
uint16_t api_message = 0;

namespace {

const uint8_t empty_struct[1] = {0};

// Data blocks that arrived while a confirmation was awaited, kept in order for the next wait for
// data. The receiver's window bounds how many the exchange sends before they are answered.
constexpr int HELD_MAX = 8;
struct held_block {
  uint8_t msg[CAPI_MSG_BUFFER];
  uint8_t data[CAPI_DATA_BUFFER];
  int data_length;
};
held_block held[HELD_MAX];
int held_first = 0, held_count = 0;
held_block current;

bool hold_indication() {
  if (held_count == HELD_MAX) return false;
  held_block& h = held[(held_first + held_count++) % HELD_MAX];
  std::memcpy(h.msg, get_msg, CAPI_MSG_BUFFER);
  h.data_length = capi_word(get_msg + 16);
  if (get_data) std::memcpy(h.data, get_data, size_t(h.data_length));
  return true;
}

void print_info(const uint8_t* msg) {
  uint16_t info = capi_word(msg + 12);
  const uint8_t* element = msg + 14;
  int length = capi_word(msg) > 14 ? element[0] : 0;
  if (14 + 1 + length > capi_word(msg)) length = 0;
  const uint8_t* c = element;  // content byte n is c[n]
  if (info == 0x0029 && length >= 5) {
    std::printf("Date = %02d.%02d.%02d-%02d:%02d\n", c[3], c[2], c[1], c[4], c[5]);
  } else if ((info == 0x4000 || info == 0x4001) && length >= 4) {
    std::printf("Charges = %lu\n", (unsigned long)capi_dword(c + 1));
  } else if (info == 0x8001) {
    std::printf("Alerting\n");
  } else if (info == 0x8002) {
    std::printf("Calling: Call-Proceeding\n");
  } else if (info == 0x8003) {
    std::printf("Progress\n");
  } else if (info == 0x800D) {
    std::printf("Calling: Setup-Ack\n");
  } else if (info == 0x8045) {
    std::printf("Disconnect\n");
  }
}

void report_clearing(uint16_t reason) {
  if (reason == 0x3301) {
    std::printf("Layer-1 error (check cable/NT)!\n");
    returncode = 10;
  } else if (reason == 0x3302) {
    std::printf("Layer-2 error!\n");
    returncode = 11;
  } else if (reason == 0x3305) {
    std::printf("Outgoing call denied by the ISDN-Gorvel security option!\n");
    returncode = 11;
  } else if ((reason & 0xFF00) == 0x3400 && reason != 0x3490) {
    std::printf("%s\n", cau_q931(reason & 0x7F));
    returncode = cau_rcode(reason & 0x7F);
  }
}

// The wait itself; the keyboard ends a polling wait only for a caller that reads it.
uint16_t wait_next(uint16_t expected, int verbose, bool keyboard) {
  for (;;) {
    if (expected == DATA_B3_IND && take_held_indication()) return 0;
    Poll(&api_message, keyboard);
    uint16_t code = 0;
    uint8_t* msg = nullptr;
    if (api_message) {
      --api_message;
      int result = VORN_CAPI_GET_MESSAGE(appl_id, &msg);
      if (result != 0) {
        if (result != 0x1104) {
          std::printf("error=%x\n", result);
          returncode = 9;
        }
        msg = nullptr;
      }
    }
    if (msg) {
      code = capi_code(msg);
      uint16_t number = capi_word(msg + 6);
      uint32_t address = capi_dword(msg + 8);
      if (code == DISCONNECT_IND) {
        capi_sendf(appl_id, DISCONNECT_RESP, address, number, "");
        if (address == PLCIcode && PLCIcode != 0) {
          report_clearing(capi_word(msg) >= 14 ? capi_word(msg + 12) : 0);
          PLCIcode = 0;
          return expected == DISCONNECT_IND ? 0 : DISCONNECT_IND;
        }
        code = 0;
      } else if (code == DISCONNECT_B3_IND) {
        capi_sendf(appl_id, DISCONNECT_B3_RESP, address, number, "");
        NCCIcode = 0;
        return DISCONNECT_B3_IND;
      } else if (code == expected) {
        return 0;
      } else if (code == DATA_B3_CONF || code == MANUFACTURER_IND) {
      } else if (code == CONNECT_IND) {
        capi_sendf(appl_id, CONNECT_RESP, address, number, "wsssss", 1u, empty_struct, empty_struct, empty_struct,
                   empty_struct, empty_struct);
        code = 0;
      } else if (code == LISTEN_CONF) {
        code = 0;
      } else if (code == INFO_IND) {
        if (verbose) print_info(msg);
        capi_sendf(appl_id, INFO_RESP, address, number, "s", empty_struct);
        code = 0;
      } else if (code == DATA_B3_IND) {
        // A reply or data block can overtake the confirmation of what was sent before it.
        if (expected == DATA_B3_CONF && hold_indication()) continue;
        capi_sendf(appl_id, DATA_B3_RESP, NCCIcode, number, "w", unsigned(capi_word(msg + 18)));
      } else if (code == CONNECT_B3_IND) {
        // A server on a PVC opens the logical connection again as soon as this side clears it,
        // racing the clearing of the call that follows; the call's clearing takes it down.
        code = 0;
      } else if (code == CONNECT_B3_T90_ACTIVE_IND) {
        capi_sendf(appl_id, CONNECT_B3_T90_ACTIVE_RESP, NCCIcode, number, "ws", 0u, empty_struct);
        if (verbose) std::printf("T.70NL->ISO8208\n");
      } else if (verbose) {
        std::printf("Unexpected Message = %04x!\n", code);
        returncode = 6;
      }
    }
    if (expected == 0) return code;
  }
}

}  // namespace

bool take_held_indication() {
  if (held_count == 0) return false;
  current = held[held_first];
  held_first = (held_first + 1) % HELD_MAX;
  --held_count;
  get_msg = current.msg;
  get_data = current.data_length > 0 ? current.data : nullptr;
  return true;
}

uint16_t wait_for(uint16_t expected, int verbose) { return wait_next(expected, verbose, expected == 0); }

uint16_t wait_event(int verbose) { return wait_next(0, verbose, false); }
