// A storm of random events on the two-member adapter, in virtual time: clients listen, alert,
// answer, reject, hang up (some handing the call to the clients of a KEY), ask for supplementary
// services in idle, ask to transfer their call to another client's, assign network entities and
// send them requests, refuse indications and send requests their state does not expect; the far
// end calls and clears and the network sends redirect triggers on connected calls; held calls are
// taken by a client's request or left to expire; the cards refuse requests and leave the line and
// come back. The new machines' paths are aimed at what they take (connected calls), so that each
// is reached hundreds of times. Nothing may crash or leak; every request gets exactly one return
// code of those its situation allows, within the longest wait of the adapter; no request is an
// exception of its entity; once the storm is over no call object and no entity is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <set>

#include "incoming_calls.h"
#include "kova_machines.h"
#include "net_usr.h"
#include "net_xdi.h"
#include "sig_usr.h"
#include "sig_usr_delivery.h"
#include "sig_xdi.h"

namespace {

using kova_test::IncomingCalls;
using kova_test::KovaCore;
using kova_test::key;
using kova_test::kTick;

constexpr int kSteps = 100000;
constexpr int kRepeatSteps = 20000;
constexpr int kClients = 6;
// Longer than every bounded wait of the adapter (the card's HANGUP after a hang-up it took, 40 s).
constexpr unsigned long kSecond = 50 * kTick;
constexpr unsigned long kLongestWait = 50 * kSecond;
// A run over other seeds or lengths, from outside the suite: KOVA_STORM_SEED, KOVA_STORM_STEPS.
unsigned setting(const char* name, unsigned otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : otherwise;
}
constexpr unsigned kSuiteSeed = 17;
const char* const kKeys[] = {"A", "A", "B", "CA20", "", "C"};
const char* const kNumbers[] = {"100", "200", "201", "202", "203", "229", "300"};

// A request of the client on its way, and where it was sent.
struct Sent {
  int outstanding = 0;    // without return code (0 or 1)
  vorn_u8 request = 0;
  int step = 0;
  unsigned long at = 0;   // jiffies
  std::string state;      // the entity's SigUsr state when it was sent
  std::vector<vorn_u8> data;
  vorn_buffer_descr x{};
};

struct StormClient {
  std::unique_ptr<vsim::ClientEntity> c;
  std::unique_ptr<vsim::ClientEntity> net;  // its network entity, once assigned
  size_t seen = 0;        // events looked at so far
  size_t net_seen = 0;
  Sent sent, net_sent;
  bool net_final_due = false;  // the card answered 0xFC: the final code follows on its own
  vorn_kova_fsm_exception before{};
  bool offered = false;   // what the client believes of its call
  bool connected = false;
  int refusing_until = 0; // answers indications with receive-not-ready until this step
  bool removing = false;  // its REMOVE is on its way
};

// The return codes the adapter may give `request` sent in SigUsr `state`. Every request gets one;
// REMOVE is always taken. In idle nothing changes the state before the request runs (an offer is
// refused there), so the answer is known.
bool allowed(vorn_u8 request, vorn_u8 rc, const std::string& state) {
  if (request == REMOVE)
    return rc == OK;
  if (rc != OK && rc != WRONG_COMMAND)
    return false;
  if (state != "VornSigAssigned")
    return true;
  switch (request) {
    case INDICATE_REQ:
    case LAW_REQ:
    case HANGUP:
    case REJECT:
      return rc == OK;
    case S_SERVICE:
    case SSEXT_REQ:
      return true;  // the card's answer
    default:
      return rc == WRONG_COMMAND;
  }
}

// A network request's: an ASSIGN is taken (0xEF) or refused (0xE0 and the reason), a REMOVE taken or refused
// for a wrong id; the others get what the card or the adapter answers.
bool net_allowed(vorn_u8 request, vorn_u8 rc) {
  if (request == ASSIGN)
    return rc == ASSIGN_OK || (rc & 0xF0) == ASSIGN_RC;
  if (request == REMOVE)
    return rc == OK || rc == WRONG_ID;
  return rc != 0;
}

class CallStorm : public IncomingCalls {
 protected:
  // Both cards can interconnect their calls, across the two as well: the transfer is emulated.
  CallStorm()
      : IncomingCalls({vsim::line::interconnect_local | vsim::line::interconnect_cross,
                       vsim::line::cross_board_support}) {}
  // The adapter goes before the clients' blocks that it may still know.
  void TearDown() override {
    if (adapter)
      kova.destroy(adapter);
    adapter = nullptr;
  }
  const unsigned seed = setting("KOVA_STORM_SEED", kSuiteSeed);
  std::mt19937 random{seed};
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  bool chance(int percent_tenths) { return pick(1000) < percent_tenths; }

