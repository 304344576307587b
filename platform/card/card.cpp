/*
 * Plays one adapter behind a plain request function. A request is recorded, then either served on
 * the spot (the synchronous ones) or turned into queued events by the card itself, its management
 * tree or the line. Nothing asynchronous calls the client directly: request queues and raises an
 * interrupt, and service later takes one event at a time and runs the client's callback. An entity
 * ties a client's block to an id and owns its waiting indications, so an indication event may
 * outlive its entity and is then dropped. A client learns its id from the answer to its ASSIGN.
 */
#include "card.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <linux24/kernel.h>

#include "kernel/sim.h"
#include "core.h"

namespace vsim {
namespace {

// Each card needs a request function of its own: one entry point per slot.
Card* slots[CoreDriver::max_cards];

// The request function gets only the entity block, so the slot number is compiled into each
// instance. An empty slot ignores the call.
template <size_t N>
void slot_entry(vorn_entity* e) {
  if (slots[N])
    slots[N]->request(e);
}

template <size_t... I>
constexpr std::array<vorn_request_fn, sizeof...(I)> make_entries(std::index_sequence<I...>) {
  return {&slot_entry<I>...};
}

constexpr auto entries = make_entries(std::make_index_sequence<CoreDriver::max_cards>());

constexpr vorn_u32 dma_base = 0x10000000;
constexpr int dma_descriptors = 32;
constexpr size_t transcript_limit = 4096;

bool is_entity_type(vorn_u8 id) { return (id & 0x1F) == 0; }

// The request's transmit pieces, gathered.
std::vector<vorn_u8> gathered(const vorn_entity* e) {
  std::vector<vorn_u8> data;
  for (int i = 0; i < e->XNum && e->X; i++)
    if (e->X[i].length && e->X[i].data)
      data.insert(data.end(), e->X[i].data, e->X[i].data + e->X[i].length);
  return data;
}

}  // namespace

Card::Card(CoreDriver& core, int slot, CardConfig config)
    : core_(core), slot_(slot), config_(std::move(config)), management_(config_), control_(config_) {
  slots[slot_] = this;
}

Card::~Card() {
  // A pending retry timer holds a pointer to this card, so each is cancelled and freed before the
  // card goes.
  run("card", [this] {
    for (Retry* retry : retries_) {
      del_timer(&retry->timer);
      delete retry;
    }
  });
  slots[slot_] = nullptr;
}

vorn_adapter_descriptor Card::descriptor() const {
  return {config_.type, config_.channels, config_.features, entries[slot_]};
}

void Card::plug() {
  plugged_ = true;
  // On the line before clients learn of the card from the directory.
  if (on_line())
    core_.line().add_card(config_.logical_number, config_.channels, line::parse_numbers(config_.number), *this,
                          config_.profile);
  core_.directory().add(descriptor());
}

void Card::unplug() {
  plugged_ = false;
  entities_.clear();
  events_.clear();
  held_.clear();
  if (on_line())
    core_.line().remove_card(config_.logical_number);
  core_.directory().remove(entries[slot_]);
}

void Card::answer_next_with(vorn_u8 rc) { next_rc_ = rc; }

void Card::set_silent(bool silent) { silent_ = silent; }

void Card::hold_answers(bool hold) {
  hold_ = hold;
  if (!hold)
    deliver_held_answers();
}

void Card::deliver_held_answers() {
  run("card", [this] {
    events_.insert(events_.end(), held_.begin(), held_.end());
    held_.clear();
    core_.raise_interrupt();
  });
}

std::vector<vorn_u8> Card::entities(vorn_u8 type) const {
  std::vector<vorn_u8> ids;
  for (const auto& [id, entity] : entities_)
    if (entity.type == type)
      ids.push_back(id);
  return ids;
}

void Card::record(vorn_entity* e, bool sync) {
  CardRequest r{jiffies, sync, 0, e->Id, sync ? e->Rc : e->Req, e->ReqCh, {}};
  if (!sync) {
    auto it = entities_.find(e->Id);
    // An unassigned Id is taken as a type: its top three bits, 0x63 giving 0x60. The entity is
    // looked up before the request is carried out, since a REMOVE erases it.
    r.entity_type = it != entities_.end() ? it->second.type : static_cast<vorn_u8>(e->Id & 0xE0);
    r.data = gathered(e);
  }
  // Bounded, so that a host running for days does not grow with every request: the older half
  // goes when it is full.
  if (transcript_.size() >= transcript_limit)
    transcript_.erase(transcript_.begin(), transcript_.begin() + transcript_limit / 2);
  transcript_.push_back(std::move(r));
}

void Card::request(vorn_entity* e) {
  if (!plugged_)
    return;
  if (e->Req == 0) {
    record(e, true);
    sync_request(e);
    return;
  }
  record(e, false);
  e->wide_id_high = 1;  // taken
  // Taken before the silent check, so a silent card uses up the scripted code too; a synchronous
  // request leaves it for the next one.
  std::optional<vorn_u8> scripted = std::exchange(next_rc_, std::nullopt);
  if (silent_)
    return;
  auto entity = entities_.find(e->Id);
  // free_id never hands out an id whose low five bits are zero, so such an Id can only be a type
  // and means ASSIGN.
  if (is_entity_type(e->Id)) {
    assign(e, scripted.value_or(ASSIGN_OK));
  } else if (entity == entities_.end()) {
    answer(e, e->Id, WRONG_ID, e->ReqCh);
  } else if (e->Req == REMOVE) {
    entities_.erase(entity);
    if (on_line())
      core_.line_call([&](line::isdn_line& l) { l.remove(config_.logical_number, e->Id); });
    // A scripted refusal of a REMOVE still takes the entity: the answer says so with the Id cleared.
    answer(e, 0, scripted.value_or(OK), e->ReqCh);
  } else if (entity->second.type == MAN_ID) {
    management_request(e, e->Id, scripted);
  } else if (scripted || !on_line() || (entity->second.type != DSIG_ID && entity->second.type != NL_ID)) {
    // Off the line a network entity's new connection is on the card's channel, as on it.
    bool connect = !scripted && !on_line() && entity->second.type == NL_ID && (e->Req & N_CODE_MASK) == N_CONNECT &&
                   !e->ReqCh;
    answer(e, e->Id, scripted.value_or(OK), connect ? config_.net_channel : e->ReqCh);
  } else {
    line::bytes data = gathered(e);
    vorn_u8 id = e->Id, req = e->Req, ch = e->ReqCh;
    // The reverse of card_channel: with net_channel 5, a client's 5 goes to the line as 1 and the
    // line's 1 comes back as 5. Other channel numbers pass unchanged.
    if (entity->second.type == NL_ID && ch == config_.net_channel)
      ch = 1;
    core_.line_call([&](line::isdn_line& l) { l.request(config_.logical_number, id, req, ch, data); });
  }
  core_.raise_interrupt();
}

void Card::answer(vorn_entity* e, vorn_u8 id, vorn_u8 rc, vorn_u8 ch) {
  (hold_ ? held_ : events_).push_back({Event::Answer, e, id, rc, ch});
}

void Card::answer(vorn_u8 id, vorn_u8 rc, vorn_u8 ch) {
  auto it = entities_.find(id);
  if (it != entities_.end())
    answer(it->second.client, id, rc, card_channel(id, ch));
}

vorn_u8 Card::card_channel(vorn_u8 id, vorn_u8 line_ch) const {
  auto it = entities_.find(id);
  return it != entities_.end() && it->second.type == NL_ID && line_ch == 1 ? config_.net_channel : line_ch;
}

// Counts an indication still being delivered or refused as not ready, since it leaves the list
// only after its delivery.
size_t Card::waiting(vorn_u8 id) const {
  auto it = entities_.find(id);
  return it == entities_.end() ? 0 : it->second.indications.size();
}

// The card's own management tree: a read answers with its elements and then the return code.
void Card::management_request(vorn_entity* e, vorn_u8 id, std::optional<vorn_u8> scripted) {
  std::vector<vorn_u8> data = gathered(e);
  vorn_u8 rc = WRONG_COMMAND;
  switch (e->Req) {
    case MAN_READ: {
      std::vector<vorn_u8> elements = management_.read(data);
      if (!elements.empty()) {
        queue_indication(id, MAN_INFO_IND, 0, std::move(elements));
        rc = OK;
      }
      break;
    }
    case MAN_WRITE:
      rc = management_.write(data) ? OK : WRONG_COMMAND;
      break;
    case MAN_EXECUTE:
      management_.execute(data);
      rc = OK;
      break;
  }
  // A scripted code replaces only the return code; the read, write or execute has already taken
  // effect.
  answer(e, id, scripted.value_or(rc));
}

void Card::assign(vorn_entity* e, vorn_u8 rc) {
  vorn_u8 id = free_id();
  if (rc == ASSIGN_OK && !id)
    rc = ASSIGN_RC + OUT_OF_RESOURCES;
  if (rc != ASSIGN_OK) {
    answer(e, e->Id, rc);
    return;
  }
  vorn_u8 type = e->Id;
  // Entered before the line is asked, because queue_indication drops what is meant for an unknown
  // id.
  entities_[id] = {e, type, {}};
  // Marks where the answer belongs: with two events queued and one indication added by the line,
  // the answer goes in at index 2 and the indication moves to 3.
  size_t before = events_.size();
  if (on_line() && (type == DSIG_ID || type == NL_ID)) {
    line::bytes data = gathered(e);
    core_.line_call([&](line::isdn_line& l) { rc = l.assign(config_.logical_number, id, type, data); });
    if (rc != ASSIGN_OK) {
      entities_.erase(id);
      answer(e, e->Id, rc);
      return;
    }
  }
  // The ASSIGN's answer goes before anything the line indicated to the new entity meanwhile.
  if (hold_)
    held_.push_back({Event::Answer, e, id, rc, 0});
  else
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(std::min(before, events_.size())),
                   {Event::Answer, e, id, rc, 0});
}

