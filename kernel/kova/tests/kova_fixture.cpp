/*
 * Sets up a simulated kernel around the adapter core for a test and takes it down again, failing
 * the test over client entities or memory left behind. Adapters made through the fixture are
 * remembered, so that its destructor can destroy those the test did not. Work on the core runs
 * inside vsim::run or vsim::call, and vsim::settle follows where queued work has to finish before
 * the test looks at the result. The builders at the end produce request data as code, length and
 * content, closed by a zero.
 */
#include "kova_fixture.h"

#include <numeric>

#include "kova_didd.h"
#include "kova_machines.h"
#include "kova_man_members.h"
#include "kova_member.h"
#include "kova_slots.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

namespace kova_test {

KovaCore::KovaCore(std::vector<vsim::CardConfig> cards) : core_(std::make_unique<vsim::CoreDriver>()) {
  // The cards come first, so that the directory link is made with them already in place.
  for (const auto& card : cards)
    core_->add_card(card);
  int connected = 0;
  vsim::run("insmod", [&] {
    connected = connect_didd();
    vorn_kova_start_timer();
  });
  EXPECT_EQ(connected, 1);
}

// One entity a client left assigned on the adapter, as the test's failure names it.
static std::string entity_left(vorn_kova_usr_entity* user) {
  std::string kind = user->man_usr ? "management entity"
                     : user->dummy ? "network entity without a signalling entity"
                     : user->net_e ? "signalling entity with its network entity"
                                   : "signalling entity";
  vorn_kova_parse_ie_ctxt key{};
  if (vorn_find_ie(user->sig_assign, user->sig_assign_length, KEY, 0, 0, &key) && key.content_length > 0)
    kind += " of KEY \"" + std::string(reinterpret_cast<const char*>(key.content), key.content_length) + "\"";
  // A management entity ends here, before sig_usr and net_usr are read for their states.
  if (user->man_usr)
    return kind;
  return kind + ", SigUsr in " + SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr) + ", NetUsr in " +
         NetUsr_sdl_fsm_debug_get_state_name(user->net_usr);
}

// Client entities still assigned when the fixture ends: the test that left them fails, naming
// them. Their clients' blocks may have gone with the test, so the adapter forgets them before
// its teardown, whose status dump would read them.
static void fail_on_entities_left(vorn_kova_adapter* adapter) {
  std::string left;
  vsim::run("leftovers", [&] {
    for (vorn_q_link* link = vorn_q_get_head(&adapter->usr_entities); link; link = vorn_q_get_next(link)) {
      auto* user = (vorn_kova_usr_entity*)link;
      left += "\n  " + entity_left(user);
      user->sig_e = user->net_e = user->man_e = nullptr;
    }
  });
  if (!left.empty())
    ADD_FAILURE() << "KOVA(" << adapter->logical_number << ") ends with client entities still assigned:" << left;
}

// The adapters go while the timer and the directory link still run, and the core driver goes after
// the remaining work has settled. The allocation count is read last, when nothing should hold
// memory any more: a single block still in use fails the test.
KovaCore::~KovaCore() {
  for (vorn_kova_adapter* adapter : adapters_) {
    fail_on_entities_left(adapter);
    vsim::call("destroy", [adapter] { vorn_kova_destroy_adapter(adapter); });
  }
  vsim::run("rmmod", [] {
    vorn_kova_stop_timer();
    DbgDeregister();
    disconnect_didd();
  });
  vsim::settle();
  core_.reset();
  EXPECT_EQ(vsim::allocations_in_use(), 0u);
}

vorn_kova_adapter* KovaCore::create(vorn_u32 number, const char* name) {
  vorn_kova_adapter* adapter = nullptr;
  // The flag is set in the same context as the creation, before settle lets queued work run.
  vsim::run("create", [&] {
    adapter = vorn_kova_create_adapter(number, 1, name);
    if (adapter)
      adapter->filter.created_through_management = 1;
  });
  vsim::settle();
  if (adapter)
    adapters_.push_back(adapter);
  return adapter;
}

uint32_t KovaCore::far_call(const std::string& called) {
  uint32_t id = 0;
  core_->line_call([&](vsim::line::isdn_line& line) {
    std::string error;
    auto call = line.far_call("999", called, 7, &error);
    EXPECT_TRUE(call) << error;
    id = call.value_or(0);
  });
  vsim::settle();
  return id;
}

vorn_kova_adapter* KovaCore::create_over_cards_1_and_2(vorn_u32 number) {
  vorn_kova_adapter* adapter = create(number);
  if (!adapter)
    return nullptr;
  // The filter lists both cards before the first of them is inserted as a member.
  vsim::run("management", [&] {
    adapter->filter.numbers[0] = 1;
    adapter->filter.numbers[1] = 2;
    vorn_kova_insert_xdi_adapter(adapter, 1);
    vorn_kova_insert_xdi_adapter(adapter, 2);
  });
  vsim::settle();
  return adapter;
}

void KovaCore::destroy(vorn_kova_adapter* adapter) {
  // The adapter is forgotten first, so that the destructor does not destroy it a second time.
  std::erase(adapters_, adapter);
  vsim::call("destroy", [adapter] { vorn_kova_destroy_adapter(adapter); });
}

vorn_request_fn KovaCore::entry(vorn_kova_adapter* adapter) { return requests[adapter->adapter_handle].request; }

bool KovaCore::logged(const std::string& text) const { return core_->maint().contains(text); }

// The length takes one byte, so the content may hold up to 255 bytes. Code 0x08 with the content
// 0x80, 0x91 gives 08 02 80 91.
std::vector<vorn_u8> element(vorn_u8 code, std::vector<vorn_u8> content) {
  std::vector<vorn_u8> e = {code, static_cast<vorn_u8>(content.size())};
  e.insert(e.end(), content.begin(), content.end());
  return e;
}

std::vector<vorn_u8> list(std::initializer_list<std::vector<vorn_u8>> elements) {
  std::vector<vorn_u8> out;
  for (const auto& e : elements)
    out.insert(out.end(), e.begin(), e.end());
  // The closing zero is added even without elements, so an empty list is the single byte 0.
  out.push_back(0);
  return out;
}

std::vector<vorn_u8> pattern(size_t n, int seed) {
  std::vector<vorn_u8> data(n);
  // The count runs in a byte and wraps: three bytes from seed 255 are 255, 0, 1.
  std::iota(data.begin(), data.end(), static_cast<vorn_u8>(seed));
  return data;
}

int call_objects_left(vorn_kova_adapter* adapter) {
  int n = 0;
  vsim::run("count", [&] {
    for (vorn_q_link* m = vorn_q_get_head(&adapter->xdi_adapters); m; m = vorn_q_get_next(m))
      for (vorn_q_link* o = vorn_q_get_head(&((vorn_kova_xdi_adapter*)m)->call_objects); o; o = vorn_q_get_next(o))
        n += !((vorn_kova_xdi_entity*)o)->listen_active && !((vorn_kova_xdi_entity*)o)->wathdog_active;
    // Objects waiting for clean-up count whatever their flags say.
    n += vorn_q_get_nr_of_entries(&adapter->cleanup);
  });
  return n;
}

}  // namespace kova_test
