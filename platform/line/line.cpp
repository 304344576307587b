/*
 * Keeps the line's cards, their entities and the calls between them, and moves calls on as
 * requests and line time come in. A call has two ends, 0 for the caller and 1 for the called side;
 * an end whose card is 0 is the far end. Calls are named by id and looked up again after each step
 * that may end them, so a pointer to a call should not be kept across such a step. Only calls in
 * active_ are looked at as time passes, so code that queues data must enter its call there.
 * Observers are told of channels, D-channel messages and finished calls through the helpers at the
 * end.
 */
#include "line.h"

#include <algorithm>
#include <utility>
#include <sstream>

#include "line_state.h"
#include "q931.h"

namespace vsim::line {

namespace {

bool all_digits(const std::string& text) {
  return !text.empty() && text.size() <= 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Whitespace separates items before commas and dashes are looked at, so a range must be written
// without spaces: "200 - 229" gives just 200 and 229.
std::vector<std::string> parse_numbers(const std::string& text) {
  std::vector<std::string> numbers;
  std::string item;
  std::istringstream in(text);
  while (in >> item) {
    std::istringstream parts(item);
    std::string part;
    while (std::getline(parts, part, ',')) {
      size_t dash = part.find('-');
      if (dash == std::string::npos) {
        if (all_digits(part))
          numbers.push_back(part);
        continue;
      }
      std::string first = part.substr(0, dash), last = part.substr(dash + 1);
      // At most 18 digits keep both bounds within what stoull can return.
      if (!all_digits(first) || first.size() != last.size() || !all_digits(last) || first.size() > 18)
        continue;
      unsigned long long from = std::stoull(first), to = std::stoull(last);
      // A reversed range gives nothing, and a range stops after 1000 numbers.
      for (unsigned long long n = from; n <= to && n - from < 1000; n++) {
        std::string digits = std::to_string(n);
        // Leading zeros lost in the conversion are put back: "098-101" gives 098, 099, 100 and
        // 101.
        numbers.push_back(std::string(first.size() - digits.size(), '0') + digits);
      }
    }
  }
  return numbers;
}

isdn_line::isdn_line() = default;
isdn_line::~isdn_line() = default;

void isdn_line::add_card(int number, int channels, std::vector<std::string> numbers, card_port& port,
                         card_profile profile) {
  auto c = std::make_unique<card>();
  c->profile = profile;
  c->number = number;
  c->channels = std::clamp(channels, 1, 30);
  c->numbers = std::move(numbers);
  // The port is not owned: it must stay valid until the card is removed.
  c->port = &port;
  // One call id for each channel, with channel 1 at index 0; id 0 marks a free channel, and call
  // numbering starts at 1.
  c->channel_calls.assign(c->channels, 0);
  cards_[number] = std::move(c);
}

void isdn_line::remove_card(int number) {
  card* c = card_of(number);
  if (!c)
    return;
  c->entities.clear();  // forgotten without a word, as the card forgets them
  // The ids are collected first, so that ending calls cannot disturb the walk over calls_. The
  // break lists a call once even if both its ends are on this card.
  std::vector<uint32_t> gone;
  for (auto& [id, k] : calls_)
    for (const leg& l : k->ends)
      if (l.card == number && !l.transferred) {
        gone.push_back(id);
        break;
      }
  for (uint32_t id : gone)
    if (call* k = call_of(id))
      finish(*k, cause::out_of_order, -1);
  // The card goes last, because ending its calls may still look it up.
  cards_.erase(number);
}

// Checks everything before the entity is stored, so a refused ASSIGN leaves the card's table as it
// was.
uint8_t isdn_line::assign(int number, uint8_t id, uint8_t type, const bytes& data) {
  card* c = card_of(number);
  if (!c)
    return code::assign_rc + code::out_of_resources;
  auto list = parse_elements(data.data(), data.size());
  if (!list)
    return code::assign_rc + code::wrong_ie;
  entity e;
  e.type = type;
  if (const element* key = find_element(*list, code::key); key && type == code::dsig)
    e.key = key->content;
  if (type == code::net) {
    // The call association names the signalling entity whose call the data belongs to.
    // CAI 0: a data entity without a call of its own (X.31), which carries nothing here.
    if (const element* cai = find_element(*list, code::cai); cai && !cai->content.empty() && cai->content[0]) {
      uint8_t sig = cai->content[0];  // the narrow id, or the low byte of a wide one
      auto it = c->entities.find(sig);
      if (it == c->entities.end() || it->second.type != code::dsig)
        return code::assign_rc + code::wrong_ie;
      e.sig = sig;
    }
    if (const element* llc = find_element(*list, code::llc); llc && llc->content.size() >= 2) {
      e.layer2 = llc->content[0];
      e.layer3 = llc->content[1];
    }
    if (const element* dlc = find_element(*list, code::dlc); dlc && dlc->content.size() > 8 && !(dlc->content[8] & 3))
      e.piafs_rate = 32000;
    if (const element* fax = find_element(*list, code::fax_parameters); fax && fax->content.size() >= 36 &&
                                                                         (fax->content[6] == 1 || fax->content[6] == 2)) {
      // The value 2 in this octet selects class 1 and the value 1 selects class 2; the whole
      // record is kept for the fax session.
      e.fax_class = fax->content[6] == 2 ? 1 : 2;
      e.fax_record = fax->content;
    }
  }
  // Stored before the call is touched: net_indicate drops whatever is meant for an entity that is
  // not in the table.
  c->entities[id] = e;
  if (type == code::net && e.sig) {
    auto& sig = c->entities[e.sig];
    if (call* k = call_of(sig.call)) {
      int end = end_of(*k, number, e.sig);
      // No end is found when the signalling entity knows the call but does not own one of its
      // legs; the network entity then stays unattached.
      if (end >= 0) {
        k->ends[end].net = id;
        view(k, number, k->ends[end].channel);
        net_connect_pending(*k, end);
      }
    }
  }
  return 0xEF;
}

void isdn_line::remove(int number, uint8_t id) {
  card* c = card_of(number);
  if (!c)
    return;
  auto it = c->entities.find(id);
  if (it == c->entities.end())
    return;
  // Copied, since the erase destroys the original. Erasing first also means that sig_indicate and
  // net_indicate send nothing more to the removed entity while its call is taken down.
  entity e = it->second;
  c->entities.erase(it);
  if (e.type == code::dsig) {
    call* k = call_of(e.call);
    if (!k)
      return;
    int end = end_of(*k, number, id);
    // An entity that owns an end clears the whole call as its initiator; one that was merely
    // offered the call just has that offer withdrawn.
    if (end >= 0)
      finish(*k, cause::unspecified, end);
    else
      withdraw_offer(*k, *c, id, cause::unspecified);
  } else if (e.type == code::net && e.sig) {
    for (auto& [cid, k] : calls_)
      for (int end = 0; end < 2; end++)
        if (k->ends[end].card == number && k->ends[end].net == id) {
          k->ends[end].net = 0;
          if (k->ends[end].layer1 == code::line_interconnect)
            continue;  // the interconnect keeps the B channel, not the entity
          net_down(*k, end, false);
          // A card at the other end is told that the data connection went down; a far end has no
          // entity to tell, so its state is simply reset.
          if (k->ends[1 - end].card) {
            net_down(*k, 1 - end, true);
          } else {
            k->ends[1 - end].net_state = leg::idle;
            // A far end that called connects again to the card's next network entity.
            k->ends[end].connect_waiting = end == 1 && k->state == call::connected;
          }
        }
  }
}

// Sends a request on by the type of its entity. Network requests go first and unparsed, because
// their data may be payload and not an element list; entities of other types than these two get a
// plain OK.
void isdn_line::request(int number, uint8_t id, uint8_t req, uint8_t ch, const bytes& data) {
  card* c = card_of(number);
  if (!c)
    return;
  auto it = c->entities.find(id);
  if (it == c->entities.end()) {
    c->port->answer(id, 3, ch);  // WRONG_ID
    return;
  }
  if (it->second.type == code::net) {
    network(*c, id, it->second, req, ch, data);
    return;
  }
  if (it->second.type != code::dsig) {
    c->port->answer(id, code::ok, ch);
    return;
  }
  auto list = parse_elements(data.data(), data.size());
  if (!list) {
    c->port->answer(id, code::wrong_ie, ch);
    return;
  }
  signalling(*c, id, it->second, req, data, *list);
}

// Moves line time forward and does what fell due; a time before the current one is ignored. Each
// active call is checked for an unanswered setup first, then carries data towards both ends, then
// runs its fax.
void isdn_line::advance(uint64_t msec) {
  uint64_t target = msec * 1000;
  if (target < now_us_)
    return;
  // Within one instant no answer times out and no byte moves (the cards ask the line far more
  // often than time passes); only a fax's signals can change.
  if (target == now_us_) {
    for (uint32_t id : active_)
      if (call* k = call_of(id); k && k->fax)
        fax_run(*k);
    return;
  }
  now_us_ = target;
  // A copy, because handling a call may add ids to active_ or take them out.
  std::vector<uint32_t> ids(active_.begin(), active_.end());
  for (uint32_t id : ids) {
    call* k = call_of(id);
    if (k && k->no_answer_at_ms && k->state != call::connected && now() >= k->no_answer_at_ms) {
      // A call that reached alerting ends as not answered, one that nobody even alerted for as no
      // user responding.
      finish(*k, k->state == call::alerting ? cause::no_answer : cause::no_user_responding, -1);
      continue;
    }
    // The call is looked up again before each direction, since carrying data one way may have
    // ended it.
    for (int to = 0; to < 2 && (k = call_of(id)); to++)
      if (k->ends[to].next_carry_us <= now_us_)
        carry(*k, to);
    if ((k = call_of(id)))
      fax_run(*k);
    if (k && !has_work(*k))
      active_.erase(id);
  }
}

// A call the line must look at as time passes: data on its way, an answer awaited, a fax.
bool isdn_line::has_work(const call& k) {
  return (k.no_answer_at_ms && k.state != call::connected) || k.fax || !k.ends[0].inbound.empty() ||
         !k.ends[1].inbound.empty();
}

// Gives the earliest time any active call needs, rounded up to whole milliseconds so that advance
// is not called just short of the event: 1250 us becomes 2 ms.
std::optional<uint64_t> isdn_line::next_due() const {
  std::optional<uint64_t> due;
  auto consider = [&](uint64_t ms) { due = due ? std::min(*due, ms) : ms; };
  for (uint32_t id : active_) {
    auto it = calls_.find(id);
    if (it == calls_.end())
      continue;
    const call* k = it->second.get();
    if (k->no_answer_at_ms && k->state != call::connected)
      consider(k->no_answer_at_ms);
    for (const leg& l : k->ends)
      if (l.next_carry_us > now_us_) {
        consider((l.next_carry_us + 999) / 1000);
      } else if (!l.inbound.empty()) {
        const block& b = l.inbound.front();
        // The time the rest of the front block needs on the channel, counted from the line clock
        // or from now, whichever is later. At 125 us a byte, 160 bytes left take 20 ms, but the
        // wait is cut to 10 ms so that long blocks are still carried in steps.
        uint64_t at = std::max(l.line_clock_us, now_us_) + (b.data.size() - b.carried) * fax_byte_time_us(*k).value_or(byte_time_us_);
        consider(std::min<uint64_t>((at + 999) / 1000, now() + 10));
      }
    if (auto fax = fax_due(*k))
      consider(*fax);
  }
  return due;
}

void isdn_line::add_observer(line_observer* observer) { observers_.push_back(observer); }

void isdn_line::remove_observer(line_observer* observer) { std::erase(observers_, observer); }

bool isdn_line::clear_call(int number, int channel, uint8_t reason) {
  card* c = card_of(number);
  if (!c || channel < 1 || channel > c->channels)
    return false;
  call* k = call_of(c->channel_calls[channel - 1]);
  if (!k)
    return false;
  // Initiator -1 names neither end as the one that cleared the call.
  finish(*k, reason, -1);
  return true;
}

// Far end.

std::optional<uint32_t> isdn_line::far_call(const std::string& calling, const std::string& called, uint8_t service,
                                            std::string* error) {
  // Only the lengths are checked, and calling may be empty. error must point to a string, as it is
  // written without a test.
  if (called.empty() || called.size() > 32 || calling.size() > 32) {
    *error = "a number of 1 to 32 digits is needed";
    return std::nullopt;
  }
  auto k = std::make_unique<call>();
  k->id = next_call_++;
  k->calling = calling;
  k->called = called;
  if (service == 1)
    k->bearer = {0x80, 0x90, 0xA3};
  else
    k->bearer = {0x88, 0x90};
  k->setup_ms = now();
  // Read now, because the next line moves the call into the map. It has to be there before it is
  // offered, since call_of finds calls only through calls_.
  uint32_t id = k->id;
  calls_[id] = std::move(k);
  offer(*calls_[id]);
  return id;
}

void isdn_line::far_answer(const std::string& number, bool answer) {
  if (answer)
    far_answers_[number] = true;
  else
    far_answers_.erase(number);
}

void isdn_line::far_early(const std::string& number, bool early) {
  if (early)
    far_early_.insert(number);
  else
    far_early_.erase(number);
}

void isdn_line::far_fault(const std::string& number, fault kind, uint8_t reason) {
  if (kind == fault::none)
    faults_.erase(number);
  else
    faults_[number] = {kind, reason};
}

bool isdn_line::far_send(uint32_t id, const bytes& data) {
  call* k = call_of(id);
  if (!k)
    return false;
  // The far end is the leg without a card; a call between two cards has none and takes no far
  // data.
  int far = k->ends[0].card == 0 ? 0 : k->ends[1].card == 0 ? 1 : -1;
  if (far < 0 || (k->state != call::connected && !k->early))
    return false;
  // Through a join the data may land in another call, so dk and dend, not k, name the queue from
  // here on.
  auto [dk, dend] = route(*k, 1 - far);
  leg& to = dk->ends[dend];
  bool through = dk != k;  // joined by the interconnect: a far end takes it whatever its state
  if (through ? to.card && to.net_state != leg::connected
              : k->ends[far].net_state != leg::connected || to.net_state != leg::connected)
    return false;
  // Counted before the hold test, so data sent to a held end counts as sent although it is
  // dropped.
  k->ends[far].sent += data.size();
  if (k->ends[1 - far].held)  // nobody takes it
    return true;
  // Cuts the data into blocks of at most 2048 bytes: 5000 bytes become 2048, 2048 and 904.
  for (size_t at = 0; at < data.size(); at += 2048) {
    block b{bytes(data.begin() + at, data.begin() + std::min(data.size(), at + 2048))};
    encode_for(*k, far, *dk, dend, b);
    // An empty queue restarts the clock at the present, so that time the channel stood idle does
    // not count as already used for the new bytes.
    if (to.inbound.empty())
      to.line_clock_us = now_us_;
    to.inbound.push_back(std::move(b));
    // Zero makes the block due the next time advance moves the clock.
    to.next_carry_us = 0;
    active_.insert(dk->id);
  }
  return true;
}

// Hands over the received bytes and empties the buffer. For a live call that may be an empty
// result; what an ended call left can be taken once, after which its id is unknown.
std::optional<bytes> isdn_line::far_take(uint32_t id) {
  if (call* k = call_of(id)) {
    for (leg& l : k->ends)
      if (l.card == 0)
        return std::exchange(l.far_received, {});
    return std::nullopt;
  }
  auto left = far_left_.find(id);
  if (left == far_left_.end())
    return std::nullopt;
  bytes data = std::move(left->second);
  far_left_.erase(left);
  return data;
}

bool isdn_line::far_clear(uint32_t id, uint8_t reason) {
  call* k = call_of(id);
  if (!k || (k->ends[0].card != 0 && k->ends[1].card != 0))
    return false;
  finish(*k, reason, k->ends[0].card == 0 ? 0 : 1);
  return true;
}

std::string isdn_line::status() const {
  // Indexed by the call's state, so the order must follow that enumeration. A line reads, for
  // example, "call 3 connected 100 -> 200 card 1/B1 far".
  static const char* states[] = {"offering", "alerting", "connected"};
  std::ostringstream out;
  for (const auto& [id, k] : calls_) {
    out << "call " << id << ' ' << states[k->state] << ' ' << (k->calling.empty() ? "-" : k->calling) << " -> "
        << k->called;
    for (const leg& l : k->ends)
      out << (!l.card          ? std::string(" far")
              : l.transferred ? " card " + std::to_string(l.card) + " transferred"
                              : " card " + std::to_string(l.card) + "/B" + std::to_string(l.channel) +
                                    (l.held ? " held" : ""));
    out << '\n';
  }
  return out.str();
}

// Helpers.

isdn_line::call* isdn_line::call_of(uint32_t id) {
  auto it = calls_.find(id);
  return it == calls_.end() ? nullptr : it->second.get();
}

isdn_line::card* isdn_line::card_of(int number) {
  auto it = cards_.find(number);
  return it == cards_.end() ? nullptr : it->second.get();
}

// If several cards own the number, the one with the lowest card number wins, as the map is walked
// in order.
isdn_line::card* isdn_line::owner_of(const std::string& number) {
  for (auto& [n, c] : cards_)
    if (std::find(c->numbers.begin(), c->numbers.end(), number) != c->numbers.end())
      return c.get();
  return nullptr;
}

// A sig of 0 stands for no entity and matches nothing, so legs without a signalling entity are not
// mistaken for each other.
int isdn_line::end_of(const call& k, int number, uint8_t sig) const {
  for (int end = 0; end < 2; end++)
    if (k.ends[end].card == number && k.ends[end].sig == sig && sig)
      return end;
  return -1;
}

// Picks the lowest free channel, counted from 1; 0 means that all are taken.
int isdn_line::free_channel(const card& c) const {
  for (int ch = 1; ch <= c.channels; ch++)
    if (!c.channel_calls[ch - 1])
      return ch;
  return 0;
}

// Drops the indication silently if the leg is a far end or its entity has gone, so callers need
// not check. Signalling goes out on channel 0, net_indicate uses 1.
void isdn_line::sig_indicate(const leg& l, uint8_t ind, bytes data) {
  if (card* c = card_of(l.card); c && l.sig && c->entities.count(l.sig))
    c->port->indicate(l.sig, ind, 0, std::move(data));
}

void isdn_line::net_indicate(const leg& l, uint8_t ind, bytes data) {
  if (card* c = card_of(l.card); c && l.net && c->entities.count(l.net))
    c->port->indicate(l.net, ind, 1, std::move(data));
}

void isdn_line::dchannel(call& k, int end, bool from_card, uint8_t type,
                         std::vector<std::pair<uint8_t, bytes>> elements) {
  const leg& l = k.ends[end];
  card* c = card_of(l.card);
  if (!c || observers_.empty())
    return;
  q931::message m;
  m.call_reference = l.reference;
  m.reference_length = c->primary_rate() ? 2 : 1;
  // The flag is clear in messages from the side that allocated the call reference and set in those
  // sent to it: with a card-allocated reference, the card's own messages have it clear.
  m.flag = from_card != l.card_allocated;
  m.type = type;
  m.elements = std::move(elements);
  dchannel_message out{l.card, from_card, m.encode(), now()};
  for (line_observer* o : observers_)
    o->dchannel(out);
}

namespace {

// view compares the result with "Modem" and "Fax", so changing those two names changes which
// details it fills in.
const char* framing_of(uint8_t layer1) {
  switch (layer1) {
    case 0x08: return "HDLC 56k";
    case 0x09: return "Transparent";
    case 0x0C: case 0x0D: return "V.110";
    case 0x10: return "Fax";
    case 0x11: case 0x12: return "Modem";
    case 0x23: return "PIAFS";
    default: return "HDLC";
  }
}

const char* layer2_of(uint8_t layer2) {
  switch (layer2) {
    case 0x01: return "X.75";
    case 0x08: return "V.120";
    case 0x09: case 0x0A: return "V.42";
    case 0x0C: return "X.75/V.42bis";
    default: return "Transparent";
  }
}

const char* layer3_of(uint8_t layer3) {
  switch (layer3) {
    case 0x03: return "T.70";
    case 0x06: return "T.30";
    default: return "Transparent";
  }
}

}  // namespace

// Tells observers how a B channel looks now; a null call reports it as idle.
void isdn_line::view(const call* k, int number, int channel) {
  if (observers_.empty() || !number || !channel)
    return;
  channel_view v{number, channel, "Idle", "", "", "", "", "", "", ""};
  if (k) {
    // Whatever is not end 0 is taken for end 1, so the channel passed in must belong to this call.
    int end = k->ends[0].card == number && k->ends[0].channel == channel ? 0 : 1;
    const leg& l = k->ends[end];
    bool outgoing = end == 0;
    if (k->state == call::connected)
      v.line = outgoing ? "Connected-Out" : "Connected-In";
    else
      v.line = outgoing ? "Dialing" : "Offered";
    v.framing = framing_of(l.layer1);
    // Without a network entity both protocols stay 0 and are shown as "Transparent".
    uint8_t layer2 = 0, layer3 = 0;
    if (card* c = card_of(number); c && l.net && c->entities.count(l.net)) {
      layer2 = c->entities[l.net].layer2;
      layer3 = c->entities[l.net].layer3;
    }
    v.layer2 = layer2_of(layer2);
    v.layer3 = layer3_of(layer3);
    v.remote = outgoing ? k->called : k->calling;
    v.local = outgoing ? k->calling : k->called;
    if (l.net_state == leg::connected && v.framing == "Modem")
      v.modem = "64000";
    else if (l.net_state == leg::connected && v.framing == "Fax")
      fax_view(*k, end, v);
  }
  for (line_observer* o : observers_)
    o->channel_changed(v);
}

// Reports one end of a call, so a call between two cards needs a record for each. A far end gets
// none.
void isdn_line::record(const call& k, int end, uint8_t reason) {
  const leg& l = k.ends[end];
  if (!l.card || observers_.empty())
    return;
  call_record r;
  r.card = l.card;
  r.channel = l.channel;
  r.outgoing = end == 0;
  r.calling = k.calling;
  r.called = k.called;
  // Keeps the low five bits of the first octet: 0x88 gives 8.
  r.bc_or_service = setup_bearer(k)[0] & 0x1F;
  r.cause = reason;
  r.connected = k.connect_ms != 0 || k.state == call::connected;
  r.setup_time = time_base_ + static_cast<int64_t>(k.setup_ms / 1000);
  // Stays 0 for a call that never connected, so it cannot be taken for a real time.
  r.connect_time = r.connected ? time_base_ + static_cast<int64_t>(k.connect_ms / 1000) : 0;
  r.end_time = time_base_ + static_cast<int64_t>(now() / 1000);
  r.bytes_sent = l.sent;
  r.bytes_received = l.received;
  for (line_observer* o : observers_)
    o->call_finished(r);
}

void isdn_line::layer1(card& c, bool active) {
  // Observers hear of changes only; repeating the current state is silent.
  if (c.layer1 == active)
    return;
  c.layer1 = active;
  for (line_observer* o : observers_)
    o->layer1_changed(c.number, active);
}

}  // namespace vsim::line
