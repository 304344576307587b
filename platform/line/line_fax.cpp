// Fax between the fax engines of two cards: class 1 modulations with carrier, frames and data,
// class 2 T.30 steps and page data (see line_fax.h and docs/architecture.md).
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "line.h"
#include "line_state.h"

namespace vsim::line {

namespace {

constexpr uint16_t mod_transmit = 0x8000, mod_hdlc = 0x1000, mod_idle = 0x0800;
constexpr uint64_t training_us = 250000;   // a data modulation's training before its data
constexpr uint64_t stale_us = 2000000;     // data nobody receives is lost after this
constexpr uint64_t tail_us = 100000;       // a data carrier stays up this long after its last data
constexpr size_t tail_fill = 32;           // zero bytes the far modem hears in that time
constexpr size_t fax1_window = 4096;       // bytes a sender may have waiting before it is held
constexpr size_t sff_block = 256;

// Class 1 events and indication codes of the card.
constexpr uint8_t ev_rx_end = 0, ev_carrier = 2, ev_tx_end = 3, ev_cts = 4;
constexpr uint8_t ind_data = 0, ind_flushed_data = 1, ind_hdlc = 2, ind_flushed_hdlc = 5;
// Class 2 T.30 codes.
constexpr uint8_t t30_dis = 1, t30_mcf = 3, t30_train_ok = 130, t30_eop = 131, t30_mps = 132, t30_eom = 133,
                  t30_dtc = 134;
constexpr size_t t30_size = 36;
// Control bits of a T.30 record (bytes 7-8): a document waits to be polled; the caller polls.
constexpr uint16_t t30_document_ready = 0x0040, t30_poll_request = 0x0080;

uint32_t bit_rate(uint16_t modulation) {
  switch (modulation & 0x3F) {
    case 3: return 2400;
    case 4: return 4800;
    case 5: case 9: return 7200;
    case 6: case 10: return 9600;
    case 11: return 12000;
    case 12: return 14400;
    default: return 300;  // V.21, the T.30 channel
  }
}

// Two modulations meet when both are HDLC or both data, with the same code (1 is the first V.21).
bool same_signal(uint16_t a, uint16_t b) {
  auto code = [](uint16_t m) { return (m & 0x3F) == 1 ? 2 : (m & 0x3F); };
  return code(a) == code(b) && (a & mod_hdlc) == (b & mod_hdlc);
}

uint64_t crossing_us(size_t bytes_count, uint16_t modulation) {
  return static_cast<uint64_t>(bytes_count) * 8 * 1000000 / bit_rate(modulation);
}

uint16_t t30_control(const bytes& record) {
  return record.size() > 8 ? static_cast<uint16_t>(record[7] | (record[8] << 8)) : 0;
}

bytes t30_event(uint8_t code, const bytes& record) {
  bytes e = record;
  e.resize(std::max(e.size(), t30_size), 0);
  e[0] = code;
  return e;
}

// The speed the fax runs at: class 2 the rate of the engines' DCS (BR + 1: 1 is 2400 bit/s, 6 is
// 14400), class 1 that of the last page-data modulation; none before.
std::optional<uint32_t> fax_speed(const fax_session& f) {
  if (f.fax_class == 1)
    return f.page_rate ? std::optional<uint32_t>(f.page_rate) : std::nullopt;
  if (f.negotiated.size() < 2)
    return std::nullopt;
  uint8_t rate = f.negotiated[1];
  return 2400 * static_cast<uint32_t>(rate >= 1 && rate <= 6 ? rate : 4);
}

// The station id of a T.30 record (its length at byte 14, the id from byte 16) without the blanks
// that pad it.
std::string station_id(const bytes& record) {
  if (record.size() < t30_size)
    return {};
  std::string id(record.begin() + 16, record.begin() + 16 + std::min<size_t>(record[14], t30_size - 16));
  size_t first = id.find_first_not_of(' ');
  return first == std::string::npos ? "" : id.substr(first, id.find_last_not_of(' ') - first + 1);
}

}  // namespace

fax_session* isdn_line::fax_of(call& k) {
  if (k.fax)
    return k.fax.get();
  uint8_t classes[2] = {0, 0};
  bytes records[2];
  for (int end = 0; end < 2; end++) {
    const leg& l = k.ends[end];
    card* c = card_of(l.card);
    if (!c || !l.net || !c->entities.count(l.net))
      return nullptr;
    classes[end] = c->entities[l.net].fax_class;
    records[end] = c->entities[l.net].fax_record;
  }
  if (!classes[0] || classes[0] != classes[1])
    return nullptr;
  k.fax = std::make_unique<fax_session>();
  active_.insert(k.id);
  k.fax->fax_class = classes[0];
  for (int end = 0; end < 2; end++)
    k.fax->ends[end].record = records[end];
  return k.fax.get();
}

bool isdn_line::fax_request(card& c, uint8_t id, call& k, int end, uint8_t req, uint8_t ch, const bytes& data) {
  uint8_t base = req & 0x0F;
  if (base != code::n_data && base != code::n_edata && base != code::n_udata)
    return false;
  fax_session* f = fax_of(k);
  if (!f)
    return false;
  if (k.ends[end].net_state != leg::connected || k.ends[1 - end].net_state != leg::connected) {
    c.port->answer(id, code::wrong_command, ch);
    return true;
  }
  std::optional<uint32_t> speed = fax_speed(*f);
  if (f->fax_class == 1)
    fax1_request(c, id, *f, end, base, ch, data);
  else
    fax2_request(c, id, k, *f, end, base, ch, data);
  if (fax_speed(*f) != speed)  // both ends show the new speed
    for (const leg& l : k.ends)
      view(&k, l.card, l.channel);
  fax_run(k);
  return true;
}

// Class 1: control elements switch the modulation; data rides the carrier.
void isdn_line::fax1_request(card& c, uint8_t id, fax_session& f, int end, uint8_t base, uint8_t ch,
                             const bytes& data) {
  fax_leg& own = f.ends[end];
  fax1_signal& tx = own.tx;
  if (base == code::n_udata) {
    c.port->answer(id, code::ok, ch);
    if (data.size() < 6 || data[0] != 0)
      return;
    uint64_t delay_us = static_cast<uint64_t>(data[1] | (data[2] << 8)) * 1000 / 8;
    uint16_t modulation = static_cast<uint16_t>(data[3] | (data[4] << 8));
    if (modulation == mod_idle) {
      if (tx.modulation && !tx.stopping) {
        tx.stopping = true;
        if (!(tx.modulation & mod_hdlc) && tx.cts_told) {
          // the carrier's tail: fill after the last data, as a decoder reading past the page's end finds it
          fax1_item fill;
          fill.data.assign(tail_fill, 0);
          tx.free_us = std::max(tx.free_us, now_us_) + crossing_us(tail_fill, tx.modulation);
          fill.arrival_us = tx.free_us;
          tx.items.push_back(std::move(fill));
          tx.free_us += tail_us;
        }
      }
      return;
    }
    if (!(modulation & mod_transmit)) {
      own.rx_modulation = modulation;
      return;
    }
    for (fax1_item& item : tx.items)
      if (card* s = card_of(item.confirm_card); s && s->entities.count(item.confirm_id))
        s->port->answer(item.confirm_id, code::ok, 1);
    own.rx_modulation = 0;
    tx = fax1_signal{};
    tx.modulation = modulation;
    if (!(modulation & mod_hdlc))
      f.page_rate = bit_rate(modulation);
    tx.on_us = now_us_ + delay_us;
    uint64_t preamble = modulation & mod_hdlc ? crossing_us(std::max<uint8_t>(data[5], 1), modulation) : training_us;
    tx.first_us = tx.free_us = tx.on_us + preamble;
    return;
  }
  if (base != code::n_data || !tx.modulation || tx.stopping || !tx.cts_told) {
    c.port->answer(id, code::ok, ch);  // nothing is transmitted: the card drops it
    return;
  }
  fax1_item item;
  item.data = data;
  if (tx.modulation & mod_hdlc) {
    uint16_t fcs = static_cast<uint16_t>(fcs16(0xFFFF, data.data(), data.size()) ^ 0xFFFF);
    item.data.push_back(static_cast<uint8_t>(fcs));
    item.data.push_back(static_cast<uint8_t>(fcs >> 8));
  }
  tx.free_us = std::max(tx.free_us, now_us_) + crossing_us(item.data.size() + (tx.modulation & mod_hdlc ? 1 : 0),
                                                             tx.modulation);
  item.arrival_us = tx.free_us;
  if (tx.queued > fax1_window) {
    item.confirm_card = c.number;
    item.confirm_id = id;
    c.port->answer(id, code::ok_fc, 1);
  } else {
    c.port->answer(id, code::ok, 1);
  }
  tx.queued += item.data.size();
  tx.items.push_back(std::move(item));
}

void isdn_line::fax1_run(call& k, fax_session& f) {
  for (int from = 0; from < 2; from++) {
    fax1_signal& tx = f.ends[from].tx;
    fax_leg& rx = f.ends[1 - from];
    leg& sender = k.ends[from];
    leg& receiver = k.ends[1 - from];
    if (!tx.modulation)
      continue;
    if (!tx.cts_told && now_us_ >= tx.on_us) {
      tx.cts_told = true;
      net_indicate(sender, code::n_edata, {ev_cts, 0, 0});
    }
    bool hdlc = tx.modulation & mod_hdlc;
    bool listening = rx.rx_modulation && same_signal(tx.modulation, rx.rx_modulation);
    if (!tx.carrier_seen && listening && now_us_ >= tx.on_us) {
      tx.carrier_seen = true;
      net_indicate(receiver, code::n_edata, {ev_carrier, 0, 0});
    }
    while (!tx.items.empty() && tx.items.front().arrival_us <= now_us_) {
      fax1_item& item = tx.items.front();
      bool taken = tx.carrier_seen && listening;
      if (!taken && now_us_ - item.arrival_us < stale_us)
        break;
      tx.queued -= std::min(tx.queued, item.data.size());
      if (taken) {
        bytes block = std::move(item.data);
        if (hdlc)
          block.push_back(0);  // the receive status byte
        block.push_back(hdlc ? ind_hdlc : ind_data);
        net_indicate(receiver, code::n_data, std::move(block));
      }
      if (card* s = card_of(item.confirm_card); s && s->entities.count(item.confirm_id))
        s->port->answer(item.confirm_id, code::ok, 1);
      tx.items.pop_front();
    }
    if (tx.stopping && tx.items.empty() && now_us_ >= tx.free_us) {
      net_indicate(sender, code::n_edata, {ev_tx_end, 0, 0});
      if (tx.carrier_seen && listening) {
        net_indicate(receiver, code::n_data, {hdlc ? ind_flushed_hdlc : ind_flushed_data});
        net_indicate(receiver, code::n_edata, {ev_rx_end, 0, 0});
      }
      tx = fax1_signal{};
    }
  }
}

// Class 2: the two engines' T.30 steps, told to the drivers as T.30 records.
void isdn_line::fax2_request(card& c, uint8_t id, call& k, fax_session& f, int end, uint8_t base, uint8_t ch,
                             const bytes& data) {
  const int receiver = 1 - f.sender;
  if (base == code::n_data) {
    if (end != f.sender || f.phase != fax_session::pages) {
      c.port->answer(id, code::ok, ch);  // page data outside a page: the engine drops them
      return;
    }
    fax2_pages(c, id, k, f, data);
    return;
  }
  c.port->answer(id, code::ok, ch);
  if (base != code::n_edata)
    return;
  if (end == 0 && f.sender == 0 && f.phase == fax_session::dis_sent && f.first_page &&
      (t30_control(data) & t30_poll_request)) {
    // The caller polls: the answerer's engine gets the DTC and sends what it offers.
    if (!(t30_control(f.ends[1].record) & t30_document_ready)) {
      net_down(k, 0, true);  // nothing to be polled: the engines give up
      net_down(k, 1, true);
      return;
    }
    f.sender = 1;
    f.ends[0].record = t30_event(0, data);
    f.ends[0].record.resize(t30_size);
    net_indicate(k.ends[1], code::n_edata, t30_event(t30_dtc, data));
  } else if (end == f.sender && f.phase == fax_session::dis_sent) {
    // DCS and training: the sender's offer within what the receiver's DIS (or DTC) allows
    bytes n = data;
    n.resize(std::max(n.size(), t30_size), 0);
    const bytes& dis = f.ends[receiver].record;
    if (dis.size() >= t30_size) {
      if (dis[1] && n[1] > dis[1])
        n[1] = dis[1];
      n[2] = std::min(n[2], dis[2]);
      n[11] = static_cast<uint8_t>((n[11] & 0xFC) | std::min(n[11] & 0x03, dis[11] & 0x03));
    }
    n[9] = n[10] = 0;
    n.resize(t30_size);
    f.negotiated = n;
    f.phase = fax_session::cfr_wait;
    net_indicate(k.ends[receiver], code::n_edata, t30_event(t30_train_ok, n));
  } else if (end == receiver && f.phase == fax_session::cfr_wait) {
    bytes n = f.negotiated;  // with the receiver's station id
    const bytes& own = f.ends[receiver].record;
    if (own.size() >= t30_size) {
      n[14] = own[14];
      std::copy(own.begin() + 16, own.begin() + t30_size, n.begin() + 16);
    }
    f.phase = fax_session::pages;
    // The first page of a caller that sends begins with its data connection's acknowledgement;
    // a polled answerer's connection is up already and hears of the training.
    if (std::exchange(f.first_page, false) && f.sender == 0)
      net_indicate(k.ends[0], code::n_connect_ack, t30_event(0, n));
    else
      net_indicate(k.ends[f.sender], code::n_edata, t30_event(t30_train_ok, n));
  } else if (end == receiver && f.phase == fax_session::post_page) {
    net_indicate(k.ends[f.sender], code::n_edata, t30_event(t30_mcf, f.negotiated));
    if (f.post_page_code == t30_eom) {
      f.phase = fax_session::dis_sent;
      net_indicate(k.ends[f.sender], code::n_edata, t30_event(t30_dis, f.ends[receiver].record));
    } else if (f.post_page_code == t30_eop) {
      f.completed = true;
      f.phase = fax_session::done;
    } else {
      f.phase = fax_session::pages;
    }
  }
}

// The sender's structured fax file: records go on to the receiver, a page header after a page or
// the document end ends the page with MPS, EOM (resolution 0xFF) or EOP.
void isdn_line::fax2_pages(card& c, uint8_t id, call& k, fax_session& f, const bytes& data) {
  leg& to = k.ends[1 - f.sender];
  bool line_free = to.inbound.empty();
  bytes out;
  auto forward = [&](size_t n) {
    out.insert(out.end(), f.sff.begin(), f.sff.begin() + static_cast<std::ptrdiff_t>(n));
    f.sff.erase(f.sff.begin(), f.sff.begin() + static_cast<std::ptrdiff_t>(n));
  };
  auto flush = [&] {
    for (size_t at = 0; at < out.size(); at += sff_block) {
      block b;
      b.data.assign(out.begin() + static_cast<std::ptrdiff_t>(at),
                    out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), at + sff_block)));
      to.inbound.push_back(std::move(b));
    }
    out.clear();
  };
  if (!f.sff_ended)
    f.sff.insert(f.sff.end(), data.begin(), data.end());
  while (!f.sff.empty() && !f.sff_ended) {
    size_t have = f.sff.size();
    uint8_t b = f.sff[0];
    if (!f.sff_document) {
      if (have < 20)
        break;
      forward(20);
      f.sff_document = true;
    } else if (b == 254) {
      if (have < 2)
        break;
      if (f.sff[1] == 0) {  // the document ends
        f.sff_ended = true;
        f.sff.clear();
        f.post_page_code = t30_eop;
      } else {
        size_t size = 2 + f.sff[1];
        if (have < size)
          break;
        if (!f.first_header_sent) {
          forward(size);
          f.first_header_sent = true;
          continue;
        }
        f.post_page_code = f.sff[2] == 0xFF ? t30_eom : t30_mps;
        f.sff.erase(f.sff.begin(), f.sff.begin() + static_cast<std::ptrdiff_t>(size));
      }
      flush();
      block end;
      end.data = t30_event(f.post_page_code, f.negotiated);
      end.ind = code::n_edata;
      to.inbound.push_back(std::move(end));
      f.phase = fax_session::post_page;
      break;
    } else if (b == 0) {
      if (have < 3 || have < 3u + (f.sff[1] | (f.sff[2] << 8)))
        break;
      forward(3u + (f.sff[1] | (f.sff[2] << 8)));
    } else if (b == 255) {
      if (have < 2 || have < 2u + f.sff[1])
        break;
      forward(2u + f.sff[1]);
    } else if (b <= 216) {
      if (have < 1u + b)
        break;
      forward(1u + b);
    } else {
      forward(1);
    }
  }
  flush();
  if (line_free || to.inbound.empty()) {
    c.port->answer(id, code::ok, 1);
    to.line_clock_us = line_free ? now_us_ : to.line_clock_us;
  } else {
    to.inbound.back().confirm_card = c.number;
    to.inbound.back().confirm_id = id;
    c.port->answer(id, code::ok_fc, 1);
  }
}

