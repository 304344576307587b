/*
 * Runs one message through one state machine of a simulated adapter and collects what came of it.
 * Each run is framed by begin_step(), which settles pending work and clears what was recorded so
 * far, and end_step(), which settles again and copies the new records into a Transition. step()
 * calls the machine directly, send() goes through an IPC slot, and answer() plays a peer's reply
 * into a slot set up by object_sent(). With hold_messages() on, step() and answer() also empty the
 * adapter's queues before they settle.
 */
#include "machine_harness.h"

#include "kova_man_members.h"
#include "net_xdi_actions.h"
#include "sig_usr_delivery.h"
#include "sig_xdi_actions.h"

namespace kova_test {

MachineHarness::MachineHarness() : kova_({{.name = "BRI", .channels = 2, .features = 0x0B9B, .logical_number = 1}}) {
  adapter_ = kova_.create(101);
  EXPECT_TRUE(adapter_);
  vsim::run("add member", [&] {
    adapter_->filter.numbers[0] = 1;  // as management adds it
    vorn_kova_insert_xdi_adapter(adapter_, 1);
  });
  vsim::settle();
  EXPECT_TRUE(vorn_q_get_head(&adapter_->xdi_adapters)) << "the card is the adapter's member";
}

MachineHarness::~MachineHarness() {
  if (adapter_)
    kova_.destroy(adapter_);
}

vsim::ClientEntity& MachineHarness::client(vorn_u8 type) {
  // Held by pointer, so the reference returned here stays valid when a later call grows clients_.
  clients_.push_back(std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter_)));
  vsim::ClientEntity& c = *clients_.back();
  c.assign(type);
  EXPECT_EQ(c.last_rc(), ASSIGN_OK);
  c.events().clear();
  return c;
}

vorn_kova_usr_entity* MachineHarness::user(vsim::ClientEntity& client) {
  vorn_kova_usr_entity* found = nullptr;
  vsim::run("lookup", [&] { found = vorn_get_user_entity_from_id(adapter_, &client.block()); });
  return found;
}

void MachineHarness::hold_request(vsim::ClientEntity& client, vorn_u8 req, std::vector<vorn_u8> data) {
  // The piece points into the stored vector. Growing held_data_ moves the inner vectors without
  // touching their buffers, so the pieces of earlier requests stay valid.
  held_data_.push_back(std::move(data));
  held_pieces_.push_back(std::make_unique<vorn_buffer_descr>());
  vorn_buffer_descr* piece = held_pieces_.back().get();
  piece->length = static_cast<vorn_u16>(held_data_.back().size());
  piece->data = held_data_.back().data();
  vorn_entity& e = client.block();
  e.Req = req;
  e.ReqCh = 0;
  e.XNum = 1;
  e.X = piece;
}

vorn_kova_xdi_entity* MachineHarness::call_object() {
  vorn_kova_xdi_entity* object = nullptr;
  vsim::run("worker", [&] {
    object = vorn_kova_alloc_xdi_entity(adapter_, (vorn_kova_xdi_adapter*)vorn_q_get_head(&adapter_->xdi_adapters));
  });
  return object;
}

void MachineHarness::begin_step() {
  vsim::settle();
  card().clear_transcript();
  for (auto& c : clients_)
    c->events().clear();
  answers_.clear();
}

void MachineHarness::end_step(Transition& t) {
  vsim::settle();
  t.card = card().transcript();
  // Appended client by client in the order of their creation, so the order of events between two
  // clients is lost.
  for (auto& c : clients_)
    t.client.insert(t.client.end(), c->events().begin(), c->events().end());
  t.answers = answers_;
}

Transition MachineHarness::step(const vorn_kova_fsm_ops& ops, vorn_kova_fsm* fsm, vorn_u32 state, vorn_u32 message,
                                const std::function<void()>& setup) {
  begin_step();
  Transition t{};
  vsim::run("worker", [&] {
    fsm->state = state;
    if (setup)
      setup();
    t.changed = ops.call(message, fsm);
    t.state = ops.state_name(fsm);
    take_messages(t);
  });
  end_step(t);
  return t;
}

