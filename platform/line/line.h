// The simulated ISDN line: the network between the simulated cards and a far end, free of
// sockets and clocks. Requests of the cards' entities come in at the line time the driver last
// gave; answers and indications go out through each card's port; observers see the D channel,
// the B channels and every finished call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "elements.h"
#include "line_events.h"

namespace vsim::line {

// What a card does with what the line sends its entities.
class card_port {
 public:
  virtual ~card_port() = default;
  // The final (or the 0xFC flow-control) answer to the entity's request.
  virtual void answer(uint8_t id, uint8_t rc, uint8_t ch) = 0;
  virtual void indicate(uint8_t id, uint8_t ind, uint8_t ch, bytes data) = 0;
  // Indications the entity has not taken yet (it answers receive-not-ready).
  virtual size_t waiting(uint8_t id) const = 0;
  // A silent card takes nothing: no call is offered to it.
  virtual bool silent() const { return false; }
};

// The manufacturer words of a card's profile (bytes 44-47 and 56-59 of the 64-byte profile):
// what its clients learn of its line interconnect and cross-board switching.
struct card_profile {
  uint32_t manufacturer = 0;
  uint32_t manufacturer2 = 0;
};
// Line interconnect of calls on this card, and with calls on other cards.
constexpr uint32_t interconnect_local = 0x02000000, interconnect_cross = 0x04000000;
// Cross-board support, and the cross-board features bit.
constexpr uint32_t cross_board_support = 0x02, cross_board_features = 0x10;
// The supplementary services a card on the line reports: hold and retrieve (bit 0) and explicit
// call transfer (bit 2).
constexpr uint32_t supported_services = 0x00000005;

// The numbers a card owns, from its `number=` text: a list ("100,101" or "100 101") or a range of
// equal-length numbers ("200-229"); anything else that is not digits is left out.
std::vector<std::string> parse_numbers(const std::string& text);

struct block;
struct fax_session;

// Faults the far end scripts on calls to a number.
enum class fault { none, busy, no_answer, cause };

class isdn_line {
 public:
  isdn_line();
  ~isdn_line();
  isdn_line(const isdn_line&) = delete;
  isdn_line& operator=(const isdn_line&) = delete;

  // Cards on the line, by logical adapter number, with the numbers they own.
  void add_card(int card, int channels, std::vector<std::string> numbers, card_port& port,
                card_profile profile = {});
  // The card leaves the line: its calls are cleared, the far side told.
  void remove_card(int card);

  // A card's entities: ASSIGN (answered with the return code), REMOVE and every other request
  // (answered through the port).
  uint8_t assign(int card, uint8_t id, uint8_t type, const bytes& data);
  void remove(int card, uint8_t id);
  void request(int card, uint8_t id, uint8_t req, uint8_t ch, const bytes& data);

  // Line time in milliseconds: data is carried and timers run up to it.
  void advance(uint64_t msec);
  uint64_t now() const { return now_us_ / 1000; }
  // When advance is next needed; nullopt while nothing waits.
  std::optional<uint64_t> next_due() const;
  void set_no_answer_time(uint64_t msec) { no_answer_ms_ = msec; }
  // Bytes a B channel carries each second in each direction (8000 by default); a rate whose byte
  // time is a whole number of microseconds (it divides 1000000), else false and unchanged.
  bool set_data_rate(uint64_t bytes_per_second);
  // Unix seconds of line time 0, for call records.
  void set_time_base(int64_t unix_seconds) { time_base_ = unix_seconds; }

  void add_observer(line_observer* observer);
  void remove_observer(line_observer* observer);
  // Clears the call on that card's channel with this cause; both ends are told. False when the
  // channel carries no call.
  bool clear_call(int card, int channel, uint8_t cause);

  // The far end: the network beyond the cards. Calls are named by their line call number.
  std::optional<uint32_t> far_call(const std::string& calling, const std::string& called, uint8_t service,
                                   std::string* error);
  void far_answer(const std::string& number, bool answer);
  // Calls to the number (no card's) are through-connected before any answer, as the network does
  // towards a far end that is not ISDN: a PROGRESS with in-band information reaches the caller,
  // and the far end takes its data connection at once.
  void far_early(const std::string& number, bool early);
  void far_fault(const std::string& number, fault kind, uint8_t cause = 0);
  bool far_send(uint32_t call, const bytes& data);
  // Takes what the far end received on the call (also after it ended); nullopt: no such call.
  std::optional<bytes> far_take(uint32_t call);
  bool far_clear(uint32_t call, uint8_t cause);
  // The network's supplementary-service indication (SSEXT_IND) to the call on a card's channel;
  // false when no entity owns a call there.
  bool far_ssext(int card, int channel, const bytes& data);
  // One line per call: number, state, ends, cause.
  std::string status() const;
  // Live calls and entities, for tests that check nothing is left.
  size_t calls() const { return calls_.size(); }

  struct entity;
  struct leg;
  struct call;
  struct card;

