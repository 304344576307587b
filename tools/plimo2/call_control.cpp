/*
 * Sets up and clears CAPI connections for a dialled string. connect() has the string parsed into
 * CAPI structures, lets place_call() bring up the physical connection, then opens the logical one
 * on it and, for a permanent virtual circuit, resets it. disconnect() goes the other way, logical
 * connection first. The steps share the globals PLCIcode, NCCIcode and get_msg, where the message
 * last waited for is read, so its fields have to be used before the next wait.
 */
#include <cctype>
#include <cstdio>
#include <cstring>

#include "call_control.h"
#include "capi20.h"
#include "capi_params.h"
#include "plimo2.h"

namespace {

// A CAPI structure starts with its length, so a single zero byte is an empty one.
const uint8_t empty_struct[1] = {0};

// B protocols of T.90NL and ISO 8208 use X.75 with V.42bis when the controller offers it.
uint8_t* with_profile_b2(uint8_t* b_protocol) {
  // Bit 8 of the mask, 0x100, stands for B2 protocol 8.
  if (profile_b2_support() & 0x100) set_b2_protocol(b_protocol, 8);
  return b_protocol;
}

// Appends at out[*count] and returns the index of the first character that is not a digit. The
// count is not reset, so a second call can continue the same list.
int take_digits(const char* s, int at, uint8_t* out, int* count) {
  while (std::isdigit(static_cast<unsigned char>(s[at]))) out[(*count)++] = uint8_t(s[at++]);
  return at;
}

}  // namespace

// Reads number, "*" subaddress, "+" X.25 called address and "." X.25 calling address, in that
// order and each optional, except that "+" is required when the selected protocol is 1. In
// "1234*5+78.9" the number is 1234, the subaddress 5, and the X.25 addresses are 78 and 9.
bool parse_called_party(uint16_t pvc, const char* s, called_party* out) {
  std::memset(out, 0, sizeof *out);
  if (rate) out->b_protocol = V110sync_x75;
  else if (vorn_copy_selected_protocol == 2) out->b_protocol = B_MDM_T90NL;
  else out->b_protocol = with_profile_b2(B_T90NL);

  int at = 0, digits = 0;
  uint8_t* number = out->number + 2;
  char c = s[0];
  if (std::isdigit(static_cast<unsigned char>(c)) || c == 's' || c == 'S' || c == '\\') {
    for (;;) {
      c = s[at];
      // A backslash takes the next character as it is, so "12\*3" dials 12*3 and starts no
      // subaddress. One at the end of the string ends the number.
      if (c == '\\' && s[at + 1]) {
        number[digits++] = uint8_t(s[at + 1]);
        at += 2;
      } else if (std::isdigit(static_cast<unsigned char>(c)) || c == 's' || c == 'S') {
        number[digits++] = uint8_t(c);
        ++at;
      } else {
        break;
      }
    }
  }
  // The length counts the 0x81 byte as well: 1234 gives 5.
  out->number[0] = uint8_t(1 + digits);
  out->number[1] = 0x81;

  if (s[at] == '*') {
    int count = 0;
    at = take_digits(s, at + 1, out->subaddress + 3, &count);
    out->subaddress[0] = uint8_t(2 + count);
    out->subaddress[1] = 0x80;
    out->subaddress[2] = 0x50;
  }

  // Without X.25 addresses the length stays 5, and bytes 4 and 5 stay zero from the memset above.
  // The circuit number goes in high byte first.
  uint8_t* ncpi = out->ncpi;
  ncpi[0] = 5;
  ncpi[1] = 1;
  ncpi[2] = uint8_t(pvc >> 8);
  ncpi[3] = uint8_t(pvc);
  if (s[at] == '+') {
    out->b_protocol = vorn_copy_selected_protocol == 1 ? B_MDM_ISO8208 : with_profile_b2(B_ISO8208);
    uint8_t x25[64];
    int called = 0, calling = 0;
    at = take_digits(s, at + 1, x25, &called);
    if (s[at] == '.') {
      // Starts at the called digits' count, so the calling digits land right behind them in x25.
      int total = called;
      take_digits(s, at + 1, x25, &total);
      calling = total - called;
    }
    int all = called + calling;
    std::memset(ncpi + 5, 0, sizeof out->ncpi - 5);
    // Packs two digits into a byte, the first in the high half. "+78.9" gives 0x78, 0x90, the
    // address lengths 0x12 and a total length of 7, which includes the closing zero byte.
    for (int i = 0; i < all; ++i) ncpi[5 + i / 2] |= uint8_t((x25[i] - '0') << (i % 2 ? 0 : 4));
    ncpi[4] = uint8_t(calling << 4 | called);
    ncpi[0] = uint8_t(5 + (all + 1) / 2);
    ncpi[ncpi[0]] = 0;
  } else if (vorn_copy_selected_protocol == 1) {
    std::printf("Error: please add '+' to Called Party Number (1234+78)\n");
    return false;
  }
  // Without a number the call goes over the D channel, and this replaces any protocol chosen
  // above.
  if (digits == 0) {
    out->number[0] = 0;
    out->d_channel = true;
    out->b_protocol = B_LAPD_X25;
  }
  return true;
}