  std::vector<StormClient> clients;
  std::vector<uint32_t> far_calls;
  int step = 0;
  uint64_t trace = 14695981039346656037ull;  // what the clients heard, step by step
  int answered = 0;
  int net_answered = 0;
  // What the storm reached: the states seen after a step, and the last transition of each machine
  // then (state, message, next state), the rows it took as far as a step shows them.
  std::set<std::string> usr_states, xdi_states, net_usr_states, net_xdi_states, rows;
  int triggers = 0;     // redirect triggers the network sent
  int redirectors = 0;  // redirectors started
  int transfers = 0;    // transfer applications started
  int holds = 0;        // calls held, nobody's
  int held_taken = 0;   // held calls a client's request took
  int held_ended = 0;   // held calls that ended untaken: removed after their 250 ticks, or cleared
  std::vector<const void*> running;   // each client's redirector after the last step
  std::set<const void*> applications; // transfer applications after the last step
  std::vector<vorn_kova_xdi_entity*> held;  // held calls nobody owns after the last step, in list order
  std::set<vorn_kova_xdi_entity*> taking;  // held calls bound to a client in this step

  vorn_kova_usr_entity* user_of(vsim::ClientEntity& c) {
    vorn_kova_usr_entity* u = nullptr;
    vsim::run("find", [&] { u = vorn_get_user_entity_from_id(adapter, &c.block()); });
    return u;
  }
  // The client of KEY "CA20" is the CAPI driver, a driver of its own: the adapter tells its
  // network ASSIGNs from the others' by its callback, and its ids come from a pool of their own.
  static bool capi_driver(int slot) { return std::strcmp(kKeys[slot % kClients], "CA20") == 0; }
  std::unique_ptr<vsim::ClientEntity> entity(int slot) {
    auto c = std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter));
    if (capi_driver(slot))
      c->of_another_driver();
    return c;
  }
  void fresh(StormClient& s, int slot) {
    const char* k = kKeys[slot % kClients];
    s = StormClient{};
    s.c = entity(slot);
    s.c->assign(DSIG_ID, *k ? key(k) : std::vector<vorn_u8>{0});
    ASSERT_EQ(s.c->last_rc(), ASSIGN_OK);
    s.c->events().clear();
  }
  // A request in a kernel context of its own; what it causes runs with what comes next, until
  // the next settle.
  void send(StormClient& s, vorn_u8 req, std::vector<vorn_u8> data = {0}) {
    vsim::run("client", [&] {
      vorn_kova_usr_entity* u = vorn_get_user_entity_from_id(adapter, &s.c->block());
      ASSERT_TRUE(u);
      s.before = u->sig_usr_exception;
      put(s.sent, *s.c, req, 0, std::move(data), SigUsr_sdl_fsm_debug_get_state_name(u->sig_usr));
    });
  }
  // The client's block carries the request to the adapter (a kernel context).
  void put(Sent& sent, vsim::ClientEntity& c, vorn_u8 req, vorn_u8 ch, std::vector<vorn_u8> data, std::string state) {
    sent = Sent{1, req, step, vsim::now(), std::move(state), std::move(data), {}};
    sent.x = {static_cast<vorn_u16>(sent.data.size()), 0, sent.data.data()};
    vorn_entity& e = c.block();
    e.Req = req;
    e.ReqCh = ch;
    e.XNum = 1;
    e.X = &sent.x;
    e.Rc = 0;
    KovaCore::entry(adapter)(&e);
  }
  // A network request, or the network ASSIGN naming the client's signalling entity.
  void send_net(StormClient& s, vorn_u8 req, vorn_u8 ch = 0) {
    vsim::run("client", [&] {
      put(s.net_sent, *s.net, req, ch, req == N_DATA ? std::vector<vorn_u8>{1, 2, 3} : std::vector<vorn_u8>{0}, "");
    });
  }
  // The network ASSIGN naming the client's signalling entity, settled.
  void net_assign(StormClient& s) {
    s.net = entity(static_cast<int>(&s - clients.data()));
    s.net_seen = 0;
    s.net_sent = Sent{1, ASSIGN, step, vsim::now(), "", {}, {}};
    s.net->assign(NL_ID, {CAI, 1, s.c->id(), 0});
    vorn_kova_usr_entity* u = user_of(*s.c);
    if (s.net->last_rc() == ASSIGN_OK && !(u && u->net_e == &s.net->block()))
      ADD_FAILURE() << "a network ASSIGN naming the signalling entity " << int(s.c->id()) << " bound elsewhere, step "
                    << step;
    look_net(s);
  }
  void settled_send(StormClient& s, vorn_u8 req) {
    send(s, req);
    vsim::settle();
    look(s);
  }
  // What arrived since the last look: return codes and the client's idea of its call.
  void look(StormClient& s) {
    auto& events = s.c->events();
    for (; s.seen < events.size(); s.seen++) {
      const vsim::ClientEvent& e = events[s.seen];
      for (uint64_t v : {uint64_t(step), uint64_t(&s - clients.data()), uint64_t(e.kind), uint64_t(e.code)})
        trace = (trace ^ v) * 1099511628211ull;
      if (e.kind == vsim::ClientEvent::Rc) {
        EXPECT_EQ(s.sent.outstanding, 1) << "a return code " << std::hex << int(e.code) << std::dec
                                         << " without request, step " << step << ": " << where(s);
        EXPECT_TRUE(allowed(s.sent.request, e.code, s.sent.state))
            << "return code " << std::hex << int(e.code) << " to request " << int(s.sent.request) << std::dec
            << " sent at step " << s.sent.step << " in " << s.sent.state << ", step " << step << ": " << where(s);
        s.sent.outstanding = 0;
        answered++;
      } else if (e.code == INDICATE_IND) {
        s.offered = true;
      } else if (e.code == CALL_IND) {
        s.connected = true;
      } else if (e.code == HANGUP) {
        s.offered = s.connected = false;
      }
    }
  }
  void look_net(StormClient& s) {
    if (!s.net)
      return;
    auto& events = s.net->events();
    for (; s.net_seen < events.size(); s.net_seen++) {
      const vsim::ClientEvent& e = events[s.net_seen];
      if (e.kind != vsim::ClientEvent::Rc)
        continue;
      if (!s.net_sent.outstanding && s.net_final_due) {  // the final code after 0xFC
        s.net_final_due = false;
        continue;
      }
      EXPECT_EQ(s.net_sent.outstanding, 1) << "a network return code " << std::hex << int(e.code) << std::dec
                                           << " without request, step " << step << ": " << where(s);
      EXPECT_TRUE(net_allowed(s.net_sent.request, e.code))
          << "network return code " << std::hex << int(e.code) << " to request " << int(s.net_sent.request)
          << std::dec << " sent at step " << s.net_sent.step << ", step " << step << ": " << where(s);
      s.net_final_due = e.code == 0xFC;
      s.net_sent.outstanding = 0;
      net_answered++;
      if ((s.net_sent.request == ASSIGN && e.code != ASSIGN_OK) || (s.net_sent.request == REMOVE && e.code == OK)) {
        s.net.reset();  // the network entity is gone
        s.net_seen = 0;
        return;
      }
    }
  }
  // The entity's state and its call object's, for a failure's message.
  std::string where(StormClient& s) {
    vorn_kova_usr_entity* u = user_of(*s.c);
    if (!u)
      return "no entity";
    std::string text = SigUsr_sdl_fsm_debug_get_state_name(u->sig_usr);
    if (u->xdi)
      text += std::string(" / ") + SigXdi_sdl_fsm_debug_get_state_name(u->xdi->sig_xdi) + " last " +
              SigXdi_sdl_fsm_debug_get_last_state_name(u->xdi->sig_xdi) + " / " +
              NetXdi_sdl_fsm_debug_get_state_name(u->xdi->net_xdi) + " last " +
              NetXdi_sdl_fsm_debug_get_last_state_name(u->xdi->net_xdi) + " " +
              NetXdi_sdl_fsm_debug_get_message_name(u->xdi->net_xdi->last_message);
    text += std::string(" NetUsr ") + NetUsr_sdl_fsm_debug_get_state_name(u->net_usr);
    if (u->sig_usr_exception.state)
      text += std::string(" exception ") + u->sig_usr_exception.state + " " + u->sig_usr_exception.message;
    return text;
  }
  // The request an entity recorded as its exception and left where it was: a request its state
  // does not take (a row that records one and goes on is not that).
  bool request_was_exception(StormClient& s) {
    vorn_kova_usr_entity* u = user_of(*s.c);
    if (!u)
      return false;
    const vorn_kova_fsm_exception& x = u->sig_usr_exception;
    if (std::memcmp(&x, &s.before, sizeof(x)) == 0 || !x.message || x.line != SIG_USR_EXCEPTION_SITE)
      return false;
    std::string wanted = SigUsr_sdl_fsm_debug_get_message_name(sig_usr_remap_idi_request(s.sent.request));
    return wanted == x.message && std::string(x.state) == SigUsr_sdl_fsm_debug_get_state_name(u->sig_usr);
  }
  // Mostly what the entity's state allows (the client's idea where the state says little: a
  // client that refused indications may have missed its call), now and then anything.
  vorn_u8 choose(const StormClient& s) {
    static const vorn_u8 idle[] = {INDICATE_REQ, INDICATE_REQ, INDICATE_REQ, HANGUP, REJECT, LAW_REQ, REMOVE, S_SERVICE, SSEXT_REQ};
    static const vorn_u8 offered[] = {CALL_RES, CALL_RES, CALL_ALERT, CALL_ALERT, RESOURCES, HANGUP, REJECT, REMOVE};
    static const vorn_u8 connected[] = {INFO_REQ, INFO_REQ, HANGUP, HANGUP, REJECT, REMOVE, S_SERVICE, S_SERVICE, S_SERVICE, S_SERVICE};
    static const vorn_u8 any[] = {INDICATE_REQ, CALL_RES, CALL_ALERT, RESOURCES, INFO_REQ, LAW_REQ, HANGUP, 0x55};
    if (chance(3))
      return any[pick(sizeof(any))];
    std::string state;
    if (vorn_kova_usr_entity* u = vorn_get_user_entity_from_id(adapter, &s.c->block()))
      state = SigUsr_sdl_fsm_debug_get_state_name(u->sig_usr);
    auto is = [&](const char* prefix) { return state.rfind(prefix, 0) == 0; };
    if (is("SigUserConnected") || (s.connected && !is("VornSig") && !is("SigUsrListen") && !is("SigUserIncP")))
      return connected[pick(sizeof(connected))];
    if (is("SigUserIncP") || (s.offered && !is("VornSig") && !is("SigUsrListen")))
      return offered[pick(sizeof(offered))];
    if (is("SigUsrListen") && chance(900))
      return 0;  // it waits for a call
    return idle[pick(sizeof(idle))];
  }
  // A client without request outstanding, or -1.
  int free_client() {
    int free[kClients], n = 0;
    for (int i = 0; i < kClients; i++)
      if (!clients[i].sent.outstanding && !clients[i].refusing_until)
        free[n++] = i;
    return n ? free[pick(n)] : -1;
  }
  void client_request(StormClient& s, vorn_u8 req) {
    vorn_kova_usr_entity* u = vorn_get_user_entity_from_id(adapter, &s.c->block());
    if ((req == S_SERVICE || req == SSEXT_REQ) && u && u->sig_usr->state == VornSigAssigned) {
      send(s, req, {0x10, 2, 0x0D, 0, 0});  // a service of the card's, no call named
      return;
    }
    if (req == S_SERVICE) {  // the transfer, naming another client's call, mostly a connected one
      int other = chance(850) ? connected_client(static_cast<int>(&s - clients.data())) : -1;
      unsigned long peer = reinterpret_cast<unsigned long>(&clients[other < 0 ? pick(kClients) : other].c->block());
      send(s, req, {0x10, 2, 6, 0, 0x10, 4, static_cast<vorn_u8>(peer), static_cast<vorn_u8>(peer >> 8),
                    static_cast<vorn_u8>(peer >> 16), static_cast<vorn_u8>(peer >> 24), 0});
      return;
    }
    if ((req == HANGUP || req == REJECT) && chance(s.connected ? 600 : 200)) {  // the call handed to the clients of a KEY
      const char* k = kKeys[pick(kClients)];
      vorn_u8 letter = *k ? static_cast<vorn_u8>(k[0]) : 'A';
      send(s, req, {0x22, 3, 0x2C, 1, letter, 0});
      return;
    }
    send(s, req, req == HANGUP && chance(300) ? std::vector<vorn_u8>{0x7F, 3, 0x08, 0x91, 0, 0}
                                              : std::vector<vorn_u8>{0});
  }
  // A client whose call is connected on both sides, or -1; mostly not `except`.
  int connected_client(int except = -1) {
    int found[kClients], n = 0;
    for (int i = 0; i < kClients; i++) {
      vorn_kova_usr_entity* u = vorn_get_user_entity_from_id(adapter, &clients[i].c->block());
      if (i != except && u && u->sig_usr->state == SigUserConnected && u->xdi && u->xdi->member &&
          u->xdi->b_channel && u->xdi->sig_xdi->state == SXdiConnected)
        found[n++] = i;
    }
    return n ? found[pick(n)] : -1;
  }
  // The network's redirect trigger on a client's call, mostly a connected one, towards one of
  // the numbers. The storm's clients take no data connection: their call is made one of the kind
  // the redirector takes.
  void trigger_event() {
    int slot = chance(900) ? connected_client() : pick(kClients);
    if (slot < 0)
      return;
    vorn_kova_usr_entity* u = vorn_get_user_entity_from_id(adapter, &clients[slot].c->block());
    if (!u || !u->xdi || !u->xdi->member || !u->xdi->b_channel)
      return;
    u->xdi->L2 = 3;
    u->xdi->L3 = 4;
    std::string number = kNumbers[pick(7)];
    std::vector<vorn_u8> data = {0x7F, 6, 0xEE, 0x31, 0x01, 0x0E, 0x00, 0x01, 0x70,
                                 static_cast<vorn_u8>(1 + number.size()), 0x81};
    data.insert(data.end(), number.begin(), number.end());
    data.push_back(0);
    int card = static_cast<int>(u->xdi->member->logical_number), channel = u->xdi->b_channel;
    kova.core().line_call([&](vsim::line::isdn_line& line) { triggers += line.far_ssext(card, channel, data); });
  }
  // A held call nobody owns is bound to an idle client, the way the transfer application binds
  // its entities, and the client's next request takes it; some are left to expire. Like the
  // application's entities the client has no network entity yet: one queued before would wait
  // for a call the client never answered.
  void take_held_event() {
    if (held.empty() || chance(200))
      return;
    int idle[kClients], n = 0;
    for (int i = 0; i < kClients; i++) {
      vorn_kova_usr_entity* u = user_of(*clients[i].c);
      if (u && !u->xdi && u->sig_usr->state == VornSigAssigned && !clients[i].sent.outstanding &&
          !clients[i].refusing_until && !clients[i].net)
        idle[n++] = i;
    }
    if (!n)
      return;
    int slot = idle[pick(n)];
    vorn_kova_usr_entity* u = user_of(*clients[slot].c);
    auto at = held.begin();
    std::advance(at, pick((int)held.size()));
    vorn_kova_xdi_entity* object = *at;
    if (object->owner || object->sig_xdi->state != SigXdiOnHoldNoNet)
      return;
    held.erase(at);
    taking.insert(object);
    u->xdi = object;
    vorn_kova_fsm_step(adapter, &SigUsr_ops, u->sig_usr, SIG_USR_MOVE_TO_CONNECTED, "storm", u, 1, 1);
    clients[slot].connected = true;
    client_request(clients[slot], chance(700) ? INFO_REQ : HANGUP);
  }
  // REMOVE is answered at once, or once a running redirector stopped and the call is rejected;
  // the client gives way to a fresh one when it is.
  void client_remove(int slot) {
    StormClient& s = clients[slot];
    if (s.net && !s.net_sent.outstanding) {  // the network entity first
      send_net(s, REMOVE);
      vsim::settle();
      look_net(s);
    }
    if (s.net)
      return;  // its REMOVE is still on its way, or refused: the signalling entity waits
    settled_send(s, REMOVE);
    s.removing = true;
    if (!s.sent.outstanding)
      fresh(s, slot);
  }
  void far_event() {
    if (far_calls.empty() || chance(500)) {
      kova.core().line_call([&](vsim::line::isdn_line& line) {
        std::string error;
        if (auto call = line.far_call("999", kNumbers[pick(7)], chance(500) ? 1 : 7, &error))
          far_calls.push_back(*call);
      });
    } else {
      size_t at = pick((int)far_calls.size());
      uint32_t call = far_calls[at];
      far_calls.erase(far_calls.begin() + at);
      kova.core().line_call([&](vsim::line::isdn_line& line) { line.far_clear(call, 0x10 + pick(8)); });
    }
  }
  void card_event() {
    int n = pick(2);
    vsim::run("card", [&] {
      if (card(n).plugged())
        card(n).unplug();
      else
        card(n).plug();
    });
    vsim::settle();
  }
  // The card of the client's call refuses the client's next request, when that one goes to it:
  // a refusal waiting there would hit the member watchdog's next poll instead.
  void refuse_next_request(StormClient& s, vorn_u8 req) {
    vsim::settle();
    vorn_kova_usr_entity* u = user_of(*s.c);
    if (!u || !u->xdi || !u->xdi->member)
      return;
    vorn_u32 usr = u->sig_usr->state, xdi = u->xdi->sig_xdi->state;
    bool to_card = (usr == SigUserConnected && xdi == SXdiConnected && (req == INFO_REQ || req == HANGUP)) ||
                   (usr == SigUserIncP && xdi == SXdiBCastSent && req == CALL_ALERT);
    if (!to_card)
      return;
    static const vorn_u8 refusals[] = {WRONG_COMMAND, 0x06, OUT_OF_RESOURCES};
    card((int)u->xdi->member->logical_number - 1).answer_next_with(refusals[pick(3)]);
  }
  void refuse_event(StormClient& s) {
    s.refusing_until = step + 1 + pick(40);
    vorn_u8 rnr = chance(700) ? RNR_NOT_READY : RNR_DISCARD;
    vsim::run("client", [&] { s.c->answer_indications_with(rnr); });
  }
  // Counts what started since the last step: transfer applications, holds and the held calls
  // a request took.
  void count_applications_and_holds() {
    vsim::run("count", [&] {
      std::set<const void*> now;
      for (vorn_q_link* a = vorn_q_get_head(&adapter->ect_applications); a; a = vorn_q_get_next(a))
        transfers += now.insert(a).second && !applications.count(a);
      applications = std::move(now);
      std::vector<vorn_kova_xdi_entity*> held_now;  // in list order: a choice by address would change run to run
      std::set<vorn_kova_xdi_entity*> listed;
      for (vorn_q_link* m = vorn_q_get_head(&adapter->xdi_adapters); m; m = vorn_q_get_next(m))
        for (vorn_q_link* o = vorn_q_get_head(&((vorn_kova_xdi_adapter*)m)->call_objects); o; o = vorn_q_get_next(o)) {
          auto* object = (vorn_kova_xdi_entity*)o;
          listed.insert(object);
          if (object->sig_xdi->state == SigXdiOnHoldNoNet && !object->owner)
            held_now.push_back(object);
        }
      for (vorn_kova_xdi_entity* object : held_now)
        holds += std::find(held.begin(), held.end(), object) == held.end();
      auto taken = [&](vorn_kova_xdi_entity* object) {
        return listed.count(object) && object->owner && object->sig_xdi->state != SigXdiOnHoldNoNet;
      };
      for (vorn_kova_xdi_entity* object : held)
        held_ended += !listed.count(object) || (std::find(held_now.begin(), held_now.end(), object) == held_now.end() && !taken(object) && !object->owner);
      for (vorn_kova_xdi_entity* object : taking)
        held_taken += taken(object);
      taking.clear();
      held = std::move(held_now);
    });
  }
  void after_step() {
    count_applications_and_holds();
    running.resize(kClients);
    for (int i = 0; i < kClients; i++) {
      StormClient& s = clients[i];
      vorn_kova_usr_entity* u = user_of(*s.c);
      const void* application = u ? u->application : nullptr;
      redirectors += application && application != running[i];
      running[i] = application;
      if (s.refusing_until && step >= s.refusing_until) {
        s.refusing_until = 0;
        s.c->answer_indications_with(RNR_TAKEN);
        s.offered = s.connected = false;  // it may have dropped what told it otherwise
      }
      look(s);
      look_net(s);
      if (u) {
        reached(usr_states, SigUsr_ops, u->sig_usr);
        reached(net_usr_states, NetUsr_ops, u->net_usr);
        if (u->xdi) {
          reached(xdi_states, SigXdi_ops, u->xdi->sig_xdi);
          reached(net_xdi_states, NetXdi_ops, u->xdi->net_xdi);
        }
      }
      if (u && !u->xdi && u->net_usr->state == VornNetAssigned)
        ADD_FAILURE() << "a network entity assigned without a call object, step " << step << ": " << where(s)
                      << " last " << SigUsr_sdl_fsm_debug_get_last_state_name(u->sig_usr) << " "
                      << SigUsr_sdl_fsm_debug_get_message_name(u->sig_usr->last_message) << ", NetUsr last "
                      << NetUsr_sdl_fsm_debug_get_last_state_name(u->net_usr) << " "
                      << NetUsr_sdl_fsm_debug_get_message_name(u->net_usr->last_message);
      if (s.sent.outstanding && request_was_exception(s))
        ADD_FAILURE() << "request " << int(s.sent.request) << " sent at step " << s.sent.step << " in "
                      << s.sent.state << " is its entity's exception, step " << step << ": " << where(s);
      unsigned long now = vsim::now();
      if (s.sent.outstanding && now - s.sent.at > kLongestWait)
        ADD_FAILURE() << "request " << int(s.sent.request) << " sent at step " << s.sent.step << " in "
                      << s.sent.state << " unanswered for " << (now - s.sent.at) / kSecond << " s, step " << step << ": "
                      << where(s);
      if (s.net_sent.outstanding && now - s.net_sent.at > kLongestWait)
        ADD_FAILURE() << "network request " << int(s.net_sent.request) << " sent at step " << s.net_sent.step
                      << " unanswered for " << (now - s.net_sent.at) / kSecond << " s, step " << step << ": " << where(s);
      if (s.removing && !s.sent.outstanding)
        fresh(s, i);
    }
  }
  void reached(std::set<std::string>& states, const vorn_kova_fsm_ops& ops, const vorn_kova_fsm* fsm) {
    std::string state = ops.state_name(fsm);
    states.insert(state);
    if (fsm->last_state)
      rows.insert(std::string(ops.last_state_name(fsm)) + " " + ops.message_name(fsm->current_message) + " " + state);
  }
  // A request on the client's network entity.
  // Data requests only on a connected call: before it, the adapter holds them with the queued
  // ASSIGN until a call reaches a card.
  void net_event(StormClient& s) {
    if (s.net_sent.outstanding || s.removing || !s.net)
      return;
    static const vorn_u8 requests[] = {N_XON, N_DATA, N_DATA, N_DISC, N_CONNECT, REMOVE};
    static const vorn_u8 before_the_call[] = {N_XON, REMOVE};
    vorn_kova_usr_entity* u = vorn_get_user_entity_from_id(adapter, &s.c->block());
    if (u && u->sig_usr->state == SigUserConnected)
      send_net(s, requests[pick(sizeof(requests))], 1);
    else
      send_net(s, before_the_call[pick(sizeof(before_the_call))]);
  }

  // `steps` events, then everybody hangs up and goes: nothing may be left.
  void storm(int steps) {
  // Calls nobody answers ring 2 s, not 30 s.
  kova.core().line_call([](vsim::line::isdn_line& line) { line.set_no_answer_time(2000); });
  vsim::run("emulation", [&] { adapter->Emulation = 2; });  // the adapter emulates transfers
  clients.resize(kClients);
  for (int i = 0; i < kClients; i++)
    fresh(clients[i], i);
  // Events run in batches in one kernel context, so that the adapter takes them together as it
  // would from busy clients and cards; what needs the adapter settled first ends a batch.
  enum Special { None, Tick, Long, Card, RefusedRequest, Remove, NetAssign };
  step = 0;
  while (step < steps) {
    Special special = None;
    int slot = -1;
    vorn_u8 req = 0;
    vsim::run("storm", [&] {
      for (int k = 0; k < 16 && step < steps && special == None; k++) {
        int what = pick(1000);
        if (what >= 570 && what < 600) {
          slot = pick(kClients);
          if (!clients[slot].net && !clients[slot].removing)
            special = NetAssign;
          else
            net_event(clients[slot]);
        } else if (what < 600) {
          slot = free_client();
          if (slot < 0) {
            special = Tick;
            break;
          }
          req = choose(clients[slot]);
          if (req == REMOVE)
            special = Remove;
          else if (req && chance(100))
            special = RefusedRequest;
          else if (req)
            client_request(clients[slot], req);
        } else if (what < 830) {
          far_event();
        } else if (what < 850) {
          trigger_event();
        } else if (what < 860) {
          take_held_event();
        } else if (what < 900) {
          refuse_event(clients[pick(kClients)]);
        } else {
          special = what < 902 ? Card : what < 998 ? Tick : Long;
        }
        if (special == None)
          step++;
      }
    });
    vsim::settle();
    after_step();
    switch (special) {
      case None: break;
      case Tick: vsim::advance(kTick); break;
      case Long: vsim::advance(chance(100) ? 200 * kTick : 50 * kTick); break;
      case Card: card_event(); break;
      case RefusedRequest:
        refuse_next_request(clients[slot], req);
        client_request(clients[slot], req);
        break;
      case Remove: client_remove(slot); break;
      case NetAssign: net_assign(clients[slot]); break;
    }
    if (special != None) {
      step++;
      vsim::settle();
      after_step();
    }
    if (HasFailure())
      return;
  }
  // The storm is over: cards back, clients take what they are told, the far end hangs up.
  vsim::run("cards back", [&] {
    for (int n = 0; n < 2; n++)
      if (!card(n).plugged())
        card(n).plug();
  });
  for (StormClient& s : clients) {
    s.refusing_until = 0;
    s.c->answer_indications_with(RNR_TAKEN);
  }
  for (uint32_t call : far_calls)
    kova.core().line_call([&](vsim::line::isdn_line& line) { line.far_clear(call, 0x10); });
  vsim::advance(2000 * kTick);
  after_step();
  for (StormClient& s : clients) {
    ASSERT_EQ(s.sent.outstanding, 0) << "request " << (int)s.sent.request << " sent at step " << s.sent.step
                                     << " in " << s.sent.state << " never answered: " << where(s);
    ASSERT_EQ(s.net_sent.outstanding, 0) << "network request " << (int)s.net_sent.request << " sent at step "
                                         << s.net_sent.step << " never answered: " << where(s);
    settled_send(s, HANGUP);
    EXPECT_EQ(s.sent.outstanding, 0);
    if (s.net) {
      send_net(s, REMOVE);
      vsim::settle();
      look_net(s);
      EXPECT_FALSE(s.net) << "network REMOVE refused: " << where(s);
    }
    settled_send(s, REMOVE);
    EXPECT_EQ(s.sent.outstanding, 0);
  }
  vsim::advance(400 * kTick);
  EXPECT_EQ(calls(), 0u);
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  int entities = 0;
  vsim::run("count", [&] { entities = vorn_q_get_nr_of_entries(&adapter->usr_entities); });
  EXPECT_EQ(entities, 0);
  EXPECT_EQ(adapter->exception.file, nullptr) << (adapter->exception.note ? adapter->exception.note : "");
  EXPECT_FALSE(kova.logged("ipc send error"));
  }
};