// Sent messages stay busy with their peers, out of the queue; answers are consumed.
void MachineHarness::take_messages(Transition& t) {
  if (!hold_)
    return;
  vorn_kova_adapter* a = adapter_;
  while (vorn_q_link* l = vorn_q_get_head(&a->ipc_send)) {
    vorn_q_remove(&a->ipc_send, l);
    auto* slot = reinterpret_cast<vorn_kova_ipc*>(l);
    t.sent.push_back({slot->msg, slot, slot->destination});
  }
  // Priority answers are listed before ordinary ones, whatever order the machine gave them in.
  for (vorn_q_header* queue : {&a->ipc_priority_answer, &a->ipc_answer})
    while (vorn_q_link* l = vorn_q_get_head(queue)) {
      vorn_q_remove(queue, l);
      auto* slot = reinterpret_cast<vorn_kova_ipc*>(l);
      t.answered.push_back({slot->msg, slot, slot->source});
      // The slot's answer handler is not called; freeing the slot lets its owner send through it
      // again.
      slot->busy = KOVA_IPC_FREE;
    }
}

void MachineHarness::object_sent(vorn_kova_xdi_entity* object, vorn_kova_ipc* slot, void* peer, vorn_u32 message) {
  vsim::run("sent", [&] {
    slot->busy = KOVA_IPC_SENT;
    slot->input = vorn_kova_sig_usr_ipc_input;
    slot->answer = vorn_kova_ipc_sig_xdi_ipc_ack;
    slot->destination = peer;
    slot->source = object;
    slot->msg = message;
  });
}

Transition MachineHarness::answer(vorn_kova_xdi_entity* object, vorn_u32 state, vorn_kova_ipc* slot, vorn_u32 code,
                                  const std::function<void()>& setup) {
  begin_step();
  Transition t{};
  vsim::run("worker", [&] {
    object->sig_xdi->state = state;
    if (setup)
      setup();
    // As the worker hands over an answer.
    slot->busy = KOVA_IPC_FREE;
    slot->msg = code;
    slot->answer(slot);
    t.state = SigXdi_ops.state_name(object->sig_xdi);
    // Found by comparing states, where step() reports the result of the call function instead.
    t.changed = object->sig_xdi->state != state;
    take_messages(t);
  });
  end_step(t);
  return t;
}

void SigXdiPeer::send(vorn_kova_xdi_entity* object, vorn_u32 message) {
  vsim::run("SigXdi", [&] {
    // The slot belongs to the peer, so the peer must live until the answer has come.
    vorn_kova_send_ipc(object->adapter, &slot, vorn_kova_net_xdi_ipc_input, answered, object, object, message, 0, 0);
  });
  vsim::settle();
}

// An answer handler receives nothing but the slot, so send() leaves the harness here for
// answered() to find.
MachineHarness* MachineHarness::sending_ = nullptr;

void MachineHarness::answered(vorn_kova_ipc* slot) { sending_->answers_.push_back(slot->msg); }

Transition MachineHarness::send(const vorn_kova_fsm_ops* ops, vorn_kova_fsm* fsm, vorn_u32 state,
                                vorn_kova_ipc_handler input, void* destination, void* source, vorn_u32 message,
                                const std::function<void()>& setup) {
  begin_step();
  sending_ = this;
  Transition t{};
  vsim::run("sender", [&] {
    if (fsm)
      fsm->state = state;
    if (setup)
      setup();
    vorn_kova_send_ipc(adapter_, &slot_, input, answered, destination, source, message, 0, 0);
  });
  end_step(t);
  if (fsm) {
    // Read after end_step() has settled, since the worker delivers the message later than the call
    // above; moves made by follow-up messages in that time are included.
    t.state = ops->state_name(fsm);
    t.changed = fsm->state != state;
  }
  return t;
}

}  // namespace kova_test
