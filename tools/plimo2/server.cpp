/*
 * Runs the server: it listens for calls or sets up a connection itself, then answers CAPI messages
 * until q is pressed. serve passes each message to server_message, which tracks the call in
 * PLCIcode and the logical connection in NCCIcode, zero meaning none, and gives received data to
 * server_request. Waits inside a handler can take a clearing themselves, so handlers test these
 * two again afterwards. Indications held back meanwhile are handled before new messages are
 * fetched.
 */
#include <cstdio>
#include <cstring>

#include "call_control.h"
#include "capi20.h"
#include "capi_params.h"
#include "dos.h"
#include "peer_name.h"
#include "plimo2.h"
#include "server.h"
#include "transfer.h"

namespace {

const uint8_t empty_struct[1] = {0};
uint8_t called_number[64];
uint8_t called_subaddress[64];

// Copies one party structure of CONNECT_IND; false when it runs past the message.
bool copy_party(const uint8_t* msg, int* at, uint8_t* out) {
  // The message's own length, not the global transfer count of the same name.
  int total = capi_word(msg);
  // The position is tested before the length octet is read. The limit of 62 leaves room in 64
  // bytes for that octet and the NUL.
  if (*at >= total || *at + 1 + msg[*at] > total || msg[*at] > 62) return false;
  int length = msg[*at];
  // The length octet is kept, so the copy is still a complete CAPI structure.
  std::memcpy(out, msg + *at, size_t(length) + 1);
  out[length + 1] = '\0';
  *at += length + 1;
  return true;
}

// The compared or shown text of a party structure: after the type octet when its bit 7 is set,
// else after the following presentation octet too.
const char* party_text(const uint8_t* party) {
  if (party[0] == 0) return "";
  // {3, 0x81, '1', '2'} skips one octet and {4, 0x00, 0x80, '1', '2'} skips two; both give "12".
  int skip = (party[1] & 0x80) ? 1 : 2;
  return party[0] >= skip ? reinterpret_cast<const char*>(party + 1 + skip) : "";
}

bool wanted(const uint8_t* called, const uint8_t* called_sub) {
  // An empty own number takes every call. Otherwise it may stand anywhere in the called number:
  // "345" accepts "12345".
  bool number_fits = oad[0] == 0 || std::strstr(party_text(called), party_text(oad)) != nullptr;
  bool sub_fits = osa[0] == 0 || std::strstr(party_text(called_sub), party_text(osa)) != nullptr;
  return number_fits && sub_fits;
}

const uint8_t* b3_answer_ncpi(const uint8_t* msg) {
  static const uint8_t confirm[4] = {3, 1, 0, 0}, plain[4] = {3, 0, 0, 0};
  // The length is checked before each octet is read. Bit 0 of the first NCPI octet asks for
  // delivery confirmation, which d_bit then adds to the flags of sent blocks and the answer
  // repeats.
  bool delivery = capi_word(msg) > 12 && msg[12] > 0 && capi_word(msg) > 13 && (msg[13] & 1);
  d_bit = delivery ? 4 : 0;
  return delivery ? confirm : plain;
}

void offered_call(const uint8_t* msg, uint8_t* b_protocol) {
  uint32_t plci = capi_dword(msg + 8);
  uint16_t number = capi_word(msg + 6);
  uint8_t calling[64], calling_sub[64];
  // The first structure follows the 8-byte header, the 4-byte PLCI and the 2-byte CIP value.
  int at = 14;
  bool parsed = copy_party(msg, &at, called_number) && copy_party(msg, &at, calling) &&
                copy_party(msg, &at, called_subaddress) && copy_party(msg, &at, calling_sub);
  // Only one call is served at a time. A malformed, second or unwanted call gets reject value 1,
  // which tells CAPI to ignore it, and PLCIcode is left alone.
  if (!parsed || PLCIcode != 0 || !wanted(called_number, called_subaddress)) {
    capi_sendf(appl_id, CONNECT_RESP, plci, number, "wsssss", 1u, empty_struct, empty_struct, empty_struct, empty_struct,
               empty_struct);
    return;
  }
  // Stored only once the call is accepted, so an ignored call does not replace the current
  // caller's number.
  std::memcpy(calling_number, calling, sizeof calling);
  std::memcpy(calling_subaddress, calling_sub, sizeof calling_sub);
  std::printf("\nStation ");
  bool any = false;
  if (calling_number[0] && *party_text(calling_number)) {
    std::printf("%s", shown(party_text(calling_number)).c_str());
    any = true;
  }
  if (calling_subaddress[0] && *party_text(calling_subaddress)) {
    std::printf("*%s", shown(party_text(calling_subaddress)).c_str());
    any = true;
  }
  if (!any) std::printf("???");
  std::printf(":");
  std::fflush(stdout);
  // Set before the wait, so that a disconnect arriving during it can be matched to this call.
  PLCIcode = plci;
  capi_sendf(appl_id, ALERT_REQ, PLCIcode, Number++, "s", empty_struct);
  wait_for(ALERT_CONF, 1);
  // The caller may have hung up during the wait; the call is then no longer answered.
  if (PLCIcode != 0) {
    // The response repeats the message number of the CONNECT_IND, not a new one.
    capi_sendf(appl_id, CONNECT_RESP, PLCIcode, number, "wsssss", 0u, b_protocol, empty_struct, empty_struct,
               empty_struct, empty_struct);
  }
}

int own_connection(uint8_t* b_protocol, uint8_t mode) {
  if (mode == 0xFF) {
    capi_sendf(appl_id, CONNECT_REQ, Controller, Number++, "wsssssssss", 0u, empty_struct, oad, empty_struct, osa,
               b_protocol, empty_struct, empty_struct, empty_struct, ai_d_channel);
    // The PLCI is known only from the confirmation.
    if (wait_for(CONNECT_CONF, 1) == 0) PLCIcode = capi_dword(get_msg + 8);
    return 0;
  }
  // A permanent connection is set up with empty numbers and subaddresses, whatever -o says.
  return place_call(CIP_Value, empty_struct, empty_struct, empty_struct, empty_struct, b_protocol, Additional_Info);
}

// With a PVC the server opens the logical connection again while the call lasts.
void reopen_pvc(uint16_t pvc) {
  if (pvc == 0 || PLCIcode == 0) return;
  // Five octets follow the length; the channel number goes high byte first, so 258 is sent as 1
  // and 2.
  const uint8_t ncpi[6] = {5, 1, uint8_t(pvc >> 8), uint8_t(pvc), 0, 0};
  capi_sendf(appl_id, CONNECT_B3_REQ, PLCIcode, Number++, "s", ncpi);
  // The NCPI above asks for delivery confirmation, so the blocks sent must carry the flag as well.
  d_bit = 4;
}

// One CAPI message of the server loop.
void server_message(const uint8_t* msg, uint8_t* b_protocol, uint16_t pvc) {
  uint16_t code = capi_code(msg), number = capi_word(msg + 6);
  uint32_t address = capi_dword(msg + 8);
  switch (code) {
    case CONNECT_IND:
      offered_call(msg, b_protocol);
      break;
    case CONNECT_ACTIVE_IND:
      capi_sendf(appl_id, CONNECT_ACTIVE_RESP, PLCIcode, number, "w", 0u);
      break;
    case CONNECT_B3_IND:
      reset_request_state();
      NCCIcode = address;
      capi_sendf(appl_id, CONNECT_B3_RESP, NCCIcode, number, "ws", 0u, b3_answer_ncpi(msg));
      break;
    case CONNECT_B3_CONF:
      // A refused request (the call went meanwhile) names no logical connection.
      if (capi_word(msg) >= 14 && capi_word(msg + 12) == 0) {
        reset_request_state();
        NCCIcode = address;
      }
      break;
    case CONNECT_B3_ACTIVE_IND:
      capi_sendf(appl_id, CONNECT_B3_ACTIVE_RESP, NCCIcode, number, "w", 0u);
      break;
    case CONNECT_B3_T90_ACTIVE_IND:
      capi_sendf(appl_id, CONNECT_B3_T90_ACTIVE_RESP, NCCIcode, number, "ws", 0u, b3_answer_ncpi(msg));
      break;
    case DATA_B3_IND:
      server_request(get_data ? get_data : msg, capi_word(msg + 16), capi_word(msg + 20));
      // A clearing that came during the transfer was taken by its waits.
      if (NCCIcode == 0) reopen_pvc(pvc);
      break;
    case RESET_B3_IND:
      capi_sendf(appl_id, RESET_B3_RESP, NCCIcode, number, "");
      break;
    case DISCONNECT_B3_IND:
      capi_sendf(appl_id, DISCONNECT_B3_RESP, NCCIcode, number, "w", 0u);
      NCCIcode = 0;
      reopen_pvc(pvc);
      break;
    case DISCONNECT_IND:
      // Answered with the address from the message, because an ignored call ends this way too.
      // Only the end of the current call clears the state.
      capi_sendf(appl_id, DISCONNECT_RESP, address, number, "w", 0u);
      if (address == PLCIcode) {
        PLCIcode = 0;
        calling_number[0] = calling_subaddress[0] = 0;
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Gives 3 when serving cannot start and 0 after the operator ends it.
int serve(uint8_t* b_protocol, uint8_t mode, uint16_t pvc) {
  ai_perm_channel[4] = 1;
  if (!set_served_root()) {
    // Nothing is served rather than everything.
    std::perror("served folder");
    returncode = 2;
    return 3;
  }
  // Clears out temporary files of ended processes before the first request can list the folder.
  clean_stale_received(".");
  if (mode == 0) {
    // Bit 2 is always set: a CIP value of 2 gives 0x4, 16 gives 0x10004. Values of 32 and more add
    // nothing, as such a shift would be undefined.
    uint32_t cip_mask = (CIP_Value < 32 ? 1u << CIP_Value : 0u) | 0x4;
    capi_sendf(appl_id, LISTEN_REQ, Controller, Number++, "dddss", 0u, cip_mask, 0u, empty_struct, empty_struct);
  } else if (own_connection(b_protocol, mode) != 0) {
    return 3;
  }
  std::printf("Waiting for request from remote station\n");
  std::printf("Enter 'q' to terminate server operation\n");
  std::fflush(stdout);
  for (int key = 0; key != 'q' && key != 'Q';) {
    // An indication set aside by an earlier wait is older than anything still queued, so it goes
    // first.
    if (take_held_indication()) {
      server_message(get_msg, b_protocol, pvc);
    } else {
      Poll(&api_message, 1);
      if (api_message) {
        --api_message;
        uint8_t* msg;
        if (VORN_CAPI_GET_MESSAGE(appl_id, &msg) == 0) server_message(msg, b_protocol, pvc);
      }
    }
    std::fflush(stdout);
    // The key is read after the message has been handled, so q takes effect only between messages.
    if (dos_kbhit()) key = dos_getch();
  }
  disconnect();
  std::printf("Server terminated\n");
  return 0;
}
