// The line's own records of cards, entities and calls (inside the line only).
#pragma once

#include <deque>

#include <memory>

#include "hdlc.h"
#include "line.h"
#include "line_fax.h"

namespace vsim::line {

// Codes of the card request interface the line speaks.
namespace code {
constexpr uint8_t dsig = 0x00, net = 0x20, man = 0xE0;
constexpr uint8_t unknown_command = 1, wrong_command = 2, wrong_ie = 6, out_of_resources = 7;
constexpr uint8_t assign_rc = 0xE0, ok_fc = 0xFC, ok = 0xFF;
constexpr uint8_t call_req = 1, call_con = 1, listen_req = 2, call_ind = 2, hangup = 3, indicate = 10,
                  call_res = 11, call_alert = 12, info = 13, reject = 14, resources = 15, status_req = 17,
                  sig_ctrl = 29, law_req = 31, s_service = 41, s_service_rej = 42, s_supported = 43,
                  ssext_req = 48, ssext_ind = 49, vswitch_req = 65, vswitch_ind = 66;
// Hold and retrieve: requests, then their acknowledgements and rejections as indications.
constexpr uint8_t hold = 34, retrieve = 35, hold_ack = 36, retrieve_ack = 37, hold_rej = 38, retrieve_rej = 39;
constexpr uint8_t n_mdata = 1, n_connect = 2, n_connect_ack = 3, n_disc = 4, n_disc_ack = 5, n_reset = 6,
                  n_reset_ack = 7, n_data = 8, n_edata = 9, n_udata = 10, n_xon = 15;
constexpr uint8_t cai = 0x10, dlc = 0x20, lli = 0x19, llc = 0x7C, uid = 0x2D, layer1_control = 0x1C, fax_parameters = 0x21;
constexpr uint8_t key = 0x2C;  // KEY: the application a signalling entity belongs to
// Escape sub-codes of indications.
constexpr uint8_t esc_status = 0x00, esc_law = 0x04, esc_channel = 0x18, esc_message = 0x7A, esc_vswitch = 0xED,
                  esc_profile = 0xEF;
// The B-channel protocol (CAI byte 0) in which the card hands the channel to its interconnect.
constexpr uint8_t line_interconnect = 0x14;
}  // namespace code

// Q.931 causes the line gives.
namespace cause {
constexpr uint8_t unallocated = 0x01, normal = 0x10, busy = 0x11, no_user_responding = 0x12, no_answer = 0x13,
                  rejected = 0x15, non_selected = 0x1A, out_of_order = 0x1B, invalid_number = 0x1C,
                  unspecified = 0x1F, no_circuit = 0x22, not_implemented = 0x45, wrong_state = 0x65;
}

// Elements of the indications the line makes: the Q.931 message that brought it, the B channel,
// the cause.
inline bytes message_type_element(uint8_t type) {
  bytes list;
  put_escape(list, code::esc_message, {0x01, type});
  return list;
}

inline bytes channel_element(int channel) {
  bytes list;
  put_escape(list, code::esc_channel, {static_cast<uint8_t>(0x80 | channel)});
  return list;
}

inline bytes cause_list(uint8_t reason) {
  bytes list;
  put_cause(list, reason);
  return list;
}

struct isdn_line::entity {
  uint8_t type = 0;
  bool listening = false;
  bytes key;           // signalling: its KEY, the application it belongs to
  uint32_t call = 0;   // signalling: the call it owns or is offered
  uint8_t sig = 0;     // network: the signalling entity named by its ASSIGN
  uint8_t layer2 = 0;  // network: the LLC's layer-2 and layer-3 codes
  uint8_t layer3 = 0;
  uint16_t piafs_rate = 64000;  // network: 32000 when its PIAFS link set says 32 kbit/s
  uint8_t fax_class = 0;  // network: 1 or 2 when its ASSIGN carries fax parameters
  bytes fax_record;       // and the T.30 record of them
};

// One block on its way through a B channel.
struct block {
  bytes data;
  uint8_t flags = 0;  // the request code's bits 0x70
  bool hdlc_coded = false;  // a byte stream for a framed receiver: its frames are decoded on arrival
  uint8_t ind = 0;          // the indication it arrives as; 0: N_DATA with the flags
  size_t carried = 0;
  int confirm_card = 0;  // the sender waits for the final answer once it is carried
  uint8_t confirm_id = 0;
};

struct isdn_line::leg {
  int card = 0;   // 0: the far end
  uint8_t sig = 0;
  uint8_t net = 0;  // its network entity, once bound
  int channel = 0;
  uint16_t reference = 0;
  bool card_allocated = false;  // the card chose the call reference (it placed the call)
  bool released = false;        // its call reference is released already (RELEASE COMPLETE sent)
  uint8_t layer1 = 0x05;        // the CAI's layer-1 code: the B-channel protocol
  enum net_state { idle, connecting_out, connecting_in, connected } net_state = idle;
  bool connect_waiting = false;  // the far side connected before this leg's entity was there
  bytes partial_frame;           // N_MDATA pieces of the frame being sent
  std::deque<block> inbound;     // data on its way to this leg
  hdlc_decoder decoder;          // frames out of a byte stream, for a framed receiver
  uint64_t line_clock_us = 0;    // carrying is accounted up to here
  // Before this time carrying has nothing to hand over (a framed receiver gets whole blocks, a
  // waiting sender its answer at a known byte); 0: look at every step of time.
  uint64_t next_carry_us = 0;
  uint64_t sent = 0, received = 0;
  bytes far_received;  // the far end's receive buffer
  bool held = false;    // on hold: no B channel, no data either way
  int held_channel = 0;  // the channel it had, taken again on retrieve when free
  // Joined to another call's leg: by the interconnect once activated with its endpoint and the
  // mixer is loaded, or by the network's transfer (then the card has let go of this end).
  uint32_t li_call = 0;
  int li_end = -1;
  bool li_mixer = false;
  bool transferred = false;
};

struct isdn_line::call {
  uint32_t id = 0;
  enum state { offering, alerting, connected } state = offering;
  leg ends[2];  // 0 the caller, 1 the answerer
  std::vector<uint8_t> offered;  // listening entities of the answering card offered the call
  std::string calling, called;
  bytes bearer;   // the caller's bearer capability content, or empty
  bytes service;  // or its service indicator (codeset 6): service and additional information
  bytes llc;
  bytes calling_sub;  // the caller's subaddress, or empty
  bytes called_sub;   // the subaddress the caller dialled, or empty
  uint64_t setup_ms = 0, connect_ms = 0;
  uint64_t no_answer_at_ms = 0;  // 0: no timer
  bool far_auto_answer = false;
  bool early = false;  // the B channel is through-connected before the answer
  std::unique_ptr<fax_session> fax;  // a fax call between two cards' fax engines
};

// The bearer capability of the call's SETUP messages: the caller's own, else one built from its
// service indicator as a card builds it for the network, else unrestricted digital.
bytes setup_bearer(const isdn_line::call& k);

struct isdn_line::card {
  int number = 0;
  int channels = 0;
  std::vector<std::string> numbers;
  card_port* port = nullptr;
  card_profile profile;
  bool layer1 = true;
  bool layer1_off = false;  // switched off by SIG_CTRL: no call until it is switched on
  std::map<uint8_t, entity> entities;
  std::vector<uint32_t> channel_calls;  // by channel - 1: the call on it, 0 free
  uint16_t next_reference = 1;
  bool primary_rate() const { return channels > 2; }
};

}  // namespace vsim::line
