// What a card says reaches a virtual adapter's call objects and network entities through the real
// machines: indications of any code, length and content, return codes scripted, late or never
// given, among the requests of clients, in virtual time. One adapter over one card off the line
// serves every input; after each input the card leaves, every request must have its answer, the
// clients remove their entities and nothing the input made may be left. The input's format is in
// card_fuzz_input.h; the seeds are what the line said in scenarios of card_seeds.cpp.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <vector>

#include <linux24/sched.h>
#include <linux24/semaphore.h>

#include "card/core.h"
#include "card_fuzz_input.h"
#include "kernel/sim.h"
#include "kova_usr_entity.h"
#include "managed_adapter.h"
#include "testing/client_entity.h"
#include "vorn_dbg.h"

namespace {

using namespace kova_fuzz;

constexpr size_t kLongest = 9000;      // far beyond every buffer of a call object (4096 the largest)
constexpr size_t kLongestRequest = 1024;
constexpr int kMaxOperations = 64;     // per input, so that no input runs long
constexpr int kMaxTicks = 600;         // past a held call's 5 s, short of the 40 s bounds
constexpr unsigned long kLongestWait = 2500;  // ticks: the adapter's longest bound is 40 s
constexpr vorn_u32 kDebugMask = 0x117;  // what the module registers with
constexpr unsigned long kTick = 2;     // jiffies of the adapter's 20 ms tick

struct Client {
  std::unique_ptr<vsim::ClientEntity> entity;
  size_t requests = 0;
  size_t seen = 0;  // events looked at
  size_t answered = 0;

  // A refused ASSIGN leaves the entity type in the Id.
  bool assigned() const { return entity->id() & 0x1F; }
  bool waiting() {
    const std::vector<vsim::ClientEvent>& events = entity->events();
    for (; seen < events.size(); seen++)
      answered += events[seen].kind == vsim::ClientEvent::Rc;
    return answered < requests;
  }
};

class World {
 public:
  vsim::Card* card = nullptr;

  World() {
    card = &core_.add_card({.name = "FUZZ", .channels = 2, .features = 0x0B9B, .logical_number = 1, .on_line = false});
    vsim::run("insmod", kova_test::start_module);
    bare_ = vsim::allocations_in_use();
    create_adapter();
    card_gone();
    idle_ = vsim::allocations_in_use();
    plug(true);
    renew_clients();
  }

  // Every input starts with the user channel ids of a new adapter, as a seed's scenario did.
  void begin(vorn_u8 settings) {
    card->overstate_lengths(settings & Overstating);
    traces(settings & Traces);
    vsim::run("begin", [&] { adapter_->last_user_channel = 0; });
  }
  // Everything the input made goes: the card leaves (what waited for it is answered), the
  // clients take what they are given and remove their entities; nothing of them may be left. A
  // network entity whose request waits for a call that never came cannot be removed: the adapter
  // goes with it and comes anew.
  void end() {
    card->set_silent(false);
    card->overstate_lengths(false);
    traces(false);
    card_gone();
    for (Client* group : {sig, net})
      for (int i = 0; i < kClients; i++) {
        group[i].entity->answer_indications_with(RNR_TAKEN);
        group[i].entity->receive_in_phase2(0);
      }
    wait_for_answers();
    for (Client* group : {sig, net})
      for (int i = 0; i < kClients; i++)
        if (group[i].assigned() && !group[i].waiting())
          send(group[i], 0, REMOVE, 0, {0});
    wait_for_answers();
    if (unanswered())
      fail("a request is never answered");
    bool held = false;
    for (Client* group : {sig, net})
      for (int i = 0; i < kClients; i++) {
        held |= group[i].waiting();
        if (!group[i].waiting() && group[i].assigned())
          fail("an entity stays after its REMOVE");
      }
    if (held) {
      vsim::run("destroy", [&] { vorn_kova_internal_destroy_adapter(adapter_, 0); });
      vsim::settle();
    }
    if (vsim::allocations_in_use() != (held ? bare_ : idle_))
      fail("blocks of the input are left");
    forget_output();
    plug(true);
    if (held)
      create_adapter();
    renew_clients();
  }

