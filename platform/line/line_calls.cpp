// Signalling: listening, calls placed, offered, alerted, answered, rejected and cleared, and the
// questions a card answers alone (law and profile, supported services, layer-1 state).
#include <algorithm>
#include <utility>

#include "line.h"
#include "line_state.h"
#include "q931.h"

namespace vsim::line {

namespace {

// Writes little-endian, lowest byte first, over bytes that are already there: 0x00001FFF becomes
// FF 1F 00 00. The buffer must already hold at least at + 4 bytes.
void put_u32(bytes& to, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++)
    to[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

bytes law_and_profile(int channels, const card_profile& words) {
  bytes list;
  put_escape(list, code::esc_law, {0x00});  // A-law
  put_escape(list, 0x7B, {0, 0, 0, 0});
  // The block starts zeroed at its full 64 bytes because the fields are written at fixed offsets;
  // the last one, at 56, ends at byte 59. Bytes that nobody sets stay 0.
  bytes profile(64, 0);
  profile[2] = static_cast<uint8_t>(channels);
  const uint32_t b1 = 0x000003FF, b2 = 0x00001FFF, b3 = 0x000000FF;  // protocols the line carries
  put_u32(profile, 8, b1);
  put_u32(profile, 12, b2);
  put_u32(profile, 16, b3);
  put_u32(profile, 44, words.manufacturer);
  put_u32(profile, 56, words.manufacturer2);
  put_escape(list, code::esc_profile, profile);
  list.push_back(0);
  return list;
}

// Takes the first byte of the entity's cai element. With no element, or an empty one, the caller's
// default stands: 0x05 for a placed call, the value taken over from the caller for an answered
// one.
uint8_t layer1_of(const std::vector<element>& list, uint8_t otherwise) {
  const element* cai = find_element(list, code::cai);
  return cai && !cai->content.empty() ? cai->content[0] : otherwise;
}

}  // namespace

bytes setup_bearer(const isdn_line::call& k) {
  // A bearer capability given by the caller is passed on untouched; the service bytes are only
  // translated when there is none.
  if (!k.bearer.empty())
    return k.bearer;
  // Missing bytes count as 0, so a call with neither bearer nor service takes the default branch
  // and gets 88 90, while a service of just {1} gets 80 90 A3.
  const uint8_t service = k.service.empty() ? 0 : k.service[0];
  const uint8_t add_info = k.service.size() > 1 ? k.service[1] : 0;
  switch (service) {
    case 1:  // telephony: ISDN speech, analogue devices (fax, modem) as 3.1 kHz audio, 7 kHz audio
      if (add_info == 2)
        return {0x90, 0x90, 0xA3};
      if (add_info == 3)
        return {0x91, 0x90};
      return {0x80, 0x90, 0xA3};
    case 2:  // analogue services
      return {0x90, 0x90, 0xA3};
    default:  // data and everything else on 64 kbit/s
      return {0x88, 0x90};
  }
}

void isdn_line::signalling(card& c, uint8_t id, entity& e, uint8_t req, const bytes& data, const std::vector<element>& list) {
  switch (req) {
    case code::indicate:
    case code::listen_req:
      // A nonzero call id means the entity is busy with a call, and an entity never listens while
      // it has one. The offer loop relies on the same two fields.
      if (e.call) {
        c.port->answer(id, code::wrong_command, 0);
        return;
      }
      e.listening = true;
      c.port->answer(id, code::ok, 0);
      return;
    case code::call_req:
      call_req(c, id, e, list);
      return;
    case code::call_alert:
      call_alert(c, id, e);
      return;
    case code::call_res:
      call_res(c, id, e, list);
      return;
    case code::hangup:
    case code::reject:
      hangup(c, id, e, req, list);
      return;
    case code::info:
      info_req(c, id, e, data, list);
      return;
    case code::resources:
      resources(c, id, e, list);
      return;
    case code::hold:
      hold(c, id, e);
      return;
    case code::retrieve:
      retrieve(c, id, e);
      return;
    case code::s_service:
      s_service(c, id, e, list);
      return;
    case code::ssext_req:
    case code::ssext_ind:  // the redirect the network asked for is given back
      ssext(c, id, e);
      return;
    case code::vswitch_req:
      vswitch(c, id, e, list);
      return;
    case code::law_req:
      c.port->answer(id, code::ok, 0);
      c.port->indicate(id, code::info, 0, law_and_profile(c.channels, c.profile));
      return;
    case code::s_supported: {
      c.port->answer(id, code::ok, 0);
      bytes services;
      bytes mask(4);
      put_u32(mask, 0, supported_services);
      put_element(services, code::cai, mask);
      services.push_back(0);
      c.port->indicate(id, code::s_supported, 0, services);
      return;
    }
    case code::status_req: {
      c.port->answer(id, code::ok, 0);
      bytes status;
      // Reports 7 with layer 1 up and 6 with it down, the same two values that sig_ctrl takes to
      // switch it.
      put_escape(status, code::esc_status, {static_cast<uint8_t>(c.layer1 ? 7 : 6), 0});
      c.port->indicate(id, code::info, 0, status);
      return;
    }
    case code::sig_ctrl: {
      const element* l1 = find_element(list, code::layer1_control);
      // Only the exact two bytes FF 06 or FF 07 are accepted. Anything else is answered with
      // wrong_ie and leaves layer 1 as it was.
      if (!l1 || l1->content.size() != 2 || l1->content[0] != 0xFF ||
          (l1->content[1] != 6 && l1->content[1] != 7)) {
        c.port->answer(id, code::wrong_ie, 0);
        return;
      }
      c.port->answer(id, code::ok, 0);
      // 7 lifts the block that call_req and offer test; 6 sets it and clears the card's calls as
      // well.
      if (l1->content[1] == 7) {
        c.layer1_off = false;
        layer1(c, true);
      } else {
        layer1_off(c);
      }
      return;
    }
    default:
      c.port->answer(id, code::unknown_command, 0);
      return;
  }
}

void isdn_line::call_req(card& c, uint8_t id, entity& e, const std::vector<element>& list) {
  if (e.call) {
    c.port->answer(id, code::wrong_command, 0);
    return;
  }
  // The request itself is accepted and the failure follows as a HANGUP indication. No call object
  // exists yet, so the entity keeps its state and no record is written.
  if (c.layer1_off) {  // no SETUP can leave the card
    c.port->answer(id, code::ok, 0);
    c.port->indicate(id, code::hangup, 0, cause_list(cause::out_of_order));
    return;
  }
  auto k = std::make_unique<call>();
  k->id = next_call_++;
  if (const element* called = find_element(list, q931::called_number))
    k->called = number_digits(called->content);
  if (const element* calling = find_element(list, q931::calling_number))
    k->calling = number_digits(calling->content);
  if (k->calling.empty() && !c.numbers.empty())
    k->calling = c.numbers.front();  // the network gives the line's own number
  // The bearer capability wins. The service element, code 0x01 in codeset 6, is read only when the
  // bearer is missing.
  if (const element* bc = find_element(list, q931::bearer_capability))
    k->bearer = bc->content;
  else if (const element* sin = find_element(list, 0x01, 6))
    k->service = sin->content;
  if (const element* llc = find_element(list, q931::low_layer_compatibility))
    k->llc = llc->content;
  if (const element* sub = find_element(list, q931::calling_subaddress))
    k->calling_sub = sub->content;
  if (const element* sub = find_element(list, q931::called_subaddress))
    k->called_sub = sub->content;
  k->setup_ms = now();
  leg& caller = k->ends[0];
  caller.card = c.number;
  caller.sig = id;
  // Call references wrap at 15 bits on a primary rate card and at 7 bits otherwise: a counter at
  // 130 gives 130 & 0x7F = 2 on a basic rate card.
  caller.reference = c.next_reference++ & (c.primary_rate() ? 0x7FFF : 0x7F);
  caller.card_allocated = true;
  caller.layer1 = layer1_of(list, 0x05);
  // The entity stops listening when it places a call, and finish later clears only its call id, so
  // it has to ask to listen again.
  e.listening = false;
  e.call = k->id;
  // The reference is taken before the pointer moves into the map. The move changes the owner but
  // not the call's address, so placed stays valid until finish erases the call.
  call& placed = *k;
  calls_[k->id] = std::move(k);
  c.port->answer(id, code::ok, 0);
  layer1(c, true);

  // The third argument gives the direction: true for a message the card sends, false for one from
  // the network. The caller's SETUP names no channel, so it can go out before one is chosen.
  dchannel(placed, 0, true, q931::setup, setup_elements(placed, 0));

  // Channels count from 1 and 0 means none is free, which is why the channel_calls index is always
  // channel - 1.
  caller.channel = free_channel(c);
  if (!caller.channel) {
    // The network refuses the SETUP at once: the call reference is released without a DISCONNECT.
    dchannel(placed, 0, false, q931::release_complete,
             {{q931::cause, q931::cause_content(cause::no_circuit, false)}});
    // Marks the leg as already cleared, so that finish leaves out the DISCONNECT exchange. The
    // entity still gets its HANGUP, and the call still gets its record.
    caller.released = true;
    finish(placed, cause::no_circuit, -1);
    return;
  }
  // Books the channel under this call's id. The entry has to match that id when finish frees the
  // channel.
  c.channel_calls[caller.channel - 1] = placed.id;
  dchannel(placed, 0, false, q931::call_proceeding,
           {{q931::channel_identification, q931::channel_content(caller.channel, c.primary_rate())}});
  bytes proceeding = message_type_element(q931::call_proceeding);
  bytes channel = channel_element(caller.channel);
  proceeding.insert(proceeding.end(), channel.begin(), channel.end());
  sig_indicate(caller, code::info, proceeding);
  view(&placed, c.number, caller.channel);
  // The number is checked only after the call is proceeding, so a caller without a called number
  // sees CALL PROCEEDING first and then a HANGUP with invalid_number.
  if (placed.called.empty()) {
    finish(placed, cause::invalid_number, -1);
    return;
  }
  if (placed.called == placed.calling) {
    finish(placed, cause::busy, -1);  // calling oneself finds one's own line busy
    return;
  }
  // Has to be the last step: offer may end the call at once, and placed then refers to an erased
  // object.
  offer(placed);
}

// Routes the call by its called number: a fault scripted for the number, a card owning it, or
// the far end.
void isdn_line::offer(call& k) {
  uint32_t id = k.id;
  // A scripted fault is looked up before the owner, so it also applies to numbers that belong to a
  // card. Kind none drops through to normal routing.
  if (auto f = faults_.find(k.called); f != faults_.end()) {
    switch (f->second.kind) {
      case fault::busy:
        finish(k, cause::busy, -1);
        return;
      case fault::cause:
        finish(k, f->second.cause, -1);
        return;
      // The call is left waiting with no card on the answering end and only a deadline: at 1000 ms
      // with a wait of 5000 ms, that is 6000.
      case fault::no_answer:
        k.ends[1].card = 0;
        k.no_answer_at_ms = now() + no_answer_ms_;
        active_.insert(k.id);
        return;
      case fault::none:
        break;
    }
  }
  card* to = owner_of(k.called);
  if (!to) {
    bool answers = far_answers_.count(k.called), early = far_early_.count(k.called);
    // Card 0 stands for the far end. A far-end caller cannot reach another far-end number, and a
    // card's caller reaches only numbers set to answer or to give early sound; the rest end as
    // unallocated.
    if (k.ends[0].card == 0 || (!answers && !early)) {
      finish(k, cause::unallocated, -1);
      return;
    }
    k.ends[1].card = 0;
    // With both settings on, PROGRESS comes before ALERTING and CONNECT. With early alone the
    // caller hears the far end but the call still runs into the no-answer deadline.
    if (early)
      early_connect(k);
    if (answers) {
      far_answers(k);
    } else {
      k.no_answer_at_ms = now() + no_answer_ms_;
      active_.insert(k.id);
    }
    return;
  }
  if (to->layer1_off) {
    finish(k, cause::out_of_order, -1);
    return;
  }
  leg& answerer = k.ends[1];
  answerer.card = to->number;
  answerer.reference = to->next_reference++ & (to->primary_rate() ? 0x7FFF : 0x7F);
  // The answering leg starts with the caller's layer 1 value; call_res replaces it if the answer
  // brings its own.
  answerer.layer1 = k.ends[0].layer1;
  // The test stands before the channel is chosen. With no channel and no entity on the leg, finish
  // later sends no clearing messages for it and writes no record.
  if (to->port->silent()) {  // the SETUP goes unanswered until the no-answer time is up
    k.no_answer_at_ms = now() + no_answer_ms_;
    active_.insert(k.id);
    return;
  }
  answerer.channel = free_channel(*to);
  if (!answerer.channel) {
    finish(k, cause::busy, -1);
    return;
  }
  // One listener of each application (KEY) is offered the call, and every listener without one.
  std::vector<uint8_t> listeners;
  std::vector<bytes> keys;
  // With listeners keyed K1, K1, none and none, three are offered the call: the first K1 and both
  // without a key. The second K1 goes on listening for a later call.
  for (auto& [eid, e] : to->entities) {
    if (e.type != code::dsig || !e.listening || e.call)
      continue;
    if (!e.key.empty() && std::find(keys.begin(), keys.end(), e.key) != keys.end())
      continue;
    if (!e.key.empty())
      keys.push_back(e.key);
    listeners.push_back(eid);
  }
  if (listeners.empty()) {
    // The channel is not booked yet. Setting it back to 0 makes finish treat the leg as never
    // offered, with no DISCONNECT and no record for it.
    answerer.channel = 0;
    finish(k, cause::no_user_responding, -1);
    return;
  }
  // From here on the channel belongs to the call, although several entities may still compete for
  // it. They share this one channel and one SETUP.
  to->channel_calls[answerer.channel - 1] = id;
  layer1(*to, true);
  dchannel(k, 1, false, q931::setup, setup_elements(k, 1));

  bytes offer;
  put_element(offer, q931::called_number, q931::number_content(0x01, k.called));
  if (!k.calling.empty()) {
    bytes calling{0x01, 0x83};  // unknown type, ISDN plan; provided by the network
    calling.insert(calling.end(), k.calling.begin(), k.calling.end());
    put_element(offer, q931::calling_number, calling);
  }
  bytes channel = channel_element(answerer.channel);
  offer.insert(offer.end(), channel.begin(), channel.end());
  // The card's application gets the caller's bearer or service as it was sent, not the translation
  // that setup_bearer makes for the D channel. With neither, both give 88 90.
  if (!k.bearer.empty()) {
    put_element(offer, q931::bearer_capability, k.bearer);
  } else if (!k.service.empty()) {
    offer.push_back(0x96);
    put_element(offer, 0x01, k.service);
  } else {
    put_element(offer, q931::bearer_capability, {0x88, 0x90});
  }
  if (!k.llc.empty())
    put_element(offer, q931::low_layer_compatibility, k.llc);
  if (!k.calling_sub.empty())
    put_element(offer, q931::calling_subaddress, k.calling_sub);
  if (!k.called_sub.empty())
    put_element(offer, q931::called_subaddress, k.called_sub);
  // Each listener is tied to the call in both directions, by e.call and by the offered list.
  // call_res, withdraw_offer and finish have to undo both sides.
  for (uint8_t eid : listeners) {
    entity& e = to->entities[eid];
    e.listening = false;
    e.call = id;
    k.offered.push_back(eid);
    to->port->indicate(eid, code::indicate, 0, offer);
  }
  // The no-answer time starts with the offer and is not extended by alerting; connect sets the
  // deadline to 0.
  k.no_answer_at_ms = now() + no_answer_ms_;
  active_.insert(k.id);
  view(&k, to->number, answerer.channel);
}

// The elements of the SETUP an end sees: the caller's as it sent it, the answerer's as the
// network delivers it, with its B channel.
std::vector<std::pair<uint8_t, bytes>> isdn_line::setup_elements(const call& k, int end) const {
  std::vector<std::pair<uint8_t, bytes>> setup{{q931::bearer_capability, setup_bearer(k)}};
  // For end 1 the leg must already have its card and channel, because the card is looked up with
  // at(). offer sets both before it builds this SETUP.
  if (end == 1)
    setup.push_back({q931::channel_identification,
                     q931::channel_content(k.ends[1].channel, cards_.at(k.ends[1].card)->primary_rate())});
  if (!k.calling.empty())
    setup.push_back({q931::calling_number, q931::number_content(0x01, k.calling)});
  if (!k.calling_sub.empty())
    setup.push_back({q931::calling_subaddress, k.calling_sub});
  if (!k.called.empty())
    setup.push_back({q931::called_number, q931::number_content(0x01, k.called)});
  if (!k.called_sub.empty())
    setup.push_back({q931::called_subaddress, k.called_sub});
  if (!k.llc.empty())
    setup.push_back({q931::low_layer_compatibility, k.llc});
  return setup;
}

// Alerting and answer follow each other with no wait between them, so the caller gets the ALERTING
// info and then CALL_CON within the same request.
void isdn_line::far_answers(call& k) {
  k.state = call::alerting;
  sig_indicate(k.ends[0], code::info, message_type_element(q931::alerting));
  dchannel(k, 0, false, q931::alerting, {});
  connect(k);
}

// The caller hears the far end before it answers: the network's PROGRESS with the in-band
// indicator (not ISDN end to end) and the cause it gives with it; data crosses from now on.
void isdn_line::early_connect(call& k) {
  // Only this flag changes. The state stays short of connected, so the call can still be answered
  // or time out.
  k.early = true;
  const bytes cause{0x82, 0xF2}, progress{0x82, 0x81};
  dchannel(k, 0, false, q931::progress, {{q931::cause, cause}, {q931::progress_indicator, progress}});
  bytes info = message_type_element(q931::progress);
  put_element(info, q931::cause, cause);
  put_element(info, q931::progress_indicator, progress);
  sig_indicate(k.ends[0], code::info, info);
}

void isdn_line::call_alert(card& c, uint8_t id, entity& e) {
  call* k = call_of(e.call);
  // Only an entity still on the offered list may alert. One that has refused, or any entity once
  // the call is connected, gets wrong_command.
  if (!k || k->state == call::connected || std::find(k->offered.begin(), k->offered.end(), id) == k->offered.end()) {
    c.port->answer(id, code::wrong_command, 0);
    return;
  }
  c.port->answer(id, code::ok, 0);
  // Several offered entities may alert. The first one moves the state and informs the caller; the
  // others just get their OK, so the caller hears of it once.
  if (k->state == call::alerting)
    return;
  k->state = call::alerting;
  dchannel(*k, 1, true, q931::alerting, {});
  dchannel(*k, 0, false, q931::alerting, {});
  sig_indicate(k->ends[0], code::info, message_type_element(q931::alerting));
}

// CALL_RES answers the call; RESOURCES does too, and its entity is connected without a CALL_IND.
void isdn_line::call_res(card& c, uint8_t id, entity& e, const std::vector<element>& list, bool call_ind) {
  call* k = call_of(e.call);
  // The first answer wins: it connects the call and empties the offered list, so a later one fails
  // this test.
  if (!k || k->state == call::connected || std::find(k->offered.begin(), k->offered.end(), id) == k->offered.end()) {
    c.port->answer(id, code::wrong_command, 0);
    return;
  }
  c.port->answer(id, code::ok, 0);
  leg& answerer = k->ends[1];
  answerer.sig = id;
  answerer.layer1 = layer1_of(list, answerer.layer1);
  std::erase(k->offered, id);
  // Takes the list out of the call before the losers are told, so finish will not tell them again.
  // Offered to 3, 5 and 8 and answered by 5, the call releases 3 and 8 with non_selected.
  for (uint8_t other : std::exchange(k->offered, {})) {
    auto it = c.entities.find(other);
    if (it != c.entities.end()) {
      it->second.call = 0;
      c.port->indicate(other, code::hangup, 0, cause_list(cause::non_selected));
    }
  }
  // A network entity assigned before the answer is bound now.
  for (auto& [eid, n] : c.entities)
    if (n.type == code::net && n.sig == id && !answerer.net)
      answerer.net = eid;
  // The card's CONNECT has to come first, because connect adds the network's acknowledgement to
  // this end and its CONNECT to the caller.
  dchannel(*k, 1, true, q931::connect, {});
  connect(*k, call_ind);
}

// Both ends are told that the call is connected: CALL_CON to the caller, CALL_IND to the answerer.
void isdn_line::connect(call& k, bool call_ind) {
  k.state = call::connected;
  k.connect_ms = now();
  // Zero means no deadline, so the no-answer time cannot end a call that has been answered.
  k.no_answer_at_ms = 0;
  leg& caller = k.ends[0];
  leg& answerer = k.ends[1];
  // A leg with card 0 is the far end and has no D channel or entity to inform, so each half is
  // done only for a real card.
  if (caller.card) {
    dchannel(k, 0, false, q931::connect, {});
    dchannel(k, 0, true, q931::connect_ack, {});
    bytes con = channel_element(caller.channel);
    put_element(con, 0x4C, q931::number_content(0x01, k.called));  // connected number
    sig_indicate(caller, code::call_con, con);
    view(&k, caller.card, caller.channel);
  }
  if (answerer.card) {
    dchannel(k, 1, false, q931::connect_ack, {});
    if (call_ind)
      sig_indicate(answerer, code::call_ind, channel_element(answerer.channel));
    view(&k, answerer.card, answerer.channel);
  }
  // The far end connects its side of the B channel as soon as the call is up.
  if (!caller.card || !answerer.card) {
    int far = caller.card ? 1 : 0;
    // Acts only when the far end placed the call; the waiting connect then goes on the card's leg,
    // end 1. When the far end answered, far is 1 and nothing is queued here.
    if (far == 0) {
      k.ends[1].connect_waiting = true;
      net_connect_pending(k, 1);
    }
  }
}

void isdn_line::hangup(card& c, uint8_t id, entity& e, uint8_t req, const std::vector<element>& list) {
  // A cause sent by the entity is used first; without one, REJECT means rejected and HANGUP means
  // normal clearing.
  uint8_t reason = cause_of(list).value_or(req == code::reject ? cause::rejected : cause::normal);
  c.port->answer(id, code::ok, 0);
  call* k = call_of(e.call);
  if (!k) {
    // HANGUP without a call ends listening and is confirmed by an indication. An entity that was
    // not listening either gets only the OK.
    if (e.listening) {
      e.listening = false;
      c.port->indicate(id, code::hangup, 0, cause_list(cause::normal));
    }
    return;
  }
  // An end is found only for an entity that placed or answered the call, and its HANGUP ends the
  // call for both sides. One that was merely offered it withdraws alone.
  int end = end_of(*k, c.number, id);
  if (end >= 0) {
    finish(*k, reason, end);
    return;
  }
  withdraw_offer(*k, c, id, reason);
}

// An offered entity refuses the call: it is released; the call ends when nobody else has it.
void isdn_line::withdraw_offer(call& k, card& c, uint8_t sig, uint8_t reason) {
  std::erase(k.offered, sig);
  if (auto it = c.entities.find(sig); it != c.entities.end()) {
    it->second.call = 0;
    c.port->indicate(sig, code::hangup, 0, cause_list(cause::normal));
  }
  // The call ends only with the last refusal, and with that one's cause. If 4 refuses with 17 and
  // then 9 with 21, the caller is told 21.
  if (k.offered.empty() && !k.ends[1].sig) {
    dchannel(k, 1, true, q931::release_complete, {{q931::cause, q931::cause_content(reason, true)}});
    // RELEASE COMPLETE is already out, so rejected is passed as true to keep finish from adding a
    // DISCONNECT exchange on this end.
    finish(k, reason, 1, true);
  }
}

void isdn_line::info_req(card& c, uint8_t id, entity& e, const bytes& data, const std::vector<element>& list) {
  call* k = call_of(e.call);
  int end = k ? end_of(*k, c.number, id) : -1;
  // An offered entity does not own an end yet, but it may send information before it answers and
  // then counts as end 1.
  if (end < 0 && k && std::find(k->offered.begin(), k->offered.end(), id) != k->offered.end())
    end = 1;
  if (end < 0) {
    c.port->answer(id, code::wrong_command, 0);
    return;
  }
  c.port->answer(id, code::ok, 0);
  const element* progress = find_element(list, q931::progress_indicator);
  // A progress indicator makes this a PROGRESS message only until the call is connected; after
  // that the same element travels as INFORMATION.
  uint8_t type = progress && k->state != call::connected ? q931::progress : q931::information;
  // The D channel messages carry only codeset 0 elements with codes below 0x80, while the other
  // entity gets the request's data whole.
  std::vector<std::pair<uint8_t, bytes>> q931_elements;
  for (const element& el : list)
    if (el.codeset == 0 && el.code < 0x80)
      q931_elements.push_back({el.code, el.content});
  dchannel(*k, end, true, type, q931_elements);
  dchannel(*k, 1 - end, false, type, q931_elements);
  bytes forwarded = message_type_element(type);
  forwarded.insert(forwarded.end(), data.begin(), data.end());
  sig_indicate(k->ends[1 - end], code::info, forwarded);
}

// Layer 1 switched off: every call of the card is cleared, and none is placed or offered until it
// is switched on again.
void isdn_line::layer1_off(card& c) {
  c.layer1_off = true;
  // The ids are gathered first because finish erases from calls_, which must not happen during the
  // loop over it. The break lists a call once even if both its ends are on this card.
  std::vector<uint32_t> gone;
  for (auto& [cid, k] : calls_)
    for (const leg& l : k->ends)
      if (l.card == c.number && !l.transferred) {
        gone.push_back(cid);
        break;
      }
  // Each id is looked up again, since ending one call can also have ended another on the list that
  // was joined to it by a transfer.
  for (uint32_t cid : gone)
    if (call* k = call_of(cid))
      finish(*k, cause::out_of_order, -1);
  // Layer 1 goes down last, after the clearing messages of the calls have gone over the D channel.
  layer1(c, false);
}

// Ends the call: network connections down, each card end told with the cause (the end that
// cleared gets normal clearing), channels freed, one record per card end.
void isdn_line::finish(call& k, uint8_t reason, int initiator, bool rejected) {
  // Copied because k is destroyed when it is erased from calls_, while the id is still needed
  // after that.
  uint32_t id = k.id;
  std::vector<uint32_t> transferred_to;  // a transfer made the two calls one: both end
  for (int end = 0; end < 2; end++) {
    leg& l = k.ends[end];
    card* c = card_of(l.card);
    if (l.transferred)
      transferred_to.push_back(l.li_call);
    if (!c || l.transferred)
      continue;
    net_down(k, end, true);
    // An initiator of -1 matches neither end, so both are told the reason. With initiator 0 and
    // cause 17, end 0 is told normal clearing and end 1 is told 17.
    bool cleared_here = end == initiator;
    // Skips the exchange for a leg already released, for the end that refused the call itself, and
    // for an answering leg that never got a channel or an entity.
    if (!l.released && !(rejected && cleared_here) && (l.channel || l.sig || end == 0)) {
      // Whoever clears sends DISCONNECT, the other side replies RELEASE, and the first closes with
      // RELEASE COMPLETE. The two branches are the same exchange with the directions swapped.
      if (cleared_here) {
        dchannel(k, end, true, q931::disconnect, {{q931::cause, q931::cause_content(reason, true)}});
        dchannel(k, end, false, q931::release, {});
        dchannel(k, end, true, q931::release_complete, {});
      } else if (end == 1 && !l.channel && !l.held) {
        // never offered on this card
      } else {
        dchannel(k, end, false, q931::disconnect, {{q931::cause, q931::cause_content(reason, false)}});
        dchannel(k, end, true, q931::release, {});
        dchannel(k, end, false, q931::release_complete, {});
      }
    }
    uint8_t told = cleared_here ? cause::normal : reason;
    if (l.sig) {
      if (auto it = c->entities.find(l.sig); it != c->entities.end()) {
        it->second.call = 0;
        c->port->indicate(l.sig, code::hangup, 0, cause_list(told));
      }
    }
    // Entities still being offered the call belong to end 1 only. The list is empty once somebody
    // has answered, so nobody is told twice.
    for (uint8_t sig : k.offered)
      if (auto it = c->entities.find(sig); end == 1 && it != c->entities.end()) {
        it->second.call = 0;
        c->port->indicate(sig, code::hangup, 0, cause_list(told));
      }
    // Frees the channel only if the table still names this call, so that a booking made for
    // another call is left alone.
    if (l.channel && c->channel_calls[l.channel - 1] == id)
      c->channel_calls[l.channel - 1] = 0;
    if (l.channel || end == 0 || l.sig)
      record(k, end, reason);
    view(nullptr, l.card, l.channel);
  }
  // Data the far end received but nobody fetched outlives the call, kept under its id.
  for (leg& l : k.ends)
    if (l.card == 0 && !l.far_received.empty())
      far_left_[id] = std::move(l.far_received);
  // Keeps at most 32 such leftovers and drops the rest from the front of the container.
  while (far_left_.size() > 32)
    far_left_.erase(far_left_.begin());
  // The call must be gone before its transfer partners are finished. A partner that points back
  // then finds no call under this id, and the mutual clearing stops there.
  calls_.erase(id);
  active_.erase(id);
  for (uint32_t other : transferred_to)
    if (call* p = call_of(other))
      finish(*p, reason, -1);
}

}  // namespace vsim::line
