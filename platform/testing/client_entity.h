// A client of the card request interface driven from a test: it owns an entity block and its
// buffers, sends requests as a kernel context and records every return code and indication.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "vorn_xdi.h"

namespace vsim {

struct ClientEvent {
  enum Kind { Rc, Ind } kind;
  vorn_u8 code;
  vorn_u8 ch;
  vorn_u8 complete;
  vorn_u8 id;
  std::vector<vorn_u8> data;  // an indication's data as the client received it
};

class ClientEntity {
 public:
  explicit ClientEntity(vorn_request_fn adapter) : adapter_(adapter) {}
  ClientEntity(const ClientEntity&) = delete;
  ClientEntity& operator=(const ClientEntity&) = delete;

  // Each sends as a kernel context and waits until the kernel settles.
  void assign(vorn_u8 type, std::vector<vorn_u8> data = {0});
  void send(vorn_u8 req, vorn_u8 ch = 0, std::vector<vorn_u8> data = {0});
  void remove() { send(REMOVE); }

  // How the next indications are answered in phase 1: taken from the look-ahead buffer,
  // RNR 1 or 2, or with `receive_room` bytes of receive buffer for phase 2.
  void answer_indications_with(vorn_u8 rnr) { rnr_ = rnr; }
  void receive_in_phase2(size_t receive_room) { receive_room_ = receive_room; }

  // The client is of another driver than the clients made without it: an adapter that tells
  // drivers apart by their callback (the CAPI driver's network ASSIGNs) sees a callback of its own.
  void of_another_driver() { callback_ = another_driver_callback; }

  vorn_entity& block() { return e_; }
  vorn_u8 id() const { return e_.Id; }
  std::vector<ClientEvent>& events() { return events_; }
  const std::vector<ClientEvent>& events() const { return events_; }
  // The last return code received, or 0.
  vorn_u8 last_rc() const;

 private:
  static void callback(vorn_entity* e);
  static void another_driver_callback(vorn_entity* e) { callback(e); }

  vorn_entity e_{};  // first member: the callback finds the client from it
  vorn_request_fn adapter_;
  vorn_callback_fn callback_ = callback;
  std::vector<vorn_u8> data_;
  vorn_buffer_descr x_{};
  std::vector<vorn_u8> receive_;
  vorn_buffer_descr r_{};
  vorn_u8 rnr_ = RNR_TAKEN;
  size_t receive_room_ = 0;
  std::vector<ClientEvent> events_;
};

// Whether the client received an indication with this code.
bool heard(const ClientEntity& c, vorn_u8 ind);

// The KEY element of a signalling ASSIGN (listeners are offered the calls of their KEY), with
// the list's end.
std::vector<vorn_u8> key(const std::string& text);

// Synchronous requests, answered in place; each runs as a kernel context.
std::string sync_get_name(vorn_request_fn adapter);
vorn_u32 sync_get_serial(vorn_request_fn adapter);
vorn_u16 sync_get_features(vorn_request_fn adapter);
vorn_u32 sync_get_card_type(vorn_request_fn adapter);
vorn_u32 sync_get_logical_adapter_number(vorn_request_fn adapter);
// The extended feature bytes, `room` of them asked for.
std::vector<vorn_u8> sync_get_extended_features(vorn_request_fn adapter, size_t room);

}  // namespace vsim
