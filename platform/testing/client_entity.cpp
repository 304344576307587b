/*
 * Drives a request adapter from a test and records what comes back. A send fills the entity block,
 * calls the adapter inside run and then lets the kernel settle; answers arrive through the static
 * callback, which appends to the event list that last_rc and heard search. The sync functions take
 * a shorter path: they build a zeroed request, call the adapter once and read the answer out of
 * the same structure.
 */
#include "client_entity.h"

#include <cstring>

#include "kernel/sim.h"

namespace vsim {

void ClientEntity::assign(vorn_u8 type, std::vector<vorn_u8> data) {
  e_.Id = type;
  send(ASSIGN, 0, std::move(data));
}

void ClientEntity::send(vorn_u8 req, vorn_u8 ch, std::vector<vorn_u8> data) {
  // The block points at x_ and x_ at data_, so both are members that outlive this call; the next
  // send overwrites them.
  data_ = std::move(data);
  x_ = {static_cast<vorn_u16>(data_.size()), 0, data_.data()};
  run("client", [&] {
    e_.Req = req;
    e_.ReqCh = ch;
    e_.XNum = 1;
    e_.X = &x_;
    e_.callback = callback_;
    e_.Rc = 0;
    adapter_(&e_);
  });
  settle();
}

vorn_u8 ClientEntity::last_rc() const {
  // Searches from the newest event back, so indications after the return code do not hide it.
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if (it->kind == ClientEvent::Rc)
      return it->code;
  return 0;
}

bool heard(const ClientEntity& c, vorn_u8 ind) {
  for (const ClientEvent& e : c.events())
    if (e.kind == ClientEvent::Ind && e.code == ind)
      return true;
  return false;
}

std::vector<vorn_u8> key(const std::string& text) {
  // The text length goes in one byte: "ab" becomes 2C 02 61 62 00.
  std::vector<vorn_u8> assign = {0x2C, static_cast<vorn_u8>(text.size())};
  assign.insert(assign.end(), text.begin(), text.end());
  assign.push_back(0);
  return assign;
}

void ClientEntity::callback(vorn_entity* e) {
  auto* self = reinterpret_cast<ClientEntity*>(e);
  if (e->complete == COMPLETE_RC) {
    self->events_.push_back({ClientEvent::Rc, e->Rc, e->RcCh, e->complete, e->Id, {}});
    e->Rc = 0;
    return;
  }
  if (e->complete == COMPLETE_PHASE2) {
    std::vector<vorn_u8> data;
    for (int i = 0; i < e->RNum; i++)
      data.insert(data.end(), e->R[i].data, e->R[i].data + e->R[i].length);
    self->events_.push_back({ClientEvent::Ind, e->Ind, e->IndCh, e->complete, e->Id, std::move(data)});
    e->Ind = 0;
    return;
  }
  e->RNR = self->rnr_;
  if (self->rnr_ != RNR_TAKEN)
    return;
  // Nothing is recorded yet when a buffer is lent: the event is added on the COMPLETE_PHASE2 call,
  // from the descriptors. A room of 0 means taking the look-ahead data here instead.
  if (self->receive_room_) {
    self->receive_.assign(self->receive_room_, 0);
    self->r_ = {static_cast<vorn_u16>(self->receive_room_), 0, self->receive_.data()};
    e->R = &self->r_;
    e->RNum = 1;
    return;
  }
  // The look-ahead buffer starts with its length, low byte first: 05 01 means 261 bytes, starting
  // at offset 2.
  size_t length = e->RBuffer[0] | (e->RBuffer[1] << 8);
  self->events_.push_back({ClientEvent::Ind, e->Ind, e->IndCh, e->complete, e->Id,
                           std::vector<vorn_u8>(e->RBuffer + 2, e->RBuffer + 2 + length)});
  e->Ind = 0;
}

namespace {

vorn_sync_req sync(vorn_request_fn adapter, vorn_u8 code, void (*fill)(vorn_sync_req&) = nullptr) {
  vorn_sync_req req;
  std::memset(&req, 0, sizeof(req));
  req.hdr.Rc = code;
  if (fill)
    fill(req);
  run("client", [&] { adapter(&req.head); });
  return req;
}

}  // namespace

std::string sync_get_name(vorn_request_fn adapter) {
  auto req = sync(adapter, IDI_SYNC_REQ_GET_NAME);
  return std::string(req.GetName.name, strnlen(req.GetName.name, sizeof(req.GetName.name)));
}

vorn_u32 sync_get_serial(vorn_request_fn adapter) { return sync(adapter, IDI_SYNC_REQ_GET_SERIAL).GetSerial.serial; }

vorn_u16 sync_get_features(vorn_request_fn adapter) {
  return sync(adapter, IDI_SYNC_REQ_GET_FEATURES).GetFeatures.features;
}

vorn_u32 sync_get_card_type(vorn_request_fn adapter) {
  return sync(adapter, IDI_SYNC_REQ_GET_CARDTYPE).GetCardType.cardtype;
}

vorn_u32 sync_get_logical_adapter_number(vorn_request_fn adapter) {
  return sync(adapter, IDI_SYNC_REQ_GET_LOGICAL_ADAPTER_NR).GetLogicalAdapterNr.logical_adapter_number;
}

std::vector<vorn_u8> sync_get_extended_features(vorn_request_fn adapter, size_t room) {
  std::vector<vorn_u8> area(room);
  vorn_sync_req req;
  std::memset(&req, 0, sizeof(req));
  req.hdr.Rc = IDI_SYNC_REQ_GET_EXTENDED_FEATURES;
  req.GetExtendedFeatures.buffer_length = static_cast<vorn_u32>(room);
  req.GetExtendedFeatures.buffer = area.data();
  run("client", [&] { adapter(&req.head); });
  // The adapter reports failure through the length field; otherwise the whole area is returned,
  // with zeros wherever nothing was written.
  if (req.GetExtendedFeatures.buffer_length == VORN_EXTENDED_FEATURES_INVALID)
    return {};
  return area;
}

}  // namespace vsim
