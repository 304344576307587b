// Writes the seeds of kova_card_fuzz: calls played on the simulated line through a virtual
// adapter over one basic-rate card, each recorded as that target's input (card_fuzz_input.h):
// what the clients asked and, in its place among them, every indication the line gave the
// adapter's entities on the card, with the time between.
//
//   build-test/tests/kova_card_seeds kernel/kova/tests/fuzz_corpus/card
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/core.h"
#include "card_fuzz_input.h"
#include "kernel/sim.h"
#include "managed_adapter.h"
#include "testing/client_entity.h"
#include "vorn_dbg.h"

namespace {

using namespace kova_fuzz;

constexpr unsigned long kTick = 2;  // jiffies of the adapter's 20 ms tick
const std::vector<vorn_u8> kCallFar = {0x70, 0x04, 0x81, '5', '5', '5', 0};
const std::vector<vorn_u8> kLayer1On = {0x1C, 2, 0xFF, 0x07, 0};
const std::vector<vorn_u8> kLlcX75 = {LLC, 2, 0x02, 0x04, 0};  // layer 2 X.75, layer 3 transparent

class Recorder {
 public:
  explicit Recorder(vorn_u8 settings) : input_{settings} {
    card_ = &core_.add_card({.name = "BRI", .channels = 2, .logical_number = 1, .number = "100"});
    card_->observe_indications([this](vorn_u8 id, vorn_u8 type, vorn_u8 ind, vorn_u8 ch, const std::vector<vorn_u8>& data) {
      if (type == DSIG_ID || type == NL_ID)
        indicated(id, type, ind, ch, data);
    });
    vsim::run("insmod", [&] {
      kova_test::start_module();
      adapter_ = kova_test::managed_adapter(101, {1});
    });
    vsim::settle();
    for (int i = 0; i < kClients; i++) {
      sig_.push_back(std::make_unique<vsim::ClientEntity>(kova_test::entry_of(adapter_)));
      net_.push_back(std::make_unique<vsim::ClientEntity>(kova_test::entry_of(adapter_)));
    }
  }
  ~Recorder() {
    card_->observe_indications({});
    vsim::call("destroy", [&] { vorn_kova_destroy_adapter(adapter_); });
    vsim::run("rmmod", [] {
      vorn_kova_stop_timer();
      DbgDeregister();
      disconnect_didd();
    });
    vsim::settle();
  }

  // Client i's signalling entity.
  void assign(int i, std::vector<vorn_u8> data = {0}) {
    elapsed();
    put(input_, SigRequest, static_cast<vorn_u8>(i), ASSIGN, 0, data);
    sig_[i]->assign(DSIG_ID, std::move(data));
  }
  void sig(int i, vorn_u8 req, std::vector<vorn_u8> data = {0}) {
    elapsed();
    put(input_, SigRequest, static_cast<vorn_u8>(i), req, 0, data);
    sig_[i]->send(req, 0, std::move(data));
  }
  // Client i's network entity, naming its signalling entity before the data.
  void net_assign(int i, std::vector<vorn_u8> data) {
    elapsed();
    put(input_, NetRequest, static_cast<vorn_u8>(i), ASSIGN, 0, data);
    data.insert(data.begin(), {CAI, 1, sig_[i]->id()});
    net_[i]->assign(NL_ID, std::move(data));
  }
  void net(int i, vorn_u8 req, vorn_u8 ch = 0, std::vector<vorn_u8> data = {0}) {
    elapsed();
    put(input_, NetRequest, static_cast<vorn_u8>(i), req, ch, data);
    net_[i]->send(req, ch, std::move(data));
  }
  // Whether client i (its network entity when net) heard the indication; a scenario that does not
  // go as written makes no seed.
  void expect(int i, bool net, vorn_u8 ind) {
    if (!vsim::heard(net ? *net_[i] : *sig_[i], ind))
      missed_.push_back(std::to_string(i) + (net ? " net " : " sig ") + std::to_string(ind));
  }
  // The user channel of client i's connection: what its network entity first heard on one.
  vorn_u8 channel(int i) {
    for (const vsim::ClientEvent& e : net_[i]->events())
      if (e.ch)
        return e.ch;
    return 0;
  }
  void line(const std::function<void(vsim::line::isdn_line&)>& fn) {
    core_.line_call(fn);
    vsim::settle();
  }
  uint32_t far_call() {
    uint32_t call = 0;
    line([&](vsim::line::isdn_line& l) { call = l.far_call("999", "100", 7, nullptr).value_or(0); });
    return call;
  }
  void wait(unsigned long ticks) { vsim::advance(ticks); }