void isdn_line::fax_connected(call& k) {
  fax_session* f = fax_of(k);
  if (!f || f->fax_class != 2 || f->phase != fax_session::idle)
    return;
  f->phase = fax_session::dis_sent;
  net_indicate(k.ends[0], code::n_edata, t30_event(t30_dis, f->ends[1].record));
}

std::optional<uint64_t> isdn_line::fax_byte_time_us(const call& k) const {
  if (!k.fax || k.fax->fax_class != 2)
    return std::nullopt;
  std::optional<uint32_t> bits = fax_speed(*k.fax);
  return bits ? std::optional<uint64_t>(8 * 1000000 / *bits) : std::nullopt;
}

void isdn_line::fax_view(const call& k, int end, channel_view& v) const {
  std::optional<uint32_t> speed = k.fax ? fax_speed(*k.fax) : std::nullopt;
  if (!speed)
    return;
  v.fax = std::to_string(*speed);
  // The far station as T.30 told it: the receiver's id came with its DIS, the sender's with the
  // DCS. A class-1 card carries the frames without reading them.
  const fax_session& f = *k.fax;
  if (f.fax_class == 2)
    v.fax_station = station_id(end == f.sender ? f.ends[1 - end].record : f.negotiated);
}

bytes isdn_line::fax_disconnect_data(const call& k) const {
  if (!k.fax || k.fax->fax_class != 2)
    return {};
  return {static_cast<uint8_t>(k.fax->completed ? 0 : 1)};
}

void isdn_line::fax_run(call& k) {
  if (k.fax && k.fax->fax_class == 1)
    fax1_run(k, *k.fax);
}

std::optional<uint64_t> isdn_line::fax_due(const call& k) const {
  if (!k.fax || k.fax->fax_class != 1)
    return std::nullopt;
  std::optional<uint64_t> due;
  auto consider = [&](uint64_t us) {
    uint64_t ms = (std::max(us, now_us_) + 999) / 1000;
    due = due ? std::min(*due, ms) : ms;
  };
  for (const fax_leg& l : k.fax->ends) {
    const fax1_signal& tx = l.tx;
    if (!tx.modulation)
      continue;
    if (!tx.cts_told)
      consider(tx.on_us);
    if (!tx.items.empty())  // data nobody takes yet is looked at again shortly
      consider(tx.carrier_seen ? tx.items.front().arrival_us : std::max(tx.items.front().arrival_us, now_us_ + 20000));
    if (tx.stopping)
      consider(tx.free_us);
    if (!tx.carrier_seen)
      consider(now_us_ + 20000);
  }
  return due;
}

}  // namespace vsim::line