// Returns the lowest free id from 1 to 0xFE, or 0 when none is left. It skips 0x20, 0x40 and the
// like, which request would read as types.
vorn_u8 Card::free_id() const {
  for (int id = 1; id < 0xFF; id++)
    if (!is_entity_type(id) && (id & 0x1F) != GL_ERR_ID && !entities_.count(id))
      return static_cast<vorn_u8>(id);
  return 0;
}

void Card::sync_request(vorn_entity* e) {
  // The client's block itself is both the request and its answer: the code comes in Rc, and the
  // results overwrite the block before this returns.
  auto* req = reinterpret_cast<vorn_sync_req*>(e);
  switch (e->Rc) {
    case IDI_SYNC_REQ_GET_NAME:
      std::strncpy(req->GetName.name, config_.name.c_str(), sizeof(req->GetName.name) - 1);
      req->GetName.name[sizeof(req->GetName.name) - 1] = 0;
      break;
    case IDI_SYNC_REQ_GET_SERIAL:
      req->GetSerial.serial = config_.serial;
      break;
    case IDI_SYNC_REQ_GET_FEATURES:
      req->GetFeatures.features = config_.features;
      break;
    case IDI_SYNC_REQ_GET_CARDTYPE:
      req->GetCardType.cardtype = config_.card_type;
      break;
    case IDI_SYNC_REQ_GET_EXTENDED_FEATURES: {
      vorn_u32 room = req->GetExtendedFeatures.buffer_length & 0x7FFFFFFF;
      if (!room || !req->GetExtendedFeatures.buffer) {
        req->GetExtendedFeatures.buffer_length = VORN_EXTENDED_FEATURES_INVALID;
        break;
      }
      // The whole buffer is cleared first, so a client with room for more than the card has reads
      // zeros there: with 8 bytes of room and 1 feature byte, 7 are zero.
      std::memset(req->GetExtendedFeatures.buffer, 0, room);
      std::memcpy(req->GetExtendedFeatures.buffer, config_.extended_features.data(),
                  std::min<size_t>(room, config_.extended_features.size()));
      break;
    }
    case IDI_SYNC_REQ_GET_LOGICAL_ADAPTER_NR:
      req->GetLogicalAdapterNr.logical_adapter_number = config_.logical_number;
      req->GetLogicalAdapterNr.controller = config_.controller;
      req->GetLogicalAdapterNr.total_controllers = config_.controllers;
      break;
    case IDI_SYNC_REQ_DMA_DESCRIPTOR_OP: {
      auto& op = req->DmaDescriptorOp;
      // The lowest free number is given, so number 3 gets address 0x10003000. Setting operation to
      // 0 marks success; with all 32 in use, or on freeing a number not in use, the block stays as
      // it came.
      if (op.operation == IDI_SYNC_DMA_ALLOCATE && dma_in_use_.size() < dma_descriptors) {
        int number = 0;
        while (dma_in_use_.count(number))
          number++;
        dma_in_use_.insert(number);
        op.descriptor_number = number;
        op.descriptor_address = dma_base + number * 0x1000;
        op.operation = 0;
      } else if (op.operation == IDI_SYNC_DMA_FREE && dma_in_use_.erase(op.descriptor_number)) {
        op.operation = 0;
      }
      break;
    }
    default:
      break;  // a code the card does not serve leaves the block unchanged
  }
}

