// The 20 ms tick of a virtual adapter: every waiting element is visited at most once per tick,
// even when the visits change the lists, and the SigUsr machines see every fifth tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kova_diag.h"
#include "kova_fixture.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"

namespace {

using kova_test::KovaCore;

struct Hook {
  vorn_kova_appl_timer_entry timer{};
  vorn_kova_appl_callback_entry callback{};
  std::string name;
  Hook* removes = nullptr;  // the hook this one takes off its list when it runs
  std::vector<std::string>* seen = nullptr;
  vorn_q_header* list = nullptr;
};

void run_timer(void* context) {
  auto* hook = static_cast<Hook*>(context);
  hook->seen->push_back(hook->name);
  if (hook->removes && hook->removes->timer.installed) {
    hook->removes->timer.installed = 0;
    vorn_q_remove(hook->list, &hook->removes->timer.link);
  }
}

void run_callback(void* context) {
  auto* hook = static_cast<Hook*>(context);
  hook->seen->push_back(hook->name);
  if (hook->removes && hook->removes->callback.installed) {
    hook->removes->callback.installed = 0;
    vorn_q_remove(hook->list, &hook->removes->callback.link);
  }
}

class Tick : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = kova.create(101);
    ASSERT_TRUE(adapter);
  }
  void TearDown() override {
    // Nothing of the test stays on the adapter's lists.
    vsim::run("worker", [&] {
      vorn_q_init(&adapter->appl_timers);
      vorn_q_init(&adapter->appl_callbacks);
      vorn_q_init(&adapter->net_xdi_timers);
      vorn_q_init(&adapter->sig_usr_timers);
    });
    kova.destroy(adapter);  // while the client that stays assigned still exists
  }
  std::vector<Hook> hooks(std::initializer_list<const char*> names_of, vorn_q_header* list) {
    std::vector<Hook> out(names_of.size());
    int i = 0;
    for (const char* name : names_of) {
      out[i].name = name;
      out[i].seen = &seen;
      out[i].list = list;
      i++;
    }
    return out;
  }

  std::unique_ptr<vsim::ClientEntity> client;  // outlives the adapter, as a client driver does
  KovaCore kova;
  vorn_kova_adapter* adapter = nullptr;
  std::vector<std::string> seen;
};

TEST_F(Tick, AnApplicationTimerThatRemovesTheNextStillLetsEveryOtherRunOnce) {
  auto timers = hooks({"A", "B", "C", "D"}, &adapter->appl_timers);
  timers[0].removes = &timers[1];
  vsim::run("worker", [&] {
    for (Hook& hook : timers) {
      hook.timer = {{}, 1, run_timer, &hook, 0, 0};
      vorn_q_add_tail(&adapter->appl_timers, &hook.timer.link);
    }
    vorn_kova_dpc_process_to(adapter);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "C", "D"})) << "the walk restarts and skips A";
  seen.clear();
  vsim::run("worker", [&] { vorn_kova_dpc_process_to(adapter); });
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "C", "D"})) << "once more on the next tick";
}

TEST_F(Tick, AnApplicationCallbackRunsAgainAfterARestart) {
  auto callbacks = hooks({"A", "B", "C"}, &adapter->appl_callbacks);
  callbacks[0].removes = &callbacks[1];
  vsim::run("worker", [&] {
    for (Hook& hook : callbacks) {
      hook.callback = {{}, 1, run_callback, &hook};
      vorn_q_add_tail(&adapter->appl_callbacks, &hook.callback.link);
    }
    vorn_kova_process_application_callback(adapter);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "A", "C"})) << "callbacks carry no visited mark";
}

TEST_F(Tick, EveryNetXdiObjectOfTheListIsTickedOnce) {
  vorn_kova_xdi_adapter member{};
  member.adapter = adapter;
  vorn_kova_xdi_entity* objects[3];
  vsim::run("worker", [&] {
    for (auto*& object : objects) {
      object = vorn_kova_alloc_xdi_entity(adapter, &member);
      vorn_q_add_tail(&adapter->net_xdi_timers, &object->net_xdi_timer.link);
    }
    vorn_kova_dpc_process_to(adapter);
  });
  for (auto* object : objects) {
    EXPECT_EQ(NetXdi_sdl_fsm_debug_get_current_message(object->net_xdi), static_cast<vorn_u32>(IDI_RNR_TO));
    EXPECT_EQ(object->net_xdi->last_state, 1u) << "one step";
  }
  vsim::run("worker", [&] {
    vorn_q_init(&adapter->net_xdi_timers);
    while (vorn_q_link* link = vorn_q_get_head(&member.call_objects)) {
      vorn_q_remove(&member.call_objects, link);
      vorn_kova_defer_free(adapter, link);
    }
    vorn_kova_dpc_process_free_mem(adapter);
  });
}

TEST_F(Tick, SigUsrMachinesSeeEveryFifthTick) {
  client = std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter));
  client->assign(DSIG_ID);
  ASSERT_EQ(client->last_rc(), ASSIGN_OK);
  auto* user = reinterpret_cast<vorn_kova_usr_entity*>(vorn_q_get_head(&adapter->usr_entities));
  vsim::run("worker", [&] {
    adapter->sig_usr_tick_divider = 0;
    vorn_q_add_tail(&adapter->sig_usr_timers, &user->sig_usr_timer.link);
  });
  std::vector<int> ticked;
  for (int tick = 1; tick <= 10; tick++) {
    vsim::run("worker", [&] { user->sig_usr->current_message = 0; });
    vsim::advance(2);  // one expiry of the 20 ms timer
    if (user->sig_usr->current_message == IDI_RNR_TO)
      ticked.push_back(tick);
  }
  EXPECT_EQ(ticked, (std::vector<int>{5, 10}));
  vsim::run("worker", [&] { vorn_q_remove(&adapter->sig_usr_timers, &user->sig_usr_timer.link); });
}

}  // namespace