  Client& sig_client(vorn_u8 pick) { return sig[pick % kClients]; }
  Client& net_client(vorn_u8 pick) { return net[pick % kClients]; }
  void send(Client& c, vorn_u8 type, vorn_u8 req, vorn_u8 ch, std::vector<vorn_u8> data) {
    if (c.waiting())
      return;  // a client has one request at a time
    c.requests++;
    if (!c.assigned())
      c.entity->assign(type, std::move(data));
    else
      c.entity->send(req, ch, std::move(data));
  }
  // An entity of the card of the types given, chosen by a byte; -1: none.
  int entity(std::initializer_list<vorn_u8> types, vorn_u8 pick) {
    std::vector<vorn_u8> ids;
    for (vorn_u8 type : types) {
      std::vector<vorn_u8> of = card->entities(type);
      ids.insert(ids.end(), of.begin(), of.end());
    }
    return ids.empty() ? -1 : ids[pick % ids.size()];
  }
  void late_rc(vorn_u8 id, vorn_u8 rc, vorn_u8 ch) {
    vsim::run("card", [&] {
      static_cast<vsim::line::card_port*>(card)->answer(id, rc, ch);
      core_.raise_interrupt();
    });
  }
  void plug(bool on) {
    vsim::run("card", [&] { on ? card->plug() : card->unplug(); });
    vsim::settle();
  }
  // The card left: the adapter's next tick frees what waited for that. Every input starts at the
  // same phase of the tick.
  void card_gone() {
    if (card->plugged())
      plug(false);
    vsim::advance(kTick + vsim::now() % kTick);
  }

 private:
  void create_adapter() {
    vsim::run("create", [&] {
      DbgSetLevel(kDebugMask);
      adapter_ = kova_test::managed_adapter(101, {1});
    });
    vsim::settle();
  }
  void renew_clients() {
    for (Client* group : {sig, net})
      for (int i = 0; i < kClients; i++)
        group[i] = Client{std::make_unique<vsim::ClientEntity>(kova_test::entry_of(adapter_))};
  }
  void traces(bool on) {
    vsim::run("settings", [&] {
      DbgSetLevel(on ? kDebugMask | DBG_MASK_TRC | DBG_MASK_BLK : kDebugMask);
      adapter_->FsmTrace = on;
    });
  }
  // With the card gone every request is answered, at the latest when the adapter's bounds run
  // out, but one that waits for a call.
  void wait_for_answers() {
    for (unsigned long waited = 0; waited < kLongestWait && unanswered(); waited += 50)
      vsim::advance(50);
  }
  bool unanswered() {
    for (int i = 0; i < kClients; i++)
      if (sig[i].waiting() || (net[i].waiting() && !held_for_a_call(net[i])))
        return true;
    return false;
  }
  // A network entity holds its client's request until the call reaches a card (the flag is in the
  // record the signalling entity shares).
  bool held_for_a_call(Client& c) {
    vorn_kova_usr_entity* user = nullptr;
    vsim::run("lookup", [&] { user = vorn_get_user_entity_from_id(adapter_, &c.entity->block()); });
    return user && user->net_assign_queued;
  }
  // What an input leaves in the stand-in's records goes with it, so that the allocations and
  // frees of an input match.
  void forget_output() {
    vsim::clear_kernel_log();
    core_.maint().clear();
    card->clear_transcript();
  }
  [[noreturn]] static void fail(const char* what) {
    fprintf(stderr, "kova_card_fuzz: %s\n", what);
    abort();
  }

