// Network entities and the B channel: connect and disconnect, reset, data carried at 8000 bytes
// a second per channel (or the rate set), framed or as a byte stream as the receiving end's protocol says.
#include <algorithm>
#include <utility>

#include "line.h"
#include "line_state.h"

namespace vsim::line {

namespace {

constexpr size_t receiver_backlog = 4;     // indications waiting before the line holds back
// A card takes a block for sending at once while less than this waits on the line before it, as
// its transmit buffers would; a sender that keeps its card fed so never leaves the line idle.
constexpr size_t send_window = 2048;
constexpr size_t largest_frame = 8192;     // N_MDATA pieces gathered into one frame
constexpr size_t far_buffer = 1 << 20;     // what the far end keeps unread
constexpr size_t stream_piece = 2048;

// Protocols whose receiver sees a byte stream rather than frames.
bool is_stream(uint8_t layer1) {
  switch (layer1) {
    case 0x09: case 0x0C: case 0x0D: case 0x10: case 0x11: case 0x12:
      return true;
    default:
      return false;
  }
}

// A framed end sends and takes whole frames; the far end speaks as the card it calls with. The
// fax engines of class 2 take their page data as the blocks the other engine sent.
bool framed(const isdn_line::call& k, int end) {
  if (k.fax && k.fax->fax_class == 2)
    return true;
  const isdn_line::leg& l = k.ends[end].card ? k.ends[end] : k.ends[1 - end];
  return !is_stream(l.layer1);
}

bool is_modem(uint8_t layer1) { return layer1 == 0x11 || layer1 == 0x12; }

constexpr uint8_t piafs_layer1 = 0x23;

// The connect information a PIAFS end gets when its data link is up: its rate and norm 0.
bytes piafs_connect_info(uint16_t rate) {
  return {0x80, static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8), 0, 0, 0};
}

// The connect information a modem protocol gets when its data link is up: norm 0, both rates.
bytes modem_connect_info() {
  bytes info(20, 0);
  info[0] = 2;
  const uint32_t rate = 64000;
  for (int i = 0; i < 4; i++) {
    info[6 + i] = static_cast<uint8_t>(rate >> (8 * i));
    info[12 + i] = static_cast<uint8_t>(rate >> (8 * i));
    info[16 + i] = static_cast<uint8_t>(rate >> (8 * i));
  }
  return info;
}

}  // namespace

bool isdn_line::set_data_rate(uint64_t bytes_per_second) {
  if (!bytes_per_second || bytes_per_second > 1000000 || 1000000 % bytes_per_second)
    return false;
  byte_time_us_ = 1000000 / bytes_per_second;
  return true;
}