void Card::indicate(vorn_u8 id, vorn_u8 ind, vorn_u8 ch, std::vector<vorn_u8> data) {
  run("card", [&] {
    queue_indication(id, ind, card_channel(id, ch), std::move(data));
    core_.raise_interrupt();
  });
}

void Card::queue_indication(vorn_u8 id, vorn_u8 ind, vorn_u8 ch, std::vector<vorn_u8> data) {
  auto it = entities_.find(id);
  if (it == entities_.end())
    return;
  Entity& entity = it->second;
  if (observer_)
    observer_(id, entity.type, ind, ch, data);
  // An entity has one event queued for its whole list: it is added when the list stops being
  // empty, and deliver_indication queues the next after each delivery. A second event here would
  // offer an indication out of turn.
  bool idle = entity.indications.empty();
  entity.indications.push_back({ind, ch, std::move(data)});
  if (idle)
    events_.push_back({Event::Indication, nullptr, id, 0, 0});
}

bool Card::service() {
  if (events_.empty())
    return false;
  Event event = events_.front();
  // Removed before the callback, which may issue new requests and so change the queue.
  events_.pop_front();
  if (event.kind == Event::Indication) {
    deliver_indication(event.id);
    return true;
  }
  vorn_entity* e = event.client;
  e->Id = event.id;
  e->Rc = event.rc;
  e->RcCh = event.ch;
  e->complete = COMPLETE_RC;
  e->callback(e);
  return true;
}