 private:
  // Signalling.
  void signalling(card& c, uint8_t id, entity& e, uint8_t req, const bytes& data, const std::vector<element>& list);
  void call_req(card& c, uint8_t id, entity& e, const std::vector<element>& list);
  void offer(call& k);
  void call_alert(card& c, uint8_t id, entity& e);
  void call_res(card& c, uint8_t id, entity& e, const std::vector<element>& list, bool call_ind = true);
  void connect(call& k, bool call_ind = true);
  void hangup(card& c, uint8_t id, entity& e, uint8_t req, const std::vector<element>& list);
  void info_req(card& c, uint8_t id, entity& e, const bytes& data, const std::vector<element>& list);
  void withdraw_offer(call& k, card& c, uint8_t sig, uint8_t cause);
  void finish(call& k, uint8_t cause, int initiator, bool rejected = false);
  void far_answers(call& k);
  void early_connect(call& k);
  std::vector<std::pair<uint8_t, bytes>> setup_elements(const call& k, int end) const;
  void layer1_off(card& c);

  // Supplementary services: hold and retrieve, B-channel change, transfer, virtual switch.
  // The call the entity owns (connected, when asked); otherwise the request is answered
  // WRONG_COMMAND and the result is null.
  call* owned_call(card& c, uint8_t id, const entity& e, int* end, bool connected = false);
  void resources(card& c, uint8_t id, entity& e, const std::vector<element>& list);
  void reject(call& k, int end, uint8_t message, uint8_t ind, uint8_t reason);
  void hold(card& c, uint8_t id, entity& e);
  void retrieve(card& c, uint8_t id, entity& e);
  void s_service(card& c, uint8_t id, entity& e, const std::vector<element>& list);
  bool transfer(card& c, call& k, int end, uint8_t peer);
  void let_go(call& k, int end);
  void ssext(card& c, uint8_t id, entity& e);
  void vswitch(card& c, uint8_t id, entity& e, const std::vector<element>& list);
  // Line interconnect commands on a network entity (N_UDATA): endpoint, activation, mixer.
  void interconnect(card& c, uint8_t id, call& k, int end, const bytes& data);
  // The leg this one's B channel is joined to by the interconnect or a transfer, with its call.
  leg* joined_to(const call& k, int end, call** partner_call = nullptr);
  // Where data sent towards this end goes: the end itself, or through a join the far side of
  // the partner's call.
  std::pair<call*, int> route(call& k, int to);

  // Network entities and the B channel.
  void network(card& c, uint8_t id, entity& e, uint8_t req, uint8_t ch, const bytes& data);
  void net_connect_pending(call& k, int end);
  void data_req(card& c, uint8_t id, call& k, int end, uint8_t req, const bytes& data);
  void carry(call& k, int to);
  static size_t waiting_bytes(const leg& l);
  void answer_sender(block& b);
  void release_senders(leg& l);
  static uint64_t next_handover_us(const leg& l, uint64_t byte_us);
  void drop_data(call& k, int to);
  void encode_for(const call& from, int from_end, const call& to, int to_end, block& b);
  void net_down(call& k, int end, bool tell);

  // Fax between two cards' fax engines (line_fax.cpp).
  fax_session* fax_of(call& k);
  bool fax_request(card& c, uint8_t id, call& k, int end, uint8_t req, uint8_t ch, const bytes& data);
  void fax1_request(card& c, uint8_t id, fax_session& f, int end, uint8_t base, uint8_t ch, const bytes& data);
  void fax1_run(call& k, fax_session& f);
  void fax2_request(card& c, uint8_t id, call& k, fax_session& f, int end, uint8_t base, uint8_t ch, const bytes& data);
  void fax2_pages(card& c, uint8_t id, call& k, fax_session& f, const bytes& data);
  void fax_connected(call& k);
  bytes fax_disconnect_data(const call& k) const;
  void fax_run(call& k);
  std::optional<uint64_t> fax_due(const call& k) const;
  // Class-2 page data cross at the negotiated bit rate, not the B channel's.
  std::optional<uint64_t> fax_byte_time_us(const call& k) const;
  // The fax's speed, once known, and the far station's id in this end's view.
  void fax_view(const call& k, int end, channel_view& v) const;

  // Helpers.
  call* call_of(uint32_t id);
  static bool has_work(const call& k);
  card* card_of(int number);
  card* owner_of(const std::string& number);
  int end_of(const call& k, int card, uint8_t sig) const;
  int free_channel(const card& c) const;
  void sig_indicate(const leg& l, uint8_t ind, bytes data);
  void net_indicate(const leg& l, uint8_t ind, bytes data);
  void dchannel(call& k, int end, bool from_card, uint8_t type, std::vector<std::pair<uint8_t, bytes>> elements);
  void view(const call* k, int card, int channel);
  void record(const call& k, int end, uint8_t cause);
  void layer1(card& c, bool active);

  std::vector<line_observer*> observers_;
  std::map<int, std::unique_ptr<card>> cards_;
  std::map<uint32_t, std::unique_ptr<call>> calls_;
  std::set<uint32_t> active_;  // the calls with work as time passes (has_work), in call order
  std::map<std::string, bool> far_answers_;
  std::set<std::string> far_early_;
  struct scripted_fault {
    fault kind;
    uint8_t cause;
  };
  std::map<std::string, scripted_fault> faults_;
  std::map<uint32_t, bytes> far_left_;  // what the far end received on ended calls, unread
  uint32_t next_call_ = 1;
  uint64_t now_us_ = 0;
  uint64_t no_answer_ms_ = 30000;
  uint64_t byte_time_us_ = 125;  // 8000 bytes a second
  int64_t time_base_ = 0;
};

}  // namespace vsim::line