void isdn_line::network(card& c, uint8_t id, entity& e, uint8_t req, uint8_t ch, const bytes& data) {
  uint8_t base = req & 0x0F;
  call* k = nullptr;
  int end = -1;
  if (auto sig = c.entities.find(e.sig); e.sig && sig != c.entities.end())
    if ((k = call_of(sig->second.call)))
      end = end_of(*k, c.number, e.sig);
  if (end < 0 || (k->state != call::connected && !k->early)) {
    // Nothing to connect or carry; taking down what is not up is no fault.
    c.port->answer(id, base == code::n_disc || base == code::n_disc_ack || base == code::n_xon ? code::ok
                                                                                                  : code::wrong_command,
                   ch);
    return;
  }
  leg& own = k->ends[end];
  leg& other = k->ends[1 - end];
  own.net = id;
  if (fax_request(c, id, *k, end, req, ch, data))
    return;
  if (base == code::n_udata && own.layer1 == code::line_interconnect && (c.profile.manufacturer & interconnect_local) &&
      !data.empty() && data[0] >= 0x18 && data[0] <= 0x1D && data[0] != 0x1A && data[0] != 0x1B) {
    interconnect(c, id, *k, end, data);
    return;
  }
  // The far end, and a B channel joined by the interconnect, take a data connection at once.
  bool answers_itself = !other.card || joined_to(*k, 1 - end);
  switch (base) {
    case code::n_connect:
      if (own.net_state == leg::connecting_in) {  // both connected at once: the crossing counts as the answer
        own.net_state = other.net_state = leg::connected;
        c.port->answer(id, code::ok, 1);
        net_indicate(other, code::n_connect_ack, {});
      } else if (own.net_state != leg::idle) {
        c.port->answer(id, code::wrong_command, ch);
        return;
      } else if (answers_itself) {
        own.net_state = other.net_state = leg::connected;
        c.port->answer(id, code::ok, 1);
        net_indicate(own, code::n_connect_ack, {});
      } else {
        own.net_state = leg::connecting_out;
        c.port->answer(id, code::ok, 1);
        other.connect_waiting = true;
        net_connect_pending(*k, 1 - end);
        return;
      }
      break;
    case code::n_connect_ack:
      if (own.net_state != leg::connecting_in) {
        c.port->answer(id, code::wrong_command, ch);
        return;
      }
      own.net_state = other.net_state = leg::connected;
      c.port->answer(id, code::ok, ch);
      net_indicate(other, code::n_connect_ack, {});
      break;
    case code::n_data:
    case code::n_mdata:
      data_req(c, id, *k, end, req, data);
      return;
    case code::n_edata:
    case code::n_udata:
      if (own.held || own.net_state != leg::connected || other.net_state != leg::connected) {
        c.port->answer(id, code::wrong_command, ch);
        return;
      }
      c.port->answer(id, code::ok, ch);
      if (other.held) {
        // nobody takes it
      } else if (!other.card) {
        if (base == code::n_edata)
          other.far_received.insert(other.far_received.end(), data.begin(), data.end());
      } else {
        net_indicate(other, static_cast<uint8_t>(base | (req & 0x70)), data);
      }
      return;
    case code::n_reset:
      if (own.net_state != leg::connected) {
        c.port->answer(id, code::wrong_command, ch);
        return;
      }
      drop_data(*k, 0);
      drop_data(*k, 1);
      c.port->answer(id, code::ok, ch);
      if (!other.card)
        net_indicate(own, code::n_reset_ack, {});
      else
        net_indicate(other, code::n_reset, {});
      return;
    case code::n_reset_ack:
      c.port->answer(id, code::ok, ch);
      net_indicate(other, base, {});
      return;
    case code::n_disc_ack:  // the disconnecting end had its answer from the line already
      c.port->answer(id, code::ok, ch);
      return;
    case code::n_disc:
      c.port->answer(id, code::ok, ch);
      if (own.net_state == leg::idle)
        return;
      net_down(*k, end, false);
      if (other.card)
        net_down(*k, 1 - end, true);
      else
        other.net_state = leg::idle;
      // The far card's layer 2 answers the disconnect itself, whatever its client does next
      // (it may remove its entity without a word): the disconnecting end is never left waiting.
      net_indicate(own, code::n_disc_ack, {});
      break;
    case code::n_xon:
      c.port->answer(id, code::ok, ch);
      return;
    default:
      c.port->answer(id, code::unknown_command, ch);
      return;
  }
  view(k, c.number, own.channel);
  if (other.card)  // a connection's state is both ends' to show
    view(k, other.card, other.channel);
  if (own.net_state != leg::connected || other.net_state != leg::connected)
    return;
  for (leg* l : {&own, &other}) {
    card* lc = card_of(l->card);
    if (lc && is_modem(l->layer1)) {
      net_indicate(*l, code::n_udata, modem_connect_info());
    } else if (lc && l->layer1 == piafs_layer1) {
      if (auto n = lc->entities.find(l->net); n != lc->entities.end())
        net_indicate(*l, code::n_udata, piafs_connect_info(n->second.piafs_rate));
    }
  }
  fax_connected(*k);
}

