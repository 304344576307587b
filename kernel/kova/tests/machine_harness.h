// One transition of a state machine at a time: a test puts a machine in a state, sets up what
// the row needs, runs one message in the adapter's worker, and reads the next state, what the
// card was sent and what the client heard. Tables of cases are written against it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/core.h"
#include "kova_fixture.h"
#include "kova_machines.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "testing/client_entity.h"

namespace kova_test {

// A message a machine sent during a step, or an answer it gave.
struct Message {
  vorn_u32 code;
  vorn_kova_ipc* slot;  // the slot it went through
  void* peer;           // where it went (a sent message) or whose message it answered
};

struct Transition {
  std::string state;                    // the state after the step
  int changed;                          // what the call function answered
  std::vector<vsim::CardRequest> card;  // what the card received during the step
  std::vector<vsim::ClientEvent> client;  // what the clients heard, in order
  std::vector<vorn_u32> answers;          // what a message sent with send() was answered
  std::vector<Message> sent;              // with hold_messages(): what the step sent, held by its peers
  std::vector<Message> answered;          // with hold_messages(): the answers the step gave
};

// SigXdi's side: its message to a call object's NetXdi, and the answers it gets (whenever they
// come).
struct SigXdiPeer {
  vorn_kova_ipc slot{};  // first member: the answer finds the peer by it
  std::vector<vorn_u32> answers;

  static void answered(vorn_kova_ipc* slot) { reinterpret_cast<SigXdiPeer*>(slot)->answers.push_back(slot->msg); }
  void send(vorn_kova_xdi_entity* object, vorn_u32 message);
};

class MachineHarness {
 public:
  // Virtual adapter 101 over one card (logical number 1), which is its member.
  MachineHarness();
  // The clients stay assigned in whatever state their cases left them: the adapter goes first,
  // while their blocks still exist.
  ~MachineHarness();

  vorn_kova_adapter* adapter() { return adapter_; }
  vsim::Card& card() { return *kova_.core().cards()[0]; }
  KovaCore& kova() { return kova_; }

  // A client entity of `type` assigned on the adapter, and the adapter's record of it.
  vsim::ClientEntity& client(vorn_u8 type);
  vorn_kova_usr_entity* user(vsim::ClientEntity& client);
  // A client request the machine is to find pending in the client's block (not sent).
  void hold_request(vsim::ClientEntity& client, vorn_u8 req, std::vector<vorn_u8> data);
  // A call object on the member.
  vorn_kova_xdi_entity* call_object();

  // Puts `fsm` in `state`, runs `setup`, then `message` through the machine, all as the worker.
  Transition step(const vorn_kova_fsm_ops& ops, vorn_kova_fsm* fsm, vorn_u32 state, vorn_u32 message,
                  const std::function<void()>& setup = {});
  // The same as another machine would do it: `message` goes from `source` to `destination`
  // through a slot of the harness and the worker delivers it to `input`; the answers it gets
  // are in Transition::answers. `fsm` (may be nullptr) is put in `state` first and read after.
  Transition send(const vorn_kova_fsm_ops* ops, vorn_kova_fsm* fsm, vorn_u32 state, vorn_kova_ipc_handler input,
                  void* destination, void* source, vorn_u32 message, const std::function<void()>& setup = {});

  // From now on a step keeps to itself: what its machine sends stays with the peers unanswered
  // (Transition::sent) and the answers it gives are taken off (Transition::answered), so that no
  // other machine runs after it.
  void hold_messages() { hold_ = true; }
  // As if `object` had sent `message` through `slot` (its general slot or one of its offer
  // slots) to `peer`, which holds it unanswered.
  void object_sent(vorn_kova_xdi_entity* object, vorn_kova_ipc* slot, void* peer, vorn_u32 message);
  // The peer answers the message `object` sent through `slot` (`code` with its answer bits), and
  // the object takes the answer in `state`.
  Transition answer(vorn_kova_xdi_entity* object, vorn_u32 state, vorn_kova_ipc* slot, vorn_u32 code,
                    const std::function<void()>& setup = {});

 private:
  std::vector<std::unique_ptr<vsim::ClientEntity>> clients_;  // outlive the adapter
  KovaCore kova_;
  vorn_kova_adapter* adapter_ = nullptr;
  std::vector<std::vector<vorn_u8>> held_data_;
  std::vector<std::unique_ptr<vorn_buffer_descr>> held_pieces_;
  vorn_kova_ipc slot_{};
  std::vector<vorn_u32> answers_;
  bool hold_ = false;
  static MachineHarness* sending_;  // the harness whose slot an answer reaches
  static void answered(vorn_kova_ipc* slot);
  void begin_step();
  void end_step(Transition& t);
  void take_messages(Transition& t);
};

}  // namespace kova_test
