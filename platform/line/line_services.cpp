// Supplementary services of a call in progress: hold and retrieve, the change of a B channel's
// protocol (RESOURCES), the line interconnect joining two calls' B channels, the transfer of a
// call (of one so joined, or of two calls of a card by the network), the network's redirect
// trigger and the virtual-switch join between cards.
#include <algorithm>
#include <utility>

#include "line.h"
#include "line_state.h"
#include "q931.h"

namespace vsim::line {

namespace {

constexpr uint8_t explicit_call_transfer = 6;
// Line-interconnect commands and answers, the first byte of an N_UDATA.
constexpr uint8_t li_endpoint = 0x1C, li_activate = 0x1D, li_mixer_bri = 0x18, li_mixer_pri = 0x19;
constexpr size_t endpoint_size = 12;
constexpr size_t activation_size = 1 + endpoint_size + 2 + 2;
// A VSJOIN element's content after its sub-code: kind (c0), c2 = 1, c6 = 3, join state (c7).
constexpr size_t vsjoin_size = 10;
constexpr uint8_t vsjoin_indication = 0x42, vsjoin_request = 0x41;

// The result of a supplementary service as the card reports it: CAI {0xA2, result (u16),
// S_SERVICE, service}, in a FACILITY message.
bytes service_result(uint8_t service, uint16_t result) {
  bytes list;
  put_element(list, code::cai,
              {0xA2, static_cast<uint8_t>(result), static_cast<uint8_t>(result >> 8), code::s_service, service});
  put_escape(list, code::esc_message, {0x01, q931::facility});
  list.push_back(0);
  return list;
}

bytes vsjoin(uint8_t kind, uint8_t state) {
  bytes content(vsjoin_size, 0);
  content[0] = kind;
  content[2] = 1;
  content[6] = 3;
  content[7] = state;
  bytes list;
  put_escape(list, code::esc_vswitch, content);
  list.push_back(0);
  return list;
}

// The card's name for a call's B channel at its interconnect: the card, the call and its end.
bytes endpoint_of(int card, uint32_t call, int end, int channel) {
  return {'L', 'I', static_cast<uint8_t>(card), static_cast<uint8_t>(card >> 8), static_cast<uint8_t>(call),
          static_cast<uint8_t>(call >> 8), static_cast<uint8_t>(call >> 16), static_cast<uint8_t>(call >> 24),
          static_cast<uint8_t>(end), static_cast<uint8_t>(channel), 0, 0};
}

}  // namespace

isdn_line::call* isdn_line::owned_call(card& c, uint8_t id, const entity& e, int* end, bool connected) {
  call* k = call_of(e.call);
  *end = k ? end_of(*k, c.number, id) : -1;
  if (*end >= 0 && (!connected || k->state == call::connected))
    return k;
  c.port->answer(id, code::wrong_command, 0);
  return nullptr;
}

// RESOURCES: to an offered entity the answer of the call; in a connected call the B channel is
// set up anew with the CAI's protocol (what was on its way is dropped when that changes) and the
// channel reported.
void isdn_line::resources(card& c, uint8_t id, entity& e, const std::vector<element>& list) {
  call* k = call_of(e.call);
  if (k && k->state != call::connected && std::find(k->offered.begin(), k->offered.end(), id) != k->offered.end()) {
    call_res(c, id, e, list, false);
    return;
  }
  int end = -1;
  if (!(k = owned_call(c, id, e, &end, true)))
    return;
  const element* cai = find_element(list, code::cai);
  if (!cai || cai->content.empty() ||
      (cai->content[0] == code::line_interconnect && !(c.profile.manufacturer & interconnect_local))) {
    c.port->answer(id, code::wrong_ie, 0);
    return;
  }
  leg& l = k->ends[end];
  if (l.layer1 != cai->content[0]) {
    drop_data(*k, end);
    drop_data(*k, 1 - end);
    l.decoder = hdlc_decoder();
    l.layer1 = cai->content[0];
    l.li_call = 0;
    l.li_end = -1;
    l.li_mixer = false;
  }
  c.port->answer(id, code::ok, 0);
  if (l.channel) {
    sig_indicate(l, code::info, channel_element(l.channel));
    view(k, c.number, l.channel);
  }
}

// The network refuses what the card asked: its reject message, the indication with the cause.
void isdn_line::reject(call& k, int end, uint8_t message, uint8_t ind, uint8_t reason) {
  dchannel(k, end, false, message, {{q931::cause, q931::cause_content(reason, false)}});
  sig_indicate(k.ends[end], ind, cause_list(reason));
}

// Hold gives the B channel back: nothing is carried to or from the held end until it is
// retrieved, on its old channel when that is free, else on any free one.
void isdn_line::hold(card& c, uint8_t id, entity& e) {
  int end = -1;
  call* k = owned_call(c, id, e, &end);
  if (!k)
    return;
  c.port->answer(id, code::ok, 0);
  leg& l = k->ends[end];
  dchannel(*k, end, true, q931::hold, {});
  if (k->state != call::connected || l.held) {
    reject(*k, end, q931::hold_reject, code::hold_rej, cause::wrong_state);
    return;
  }
  drop_data(*k, end);
  drop_data(*k, 1 - end);
  l.held = true;
  l.held_channel = l.channel;
  int channel = std::exchange(l.channel, 0);
  if (channel)
    c.channel_calls[channel - 1] = 0;
  dchannel(*k, end, false, q931::hold_ack, {});
  sig_indicate(l, code::hold_ack, {});
  view(nullptr, c.number, channel);
}

void isdn_line::retrieve(card& c, uint8_t id, entity& e) {
  int end = -1;
  call* k = owned_call(c, id, e, &end);
  if (!k)
    return;
  c.port->answer(id, code::ok, 0);
  leg& l = k->ends[end];
  dchannel(*k, end, true, q931::retrieve, {});
  int channel = !l.held ? 0
                : l.held_channel && !c.channel_calls[l.held_channel - 1] ? l.held_channel
                                                                           : free_channel(c);
  if (!channel) {
    reject(*k, end, q931::retrieve_reject, code::retrieve_rej, l.held ? cause::no_circuit : cause::wrong_state);
    return;
  }
  l.held = false;
  l.channel = channel;
  c.channel_calls[channel - 1] = k->id;
  dchannel(*k, end, false, q931::retrieve_ack,
           {{q931::channel_identification, q931::channel_content(channel, c.primary_rate())}});
  sig_indicate(l, code::retrieve_ack, channel_element(channel));
  view(k, c.number, channel);
}

// S_SERVICE: the transfer (service 6) of a call that the interconnect joins to another call
// (across cards that takes cross-board support, and the card then asks the other card to join
// with VSJOIN), or else of the call and the card's other call that the CAI names by its entity.
void isdn_line::s_service(card& c, uint8_t id, entity& e, const std::vector<element>& list) {
  int end = -1;
  call* k = owned_call(c, id, e, &end, true);
  if (!k)
    return;
  const element* cai = find_element(list, code::cai);
  if (!cai || cai->content.empty()) {
    c.port->answer(id, code::wrong_ie, 0);
    return;
  }
  c.port->answer(id, code::ok, 0);
  uint8_t service = cai->content[0];
  leg& l = k->ends[end];
  dchannel(*k, end, true, q931::facility, {});
  dchannel(*k, end, false, q931::facility, {});
  if (service == explicit_call_transfer) {
    leg* partner = joined_to(*k, end);
    bool across = partner && partner->card != c.number;
    if (partner && (!across || (c.profile.manufacturer2 & cross_board_support))) {
      sig_indicate(l, code::s_service, service_result(service, 0));
      if (across)
        sig_indicate(l, code::vswitch_ind, vsjoin(vsjoin_indication, 1));
      return;
    }
    if (!partner && cai->content.size() >= 2 && transfer(c, *k, end, cai->content[1]))
      return;
  }
  uint8_t reason = service == explicit_call_transfer ? cause::wrong_state : cause::not_implemented;
  sig_indicate(l, code::s_service_rej, service_result(service, reason));
}

// The network's transfer of two calls of the card, the peer named by its signalling entity: their
// other ends talk to each other from now on, and the card is let go of both.
bool isdn_line::transfer(card& c, call& k, int end, uint8_t peer) {
  auto it = c.entities.find(peer);
  call* p = it == c.entities.end() || it->second.type != code::dsig ? nullptr : call_of(it->second.call);
  int peer_end = p ? end_of(*p, c.number, peer) : -1;
  if (peer_end < 0 || p == &k || p->state != call::connected)
    return false;
  sig_indicate(k.ends[end], code::s_service, service_result(explicit_call_transfer, 0));
  let_go(k, end);
  let_go(*p, peer_end);
  k.ends[end].li_call = p->id;
  k.ends[end].li_end = peer_end;
  p->ends[peer_end].li_call = k.id;
  p->ends[peer_end].li_end = end;
  return true;
}

// The card's end of a transferred call is released towards the card (its entities told, its
// channel free, its record written); the network keeps it to join the call's other end.
void isdn_line::let_go(call& k, int end) {
  leg& l = k.ends[end];
  card* c = card_of(l.card);
  net_down(k, end, true);
  dchannel(k, end, false, q931::disconnect, {{q931::cause, q931::cause_content(cause::normal, false)}});
  dchannel(k, end, true, q931::release, {});
  dchannel(k, end, false, q931::release_complete, {});
  if (auto it = c->entities.find(l.sig); it != c->entities.end()) {
    it->second.call = 0;
    c->port->indicate(l.sig, code::hangup, 0, cause_list(cause::normal));
  }
  record(k, end, cause::normal);
  if (l.channel && c->channel_calls[l.channel - 1] == k.id)
    c->channel_calls[l.channel - 1] = 0;
  view(nullptr, c->number, std::exchange(l.channel, 0));
  l.sig = l.net = 0;
  l.held = false;
  l.transferred = true;
}

// SSEXT_REQ, and the network's trigger given back (request 49): taken in a call, nothing follows.
void isdn_line::ssext(card& c, uint8_t id, entity& e) {
  int end = -1;
  call* k = owned_call(c, id, e, &end);
  if (!k)
    return;
  c.port->answer(id, code::ok, 0);
  dchannel(*k, end, true, q931::facility, {});
}

// VSWITCH_REQ in a call: the other card's join (VSJOIN request in state 2) is answered with this
// card's VSJOIN request in state 3; everything else is taken without a word.
void isdn_line::vswitch(card& c, uint8_t id, entity& e, const std::vector<element>& list) {
  int end = -1;
  call* k = owned_call(c, id, e, &end);
  if (!k)
    return;
  c.port->answer(id, code::ok, 0);
  const element* join = find_element(list, code::esc_vswitch, escape_codeset);
  if (join && join->content.size() == vsjoin_size && join->content[0] == vsjoin_request && join->content[2] == 1 &&
      join->content[6] == 3 && join->content[7] == 2)
    sig_indicate(k->ends[end], code::vswitch_req, vsjoin(vsjoin_request, 3));
}

bool isdn_line::far_ssext(int number, int channel, const bytes& data) {
  card* c = card_of(number);
  if (!c || channel < 1 || channel > c->channels)
    return false;
  call* k = call_of(c->channel_calls[channel - 1]);
  int end = !k ? -1 : k->ends[0].card == number && k->ends[0].channel == channel ? 0 : 1;
  if (!k || !k->ends[end].sig || !c->entities.count(k->ends[end].sig))
    return false;
  dchannel(*k, end, false, q931::facility, {});
  sig_indicate(k->ends[end], code::ssext_ind, data);
  return true;
}

// N_UDATA on a B channel handed to the interconnect: the endpoint query names the channel, the
// activation joins it with another call's endpoint, the mixer table completes the join.
void isdn_line::interconnect(card& c, uint8_t id, call& k, int end, const bytes& data) {
  leg& l = k.ends[end];
  c.port->answer(id, code::ok, 1);
  switch (data[0]) {
    case li_endpoint: {
      bytes answer{li_endpoint};
      bytes point = endpoint_of(c.number, k.id, end, l.channel);
      answer.insert(answer.end(), point.begin(), point.end());
      answer.push_back(data.size() >= 3 ? data[1] : 0);
      answer.push_back(data.size() >= 3 ? data[2] : 0);
      answer.insert(answer.end(), {0, 0});
      net_indicate(l, code::n_udata, answer);
      return;
    }
    case li_activate: {
      uint16_t result = 1;  // no such endpoint
      if (data.size() >= activation_size && data[1] == 'L' && data[2] == 'I') {
        int other_card = data[3] | data[4] << 8;
        uint32_t other_call = data[5] | data[6] << 8 | data[7] << 16 | static_cast<uint32_t>(data[8]) << 24;
        int other_end = data[9];
        call* p = call_of(other_call);
        card* oc = card_of(other_card);
        if (p && oc && other_end < 2 && p->ends[other_end].card == other_card && p->state == call::connected &&
            p->ends[other_end].layer1 == code::line_interconnect && !(p == &k && other_end == end)) {
          bool across = other_card != c.number;
          result = across && !((c.profile.manufacturer & interconnect_cross) &&
                               (oc->profile.manufacturer & interconnect_cross))
                       ? 2  // no interconnect between these cards
                       : 0;
        }
        if (!result) {
          l.li_call = other_call;
          l.li_end = other_end;
        }
      }
      net_indicate(l, code::n_udata, {li_activate, static_cast<uint8_t>(result), static_cast<uint8_t>(result >> 8)});
      return;
    }
    default: {  // the mixer table: one per kind of card
      bool fits = c.primary_rate() ? data[0] == li_mixer_pri && data.size() == 3
                                   : data[0] == li_mixer_bri && data.size() == 21;
      l.li_mixer = fits;
      net_indicate(l, code::n_udata, {data[0], static_cast<uint8_t>(fits ? 0 : 1), 0});
      return;
    }
  }
}

isdn_line::leg* isdn_line::joined_to(const call& k, int end, call** partner_call) {
  auto interconnected = [](const leg& l) {
    return !l.held && l.layer1 == code::line_interconnect && l.li_mixer;
  };
  const leg& l = k.ends[end];
  if (!l.card || !l.li_call || !(l.transferred || interconnected(l)))
    return nullptr;
  call* p = call_of(l.li_call);
  if (!p || p->state != call::connected || k.state != call::connected)
    return nullptr;
  leg& q = p->ends[l.li_end];
  if (q.li_call != k.id || q.li_end != end || (l.transferred ? !q.transferred : !interconnected(q)))
    return nullptr;
  if (partner_call)
    *partner_call = p;
  return &q;
}

std::pair<isdn_line::call*, int> isdn_line::route(call& k, int to) {
  call* p = nullptr;
  if (joined_to(k, to, &p))
    return {p, 1 - k.ends[to].li_end};
  return {&k, to};
}

}  // namespace vsim::line