// The far side asked for a data connection: the entity of this end is told once it is there.
void isdn_line::net_connect_pending(call& k, int end) {
  leg& l = k.ends[end];
  if (!l.connect_waiting || !l.net || k.state != call::connected || l.layer1 == code::line_interconnect)
    return;
  card* c = card_of(l.card);
  if (!c || !c->entities.count(l.net))
    return;
  l.connect_waiting = false;
  l.net_state = leg::connecting_in;
  net_indicate(l, code::n_connect, {});
}

void isdn_line::data_req(card& c, uint8_t id, call& k, int end, uint8_t req, const bytes& data) {
  leg& from = k.ends[end];
  auto [dk, dend] = route(k, 1 - end);
  leg& to = dk->ends[dend];
  bool through = dk != &k;  // joined by the interconnect: a far end takes it whatever its state
  if (from.held || from.net_state != leg::connected ||
      (through ? to.card && to.net_state != leg::connected : to.net_state != leg::connected)) {
    c.port->answer(id, code::wrong_command, 1);
    return;
  }
  if (from.partial_frame.size() + data.size() > largest_frame) {
    from.partial_frame.clear();
    c.port->answer(id, code::out_of_resources, 1);
    return;
  }
  from.partial_frame.insert(from.partial_frame.end(), data.begin(), data.end());
  if ((req & 0x0F) == code::n_mdata || from.partial_frame.empty()) {
    c.port->answer(id, code::ok, 1);
    return;
  }
  block b{std::exchange(from.partial_frame, {}), static_cast<uint8_t>(req & 0x70)};
  from.sent += b.data.size();
  if (k.ends[1 - end].held) {  // nobody takes it
    c.port->answer(id, code::ok, 1);
    return;
  }
  encode_for(k, end, *dk, dend, b);
  if (to.inbound.empty())
    to.line_clock_us = now_us_;  // the line is free: the block is on its way at once
  if (waiting_bytes(to) < send_window) {
    c.port->answer(id, code::ok, 1);
  } else {
    // Taken, but the sender waits for the final answer until the line has carried enough.
    b.confirm_card = c.number;
    b.confirm_id = id;
    c.port->answer(id, code::ok_fc, 1);
  }
  to.inbound.push_back(std::move(b));
  to.next_carry_us = 0;
  active_.insert(dk->id);
}

// The bytes on their way to this leg that the line has not carried yet.
size_t isdn_line::waiting_bytes(const leg& l) {
  size_t n = 0;
  for (const block& b : l.inbound)
    n += b.data.size() - b.carried;
  return n;
}

// The final answer to a sender that waits for it.
void isdn_line::answer_sender(block& b) {
  if (!b.confirm_card)
    return;
  if (card* s = card_of(b.confirm_card); s && s->entities.count(b.confirm_id))
    s->port->answer(b.confirm_id, code::ok, 1);
  b.confirm_card = 0;
}

// Senders waiting for their final answer get it once less than the window waits before their
// blocks.
void isdn_line::release_senders(leg& l) {
  size_t ahead = 0;
  for (block& b : l.inbound) {
    if (ahead >= send_window)
      break;
    answer_sender(b);
    ahead += b.data.size() - b.carried;
  }
}

// The far end's receive buffer keeps the latest bytes, frames one after the other.
static void far_keep(isdn_line::leg& l, const bytes& data) {
  l.far_received.insert(l.far_received.end(), data.begin(), data.end());
  if (l.far_received.size() > far_buffer)
    l.far_received.erase(l.far_received.begin(), l.far_received.end() - far_buffer);
}