TEST_F(CallStorm, EveryRequestIsAnsweredOnceAsItsSituationAllowsAndNothingIsLeft) {
  const int steps = static_cast<int>(setting("KOVA_STORM_STEPS", kSteps));
  storm(steps);
  if (HasFailure())
    return;
  // Floors well under what the suite's seed reaches in the suite's steps (about 410 triggers, 250
  // redirectors, 130 transfers, 530 redirects, 320 holds, 175 of them taken and 110 ended
  // untaken), in proportion for another length; another seed may fall a quarter under them.
  auto at_least = [&](int n) {
    long long scaled = static_cast<long long>(n) * steps / kSteps;
    return static_cast<int>(seed == kSuiteSeed ? scaled : scaled * 3 / 4);
  };
  EXPECT_GT(answered, at_least(kSteps / 5));
  EXPECT_GE(triggers, at_least(200));
  EXPECT_GE(redirectors, at_least(140)) << "redirectors started";
  EXPECT_GE(transfers, at_least(80)) << "transfer applications started";
  EXPECT_GE((int)adapter->CallRedirected, at_least(300)) << "calls redirected to a KEY's clients";
  EXPECT_GE(holds, at_least(160)) << "calls held";
  EXPECT_GE(held_taken, at_least(80)) << "held calls taken by a request";
  EXPECT_GE(held_ended, at_least(50)) << "held calls ended untaken";
  RecordProperty("answered", answered);
  RecordProperty("triggers", triggers);
  RecordProperty("redirectors", redirectors);
  RecordProperty("transfers", transfers);
  RecordProperty("redirected", (int)adapter->CallRedirected);
  RecordProperty("holds", holds);
  RecordProperty("held_taken", held_taken);
  RecordProperty("held_ended", held_ended);
  RecordProperty("net_answered", net_answered);
  printf("storm, seed %u, %d steps: %d answered, %d network, %d triggers, %d redirectors, %d transfers, %u redirected, "
         "%d holds, %d taken, %d ended, %zu SigUsr and %zu SigXdi states\n",
         seed, steps, answered, net_answered, triggers, redirectors, transfers, adapter->CallRedirected, holds,
         held_taken, held_ended, usr_states.size(), xdi_states.size());
}