  const std::vector<std::string>& missed() const { return missed_; }
  bool write(const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
      return false;
    bool written = fwrite(input_.data(), 1, input_.size(), f) == input_.size();
    return fclose(f) == 0 && written;
  }

 private:
  // The time since the last operation, in steps of at most 256 ticks.
  void elapsed() {
    while (vsim::now() > at_) {
      unsigned long ticks = std::min<unsigned long>(vsim::now() - at_, 256);
      put(input_, Time, static_cast<vorn_u8>(ticks - 1));
      at_ += ticks;
    }
  }
  // The entity is named by its place among the card's entities of its type, as the target
  // chooses them.
  void indicated(vorn_u8 id, vorn_u8 type, vorn_u8 ind, vorn_u8 ch, const std::vector<vorn_u8>& data) {
    elapsed();
    std::vector<vorn_u8> ids = card_->entities(type);
    auto place = static_cast<vorn_u8>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    put(input_, type == DSIG_ID ? SigIndication : NetIndication, place, ind, ch, data);
  }

  vsim::CoreDriver core_;
  vsim::Card* card_ = nullptr;
  vorn_kova_adapter* adapter_ = nullptr;
  std::vector<std::unique_ptr<vsim::ClientEntity>> sig_, net_;  // outlive the adapter
  std::vector<vorn_u8> input_;
  std::vector<std::string> missed_;
  unsigned long at_ = vsim::now();
};

// Client 0, listening with KEY "A", takes a data call from the far end with its network entity
// assigned before the answer, and acknowledges the connection on its channel: the far end's call.
uint32_t answered(Recorder& r, vorn_u8& ch) {
  r.assign(0, vsim::key("A"));
  r.sig(0, INDICATE_REQ);
  uint32_t call = r.far_call();
  r.net_assign(0, kLlcX75);
  r.sig(0, CALL_RES);
  r.wait(kTick);
  r.expect(0, false, CALL_IND);
  ch = r.channel(0);
  r.net(0, N_CONNECT_ACK, ch);
  return call;
}

// A listening client takes a data call from the far end; data both ways; the far end clears.
void answered_data_call(Recorder& r) {
  vorn_u8 ch = 0;
  uint32_t call = answered(r, ch);
  r.line([&](vsim::line::isdn_line& l) { l.far_send(call, {'h', 'e', 'l', 'l', 'o'}); });
  r.wait(2 * kTick);
  r.net(0, N_DATA, ch, {'w', 'o', 'r', 'l', 'd'});
  r.wait(2 * kTick);
  r.line([&](vsim::line::isdn_line& l) { l.far_clear(call, 0x10); });
  r.wait(kTick);
  r.expect(0, true, N_DATA);
  r.expect(0, true, N_DISC);
  r.net(0, N_DISC_ACK, ch);
  r.net(0, REMOVE);
  r.sig(0, REMOVE);
}

// Two listening clients are offered a call; one alerts, then rejects it; the other hangs up.
void rejected_call(Recorder& r) {
  r.assign(0, vsim::key("A"));
  r.sig(0, INDICATE_REQ);
  r.assign(1, vsim::key("B"));
  r.sig(1, INDICATE_REQ);
  r.far_call();
  r.expect(0, false, INDICATE_IND);
  r.expect(1, false, INDICATE_IND);
  r.sig(0, CALL_ALERT);
  r.sig(1, HANGUP);
  r.wait(kTick);
  r.sig(0, REJECT, {0x7F, 3, 0x08, 0x91, 0x00, 0});
  r.wait(5 * kTick);
  r.sig(0, REMOVE);
  r.sig(1, REMOVE);
}

// A client places a call the far end answers; data; the client hangs up.
void placed_call(Recorder& r) {
  r.line([](vsim::line::isdn_line& l) { l.far_answer("555", true); });
  r.assign(0, vsim::key("C"));
  r.sig(0, SIG_CTRL, kLayer1On);
  r.wait(2 * kTick);
  r.sig(0, CALL_REQ, kCallFar);
  r.wait(2 * kTick);
  r.net_assign(0, kLlcX75);
  r.net(0, N_CONNECT);
  r.wait(2 * kTick);
  r.expect(0, false, CALL_CON);
  r.expect(0, true, N_CONNECT_ACK);
  vorn_u8 ch = r.channel(0);
  r.net(0, N_DATA, ch, {1, 2, 3});
  r.wait(kTick);
  r.net(0, N_DISC, ch);
  r.wait(kTick);
  r.net(0, REMOVE);
  r.sig(0, HANGUP);
  r.wait(5 * kTick);
  r.sig(0, REMOVE);
}

// A connected owner hangs up naming the clients of KEY1: the call and its data connection go to
// the one that accepts, and the far end's data reaches it.
void redirected_call(Recorder& r) {
  vorn_u8 ch = 0;
  uint32_t call = answered(r, ch);
  r.assign(1, vsim::key("KEY1"));
  r.sig(1, INDICATE_REQ);
  r.sig(0, HANGUP, {0x22, 8, KEY, 4, 'K', 'E', 'Y', '1', CAI, 0, 0});
  r.expect(1, false, INDICATE_IND);
  r.net_assign(1, kLlcX75);
  r.sig(1, CALL_RES, {CAI, 1, 0x05, 0});
  r.wait(kTick);
  r.expect(1, true, N_CONNECT);
  r.net(1, N_CONNECT_ACK, ch);
  r.line([&](vsim::line::isdn_line& l) { l.far_send(call, {'h', 'i'}); });
  r.wait(2 * kTick);
  r.expect(1, true, N_DATA);
  r.line([&](vsim::line::isdn_line& l) { l.far_clear(call, 0x10); });
  r.wait(2 * kTick);
  r.net(1, N_DISC_ACK, ch);
  r.net(1, REMOVE);
  r.net(0, REMOVE);
  r.sig(1, REMOVE);
  r.sig(0, REMOVE);
}

// The far end clears a call while it is offered to a listening client.
void cleared_offer(Recorder& r) {
  r.assign(0, vsim::key("A"));
  r.sig(0, INDICATE_REQ);
  uint32_t call = r.far_call();
  r.net_assign(0, kLlcX75);
  r.line([&](vsim::line::isdn_line& l) { l.far_clear(call, 0x11); });
  r.wait(kTick);
  r.expect(0, false, HANGUP);
  r.net(0, REMOVE);
  r.sig(0, REMOVE);
}

struct Scenario {
  const char* name;
  vorn_u8 settings;
  void (*play)(Recorder&);
};

const Scenario kScenarios[] = {
    {"answered_data_call", 0, answered_data_call},
    {"answered_data_call_traced", Traces, answered_data_call},
    {"answered_data_call_overstating", Overstating, answered_data_call},
    {"rejected_call", 0, rejected_call},
    {"placed_call", 0, placed_call},
    {"redirected_call", 0, redirected_call},
    {"cleared_offer", 0, cleared_offer},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const Scenario& s : kScenarios) {
    Recorder r(s.settings);
    s.play(r);
    for (const std::string& missed : r.missed())
      fprintf(stderr, "%s: client %s was not heard\n", s.name, missed.c_str());
    if (!r.missed().empty())
      return 1;
    std::string path = std::string(argv[1]) + "/" + s.name;
    if (!r.write(path)) {
      perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