  vsim::CoreDriver core_;
  vorn_kova_adapter* adapter_ = nullptr;
  Client sig[kClients];
  Client net[kClients];
  size_t bare_ = 0;  // blocks in use before the adapter was made
  size_t idle_ = 0;  // with the adapter, the card gone and no client
};

// The operation's data: what the input has of it, repeated to its length (a count when it has
// none).
std::vector<vorn_u8> take(const vorn_u8*& at, const vorn_u8* end, size_t length, size_t longest) {
  length = std::min(length, longest);
  size_t given = std::min<size_t>(length, end - at);
  std::vector<vorn_u8> data(length);
  std::copy(at, at + given, data.begin());
  at += given;
  if (!given) {
    given = std::min<size_t>(length, 256);
    std::iota(data.begin(), data.begin() + given, static_cast<vorn_u8>(1));
  }
  for (size_t filled = given; filled < length; filled *= 2)  // whole periods at a time
    std::copy(data.begin(), data.begin() + std::min(filled, length - filled), data.begin() + filled);
  return data;
}

void play(World& w, const vorn_u8* input, size_t size) {
  const vorn_u8* at = input + 1;
  const vorn_u8* end = input + size;
  int ticks = 0;
  w.begin(input[0]);
  for (int operations = 0; operations < kMaxOperations && end - at >= static_cast<long>(kHead); operations++) {
    vorn_u8 kind = at[0] % Kinds, a = at[1], b = at[2], c = at[3];
    size_t length = at[4] | at[5] << 8;
    at += kHead;
    bool request = kind == SigRequest || kind == NetRequest;
    std::vector<vorn_u8> data = take(at, end, length, request ? kLongestRequest : kLongest);
    Client& sig = w.sig_client(a);
    Client& net = w.net_client(a);
    int id;
    switch (kind) {
      case SigIndication:
        if ((id = w.entity({DSIG_ID}, a)) >= 0)
          w.card->indicate(id, b, 0, std::move(data));
        break;
      case NetIndication:
        if ((id = w.entity({NL_ID}, a)) >= 0)
          w.card->indicate(id, b, c, std::move(data));
        break;
      case NextRc:
        w.card->answer_next_with(b);
        break;
      case LateRc:
        if ((id = w.entity({DSIG_ID, NL_ID}, a)) >= 0)
          w.late_rc(id, b, c);
        break;
      case Silence:
        w.card->set_silent(a & 1);
        break;
      case SigRequest:
        if (b)
          w.send(sig, DSIG_ID, b, 0, std::move(data));
        break;
      case NetRequest:
        if (!net.assigned() && sig.assigned())
          data.insert(data.begin(), {CAI, 1, sig.entity->id()});
        if (b && (net.assigned() || sig.assigned()))
          w.send(net, NL_ID, b, c, std::move(data));
        break;
      case Receive: {
        vsim::ClientEntity& client = *(a % (2 * kClients) < kClients ? sig : net).entity;
        client.answer_indications_with(b % 3);
        client.receive_in_phase2(c * 16);
        break;
      }
      case Time:
        if (ticks < kMaxTicks) {
          int n = std::min(a + 1, kMaxTicks - ticks);
          vsim::advance(n);
          ticks += n;
        }
        break;
      case CardPlug:
        w.plug(!w.card->plugged());
        break;
    }
    vsim::settle();
  }
  w.end();
}

// The inputs are played by a kernel thread of their own: the adapter's worker, the card's
// interrupt and the clients take turns with it without a thread switch.
class Player {
 public:
  Player() {
    sema_init(&go_, 0);
    vsim::run("fuzz", [&] { kernel_thread(serve, this, 0); });
    vsim::settle();
  }
  void play_one(const vorn_u8* input, size_t size) {
    input_ = input;
    size_ = size;
    vsim::run("fuzz", [&] { up(&go_); });
    vsim::settle();
  }

 private:
  static int serve(void* self) {
    Player& p = *static_cast<Player*>(self);
    for (;;) {
      down(&p.go_);
      play(p.world_, p.input_, p.size_);
    }
  }

  World world_;
  semaphore go_;
  const vorn_u8* input_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

// libFuzzer's own leak check after every input whose allocations outnumber its frees would scan
// the heap of a stand-in that keeps its state from input to input; the target counts the
// module's blocks itself after each input, and the sanitizer still checks for leaks at the end.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args(*argv, *argv + *argc);
  static char no_leak_check[] = "-detect_leaks=0";
  args.insert(args.begin() + 1, no_leak_check);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const vorn_u8* input, size_t size) {
  static Player* player = new Player;  // lives as long as the process
  if (size)
    player->play_one(input, size);
  return 0;
}