#ifdef KOVA_STORM_BENCH_STEPS
// The long run of `make bench`: what it reached, how long it took, and that nothing was left.
TEST_F(CallStorm, LongRun) {
  const int steps = static_cast<int>(setting("KOVA_STORM_STEPS", KOVA_STORM_BENCH_STEPS));
  auto start = std::chrono::steady_clock::now();
  std::clock_t processor_start = std::clock();
  storm(steps);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double processor = static_cast<double>(std::clock() - processor_start) / CLOCKS_PER_SEC;
  printf("call storm, seed %u: %d steps in %.1f s of wall time, %.1f s of processor time (%.0f steps/s), %lu virtual "
         "s; %d requests and %d network requests answered, each once as allowed\n",
         seed, steps, seconds, processor, steps / seconds, vsim::now() / kSecond, answered, net_answered);
  printf("  reached: SigUsr %zu of %u states, SigXdi %zu of %u, NetUsr %zu of %u, NetXdi %zu of %u; %zu transitions seen\n",
         usr_states.size(), (unsigned)SigUsr_state_count, xdi_states.size(), (unsigned)SigXdi_state_count,
         net_usr_states.size(), (unsigned)NetUsr_state_count, net_xdi_states.size(), (unsigned)NetXdi_state_count,
         rows.size());
  printf("  %d redirect triggers, %d redirectors, %d transfers, %u redirected, %d holds (%d taken, %d ended)\n", triggers,
         redirectors, transfers, adapter->CallRedirected, holds, held_taken, held_ended);
  printf("  left over: %zu calls, %d call objects, %s\n", calls(), call_objects(),
         HasFailure() ? "FAILED (see above)" : "no entity, no exception");
}
#endif