void isdn_line::carry(call& k, int to) {
  leg& r = k.ends[to];
  if (r.inbound.empty()) {
    r.line_clock_us = now_us_;
    return;
  }
  card* c = card_of(r.card);
  if (r.card && (!c || !r.net || !c->entities.count(r.net))) {
    drop_data(k, to);
    return;
  }
  auto ready = [&] { return !c || c->port->waiting(r.net) < receiver_backlog; };
  bool stream = !framed(k, to);
  uint64_t byte_us = fax_byte_time_us(k).value_or(byte_time_us_);
  uint64_t budget = (now_us_ - r.line_clock_us) / byte_us;
  r.line_clock_us += budget * byte_us;
  bytes chunk;
  while (budget && !r.inbound.empty() && (stream || ready())) {
    block& b = r.inbound.front();
    size_t n = static_cast<size_t>(std::min<uint64_t>(budget, b.data.size() - b.carried));
    if (stream)
      chunk.insert(chunk.end(), b.data.begin() + b.carried, b.data.begin() + b.carried + n);
    b.carried += n;
    budget -= n;
    if (b.carried < b.data.size())
      break;
    if (!stream && b.hdlc_coded) {
      std::vector<bytes> frames;
      r.decoder.feed(b.data, frames);
      for (bytes& frame : frames) {
        r.received += frame.size();
        if (c)
          net_indicate(r, code::n_data, std::move(frame));
        else
          far_keep(r, frame);
      }
    } else if (!stream) {
      r.received += b.data.size();
      if (c)
        net_indicate(r, b.ind ? b.ind : static_cast<uint8_t>(code::n_data | b.flags), std::move(b.data));
      else
        far_keep(r, b.data);
    }
    answer_sender(b);
    r.inbound.pop_front();
  }
  if (!k.fax)  // a fax engine holds its sender to the modulation: a block is answered once carried
    release_senders(r);
  if (!c) {
    r.received += chunk.size();
    far_keep(r, chunk);
  } else {
    r.received += chunk.size();
    for (size_t at = 0; at < chunk.size(); at += stream_piece)
      net_indicate(r, code::n_data, bytes(chunk.begin() + at, chunk.begin() + std::min(chunk.size(), at + stream_piece)));
  }
  r.next_carry_us = 0;
  if (r.inbound.empty() || !ready())
    r.line_clock_us = now_us_;  // an idle or held-back line banks no time
  else if (!stream && !k.fax)  // a stream, and a fax engine's signals, are looked at every step
    r.next_carry_us = next_handover_us(r, byte_us);
}

// When a framed receiver's front block is carried whole, or a sender waiting behind the window
// may have its answer, whichever comes first.
uint64_t isdn_line::next_handover_us(const leg& l, uint64_t byte_us) {
  const block& front = l.inbound.front();
  uint64_t bytes = front.data.size() - front.carried;
  size_t ahead = 0;
  for (const block& b : l.inbound) {
    if (b.confirm_card) {
      if (ahead >= send_window)
        bytes = std::min<uint64_t>(bytes, ahead - send_window + 1);
      break;
    }
    ahead += b.data.size() - b.carried;
  }
  return l.line_clock_us + bytes * byte_us;
}

// Between a framed end and a byte stream the line carries HDLC: frames go out coded, a stream
// towards a framed end is decoded into the frames it holds.
void isdn_line::encode_for(const call& from, int from_end, const call& to, int to_end, block& b) {
  bool sender_framed = framed(from, from_end), receiver_framed = framed(to, to_end);
  if (sender_framed && !receiver_framed)
    b.data = hdlc_encoder().encode(b.data);
  else if (!sender_framed && receiver_framed)
    b.hdlc_coded = true;
}

// Data on its way to this end is dropped; senders waiting for a final answer get it.
void isdn_line::drop_data(call& k, int to) {
  for (block& b : k.ends[to].inbound)
    answer_sender(b);
  k.ends[to].inbound.clear();
  k.ends[1 - to].partial_frame.clear();
}

// The data connection of this end goes down; its entity gets N_DISC when `tell`.
void isdn_line::net_down(call& k, int end, bool tell) {
  leg& l = k.ends[end];
  drop_data(k, end);
  drop_data(k, 1 - end);
  l.connect_waiting = false;
  if (l.net_state == leg::idle)
    return;
  l.net_state = leg::idle;
  if (tell)
    net_indicate(l, code::n_disc, fax_disconnect_data(k));
}

}  // namespace vsim::line
