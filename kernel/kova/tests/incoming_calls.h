// Incoming calls on the two-member adapter: clients that listen with a KEY, calls from the far
// end, and what is left when they are over.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "two_members.h"

namespace kova_test {

using vsim::heard;
using vsim::key;

// Runs `hook` before each callback of the client, which the client's own recording follows.
class Hooked {
 public:
  Hooked(vsim::ClientEntity& c, std::function<void(vorn_entity*)> hook) : block_(c.block()) {
    forward_ = block_.callback;
    hook_ = std::move(hook);
    block_.callback = run;
  }
  ~Hooked() { block_.callback = forward_; }

 private:
  static void run(vorn_entity* e) {
    hook_(e);
    forward_(e);
  }
  vorn_entity& block_;
  static inline vorn_callback_fn forward_ = nullptr;
  static inline std::function<void(vorn_entity*)> hook_;
};

class IncomingCalls : public TwoMembers {
 protected:
  using TwoMembers::TwoMembers;
  std::unique_ptr<vsim::ClientEntity> listening(const std::vector<vorn_u8>& assign) {
    auto c = client(assign);
    c->send(INDICATE_REQ);
    EXPECT_EQ(c->last_rc(), OK);
    c->events().clear();
    return c;
  }
  uint32_t far_call(const std::string& called) { return kova.far_call(called); }
  size_t calls() {
    size_t n = 0;
    kova.core().line_call([&](vsim::line::isdn_line& line) { n = line.calls(); });
    return n;
  }
  // Call objects that are neither an idle listener nor a member watchdog.
  int call_objects() { return kova_test::call_objects_left(adapter); }
  // The states of the call objects that call_objects() counts, for a failure's message.
  std::string call_object_states() {
    std::map<std::string, int> states;
    vsim::run("states", [&] {
      auto note = [&](vorn_q_header* list, const char* where) {
        for (vorn_q_link* o = vorn_q_get_head(list); o; o = vorn_q_get_next(o)) {
          auto* object = (vorn_kova_xdi_entity*)o;
          if (!object->listen_active && !object->wathdog_active)
            states[std::string(where) + SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi)]++;
        }
      };
      for (vorn_q_link* m = vorn_q_get_head(&adapter->xdi_adapters); m; m = vorn_q_get_next(m))
        note(&((vorn_kova_xdi_adapter*)m)->call_objects, "");
      note(&adapter->cleanup, "cleanup:");
    });
    std::string out;
    for (auto& [state, n] : states)
      out += state + " x" + std::to_string(n) + " ";
    return out;
  }
  // The adapter's first exception and whether a signalling machine logged one.
  std::string exceptions() {
    std::string out;
    if (adapter->exception.file)
      out += std::string("core: ") + adapter->exception.note + " ";
    if (kova.logged("KOVA(101) exception("))
      out += "SigXdi ";
    if (kova.logged(") exception at "))
      out += "SigUsr";
    return out;
  }
  // A client request sent in the kernel context that runs `also` too, without a data list.
  void at_once(vsim::ClientEntity& c, vorn_u8 req, const std::function<void()>& also) {
    vsim::run("at once", [&] {
      also();
      request_in_kernel(c, req);
    });
    vsim::settle();
  }
  // A client request without a data list, sent from code already in the kernel context.
  void request_in_kernel(vsim::ClientEntity& c, vorn_u8 req) {
    vorn_entity& e = c.block();
    e.Req = req;
    e.ReqCh = 0;
    e.XNum = 0;
    e.Rc = 0;
    KovaCore::entry(adapter)(&e);
  }
  // A, offered a call on card 2 alone, answers it.
  uint32_t connected(vsim::ClientEntity& a) {
    uint32_t call = far_call("203");
    EXPECT_TRUE(heard(a, INDICATE_IND));
    a.send(CALL_RES);
    EXPECT_TRUE(heard(a, CALL_IND));
    a.events().clear();
    sent(1);
    return call;
  }
};

inline std::vector<vorn_u8> codes(const vsim::ClientEntity& c) {
  std::vector<vorn_u8> out;
  for (const vsim::ClientEvent& e : const_cast<vsim::ClientEntity&>(c).events())
    out.push_back(e.code);
  return out;
}

}  // namespace kova_test