// The same seed gives the same storm, whatever ran before it in the process (other tests leave
// the clock and the heap elsewhere): the second run hears what the first heard, step by step.
// The clock moves on, and the allocator hands out call objects' blocks in another order: freed
// out of order, then pushed through the allocator's quarantine.
struct Elsewhere {
  explicit Elsewhere(bool move) {
    if (!move)
      return;
    vsim::advance(7);
    const size_t object = sizeof(vorn_kova_xdi_entity) + 2 * VORN_KOVA_ROUND4(sizeof(vorn_kova_fsm));
    std::vector<void*> blocks;
    for (int k = 0; k < 64; k++)
      blocks.push_back(malloc(object));
    for (int k = 0; k < 64; k++)
      free(blocks[(k * 37) % 64]);
    for (int k = 0; k < 300; k++)
      free(malloc(1 << 20));
  }
};

struct StormRepeat : ::testing::WithParamInterface<int>, Elsewhere, CallStorm {
  StormRepeat() : Elsewhere(GetParam() == 1) {}
  static inline uint64_t first = 0;
};

TEST_P(StormRepeat, TheSameSeedHearsTheSameWhateverRanBefore) {
  storm(kRepeatSteps);
  if (GetParam() == 0) {
    first = trace;
    return;
  }
  ASSERT_NE(first, 0u) << "the first run goes before this one";
  EXPECT_EQ(trace, first);
}

INSTANTIATE_TEST_SUITE_P(Twice, StormRepeat, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "again" : "first"; });

}  // namespace