void Card::deliver_indication(vorn_u8 id) {
  auto it = entities_.find(id);
  if (it == entities_.end() || it->second.indications.empty())
    return;
  vorn_entity* e = it->second.client;
  // A copy, since the callback may remove the entity and its list with it.
  Indication ind = it->second.indications.front();
  size_t size = ind.data.size();
  size_t ahead = std::min<size_t>(size, VORN_LOOKAHEAD_MAX);
  // The buffer starts with the byte count, low byte first, then the data: 5 bytes give 5, 0 and
  // the data. The card has one such buffer, so the next indication overwrites it.
  lookahead_[0] = static_cast<vorn_u8>(ahead);
  lookahead_[1] = static_cast<vorn_u8>(ahead >> 8);
  if (ahead)
    std::memcpy(lookahead_ + 2, ind.data.data(), ahead);

  e->Ind = ind.code;
  e->IndCh = ind.ch;
  e->RLength = static_cast<vorn_u16>(size);
  e->RBuffer = lookahead_;
  e->RNum = 0;
  e->RNR = RNR_TAKEN;
  e->complete = size <= VORN_LOOKAHEAD_MAX ? COMPLETE_PHASE1_WHOLE : COMPLETE_PHASE1_PARTIAL;
  e->callback(e);

  if (e->RNR == RNR_NOT_READY) {  // offered again on the next tick
    // The indication stays at the front of its list, so later ones wait behind it and order is
    // kept. The retry is entered in retries_ so that the destructor can cancel it.
    auto* retry = new Retry{{}, this, id};
    init_timer(&retry->timer);
    retry->timer.expires = jiffies + 1;
    retry->timer.data = reinterpret_cast<unsigned long>(retry);
    retry->timer.function = retry_timer;
    retries_.push_back(retry);
    add_timer(&retry->timer);
    return;
  }
  // The second phase runs only if the client gave receive buffers. They are filled in order and
  // each length is rewritten to what was written: 250 bytes into two of 200 give 200 and 50.
  if (e->RNR != RNR_DISCARD && e->RNum && e->R) {
    size_t offset = 0;
    int used = 0;
    for (; used < e->RNum && offset < size; used++) {
      size_t n = std::min<size_t>(e->R[used].length, size - offset);
      std::memcpy(e->R[used].data, ind.data.data() + offset, n);
      e->R[used].length = static_cast<vorn_u16>(n);
      offset += n;
    }
    if (overstate_ && used)
      e->R[0].length = static_cast<vorn_u16>(std::min<size_t>(size, 0xFFFF));
    e->RNum = static_cast<vorn_u8>(used);
    e->complete = COMPLETE_PHASE2;
    e->callback(e);
  }
  // The client may have removed the entity from inside its callback.
  it = entities_.find(id);
  if (it == entities_.end())
    return;
  it->second.indications.pop_front();
  if (!it->second.indications.empty())
    events_.push_back({Event::Indication, nullptr, id, 0, 0});
}

void Card::retry_timer(unsigned long data) {
  auto* retry = reinterpret_cast<Retry*>(data);
  Card* card = retry->card;
  // Taken off the list before it is freed, or the destructor would free it again.
  std::erase(card->retries_, retry);
  card->events_.push_back({Event::Indication, nullptr, retry->id, 0, 0});
  card->core_.raise_interrupt();
  delete retry;
}

}  // namespace vsim