// Returns 0 once the connection is active, otherwise 3.
int place_call(uint8_t cip, const uint8_t* called, const uint8_t* called_subaddress, const uint8_t* calling,
               const uint8_t* calling_subaddress, const uint8_t* b_protocol, const uint8_t* additional_info) {
  capi_sendf(appl_id, CONNECT_REQ, Controller, Number++, "wsssssssss", unsigned(cip), called, calling, called_subaddress,
             calling_subaddress, b_protocol, empty_struct, empty_struct, empty_struct, additional_info);
  if (wait_for(CONNECT_CONF, 1) != 0) {
    std::printf("Call failed\n");
    return 3;
  }
  uint16_t info = capi_word(get_msg + 12);
  if (info != 0) {
    std::printf("Connect Error=%x\n", info);
    returncode = 4;
    return 3;
  }
  // Stored before the wait for the active indication, so that disconnect() can still release the
  // call if that wait fails.
  PLCIcode = capi_dword(get_msg + 8);
  if (wait_for(CONNECT_ACTIVE_IND, 1) != 0) {
    std::printf("Call failed\n");
    return 3;
  }
  // The response carries the message number of the indication it answers, read from offset 6.
  capi_sendf(appl_id, CONNECT_ACTIVE_RESP, PLCIcode, capi_word(get_msg + 6), "w", 0u);
  return 0;
}

// Returns 0 when data can flow, 3 when parsing or the physical connection fails, and 4 when the
// logical connection or its reset fails. After a 4 the physical connection is still up.
int connect(uint16_t pvc, const char* s) {
  called_party party;
  if (!parse_called_party(pvc, s, &party)) return 3;
  if (party.d_channel) Additional_Info = ai_d_channel;
  if (place_call(CIP_Value, party.number, party.subaddress, oad, osa, party.b_protocol, Additional_Info) != 0) return 3;
  capi_sendf(appl_id, CONNECT_B3_REQ, PLCIcode, Number++, "s", party.ncpi);
  if (wait_for(CONNECT_B3_CONF, 1) == 0 && capi_word(get_msg + 12) == 0) NCCIcode = capi_dword(get_msg + 8);
  // A failed or refused confirmation leaves NCCIcode at 0, and then no indication is waited for.
  if (NCCIcode == 0 || wait_for(CONNECT_B3_ACTIVE_IND, 1) != 0) {
    returncode = 5;
    std::printf("Server not ready\n");
    return 4;
  }
  capi_sendf(appl_id, CONNECT_B3_ACTIVE_RESP, NCCIcode, capi_word(get_msg + 6), "");
  // Circuit 0 means a switched call, which needs no reset.
  if (pvc == 0) return 0;
  const uint8_t reset_ncpi[4] = {3, 0, 0, 0};
  capi_sendf(appl_id, RESET_B3_REQ, NCCIcode, Number++, "s", reset_ncpi);
  // Both the confirmation of our own request and the reset indication have to arrive.
  if (wait_for(RESET_B3_CONF, 1) != 0 || wait_for(RESET_B3_IND, 1) != 0) {
    returncode = 5;
    std::printf("Server not ready\n");
    return 4;
  }
  capi_sendf(appl_id, RESET_B3_RESP, NCCIcode, capi_word(get_msg + 6), "");
  d_bit = 4;
  return 0;
}

void clear_logical_connection() {
  if (NCCIcode == 0) return;
  capi_sendf(appl_id, DISCONNECT_B3_REQ, NCCIcode, Number++, "s", empty_struct);
  // Only a refusal clears NCCIcode here; after an accepted request the loop ends when it is
  // cleared during a wait.
  while (NCCIcode != 0) {
    // A refused request gets no indication: the connection is gone already.
    if (wait_for(DISCONNECT_B3_CONF, 1) == 0 && capi_word(get_msg + 12) != 0) NCCIcode = 0;
  }
}

// Safe to call with either connection absent, since a zero code skips its part.
void disconnect() {
  clear_logical_connection();
  if (PLCIcode != 0) {
    capi_sendf(appl_id, DISCONNECT_REQ, PLCIcode, Number++, "s", empty_struct);
    while (PLCIcode != 0) {
      if (wait_for(DISCONNECT_CONF, 1) == 0 && capi_word(get_msg + 12) != 0) PLCIcode = 0;
    }
  }
}
