// The driver thread on virtual time: one-shot timers on the 20 ms tick and deferred procedures.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/sim.h"
#include "sys.h"

// What the thread calls besides timers and deferred procedures, and what it reads.
int Channel_Count = 2;
// Counts up across all tests and is never reset, so a test compares it with a value taken
// beforehand.
static int drains;
void vorn_tty_process_write_dpc(void) { drains++; }

namespace {

struct Fired {
  std::vector<unsigned long> at;  // jiffies of each call
};

// Serves timers and deferred procedures alike: the context given at initialisation is the Fired to
// append to, so it must outlive whatever is still scheduled with it.
void record(void* context) { static_cast<Fired*>(context)->at.push_back(vsim::now()); }

class DriverThread : public ::testing::Test {
 protected:
  void SetUp() override {
    int started = -1;
    vsim::run("insmod", [&] { started = vorn_start_main_dpc(); });
    ASSERT_EQ(started, 0);
    // Raised only once the thread has started; TearDown lowers it only after the shutdown.
    dpc_init_complete = 1;
    vsim::settle();
  }
  void TearDown() override {
    vsim::run("rmmod", [] { vorn_shutdown_main_dpc(); });
    dpc_init_complete = 0;
    vsim::settle();
  }
};

TEST_F(DriverThread, ATimerExpiresAfterItsMillisecondsOverTwentyPlusOneTicks) {
  Fired zero, second;
  sys_timer t0, t1;
  vsim::run("test", [&] {
    sysInitializeTimer(&t0, record, &zero);
    sysInitializeTimer(&t1, record, &second);
    sysScheduleTimer(&t0, 0);
    sysScheduleTimer(&t1, 1000);
  });
  unsigned long start = vsim::now();
  vsim::advance(2);  // the first 20 ms tick
  ASSERT_EQ(zero.at.size(), 1u);
  EXPECT_FALSE(sysTimerPending(&t0));
  // The 1000 ms timer is due 102 jiffies after start and this reaches 202, so it has room to fire;
  // the division by 2 below absorbs an odd jiffy.
  vsim::advance(200);
  ASSERT_EQ(second.at.size(), 1u);
  EXPECT_EQ((second.at[0] - start) / 2, 51u);  // 1000 / 20 + 1 ticks of 2 jiffies
}

TEST_F(DriverThread, ReschedulingAPendingTimerKeepsItsExpiryAndCancelStopsIt) {
  Fired fired;
  sys_timer t;
  vsim::run("test", [&] {
    sysInitializeTimer(&t, record, &fired);
    sysScheduleTimer(&t, 100);
  });
  unsigned long start = vsim::now();
  vsim::advance(4);
  // 100 ms gives 100 / 20 + 1 = 6 ticks, or 12 jiffies from start. Had this call at jiffy 4
  // replaced the expiry, the timer would fire near jiffy 106, past the 34 reached below, and the
  // count would be 0.
  vsim::run("test", [&] { sysScheduleTimer(&t, 1000); });
  vsim::advance(30);
  ASSERT_EQ(fired.at.size(), 1u);
  EXPECT_LE(fired.at[0] - start, 14u);  // 6 ticks after the first schedule
  vsim::run("test", [&] {
    sysScheduleTimer(&t, 0);
    sysCancelTimer(&t);
  });
  vsim::advance(10);
  EXPECT_EQ(fired.at.size(), 1u);
}

TEST_F(DriverThread, ADeferredProcedureScheduledTwiceRunsOnceAndTheDrainFollows) {
  Fired fired;
  sys_dpc d;
  int before = drains;
  vsim::run("test", [&] {
    sysInitializeDpc(&d, record, &fired);
    // No settle comes between the two calls, so the second finds the procedure still queued.
    sysScheduleDpc(&d);
    sysScheduleDpc(&d);
  });
  vsim::settle();
  EXPECT_EQ(fired.at.size(), 1u);
  EXPECT_GT(drains, before);
  vsim::run("test", [&] {
    sysScheduleDpc(&d);
    sysCancelDpc(&d);
  });
  vsim::advance(4);
  EXPECT_EQ(fired.at.size(), 1u);
}

// A callback that cancels another timer due in the same pass: the cancelled one stays silent and
// the timers still waiting for later passes keep running.
struct Canceller {
  sys_timer* victim;
  Fired fired;
};

// Logs its own run before cancelling, so a test can tell a silenced victim from a pass that never
// happened.
void cancel_victim(void* context) {
  auto* c = static_cast<Canceller*>(context);
  c->fired.at.push_back(vsim::now());
  sysCancelTimer(c->victim);
}

TEST_F(DriverThread, CancellingATimerDueInTheSamePassKeepsTheOthersRunning) {
  Canceller canceller;
  Fired victim, later, afterwards;
  sys_timer t_cancel, t_victim, t_later, t_afterwards;
  canceller.victim = &t_victim;
  vsim::run("test", [&] {
    sysInitializeTimer(&t_cancel, cancel_victim, &canceller);
    sysInitializeTimer(&t_victim, record, &victim);
    sysInitializeTimer(&t_later, record, &later);
    // The canceller is scheduled ahead of the victim so that it runs first, though both fall due
    // on the same tick. The 100 ms timer needs 6 ticks and is the one still waiting when the
    // victim is taken out.
    sysScheduleTimer(&t_cancel, 0);
    sysScheduleTimer(&t_victim, 0);
    sysScheduleTimer(&t_later, 100);
  });
  vsim::advance(2);
  ASSERT_EQ(canceller.fired.at.size(), 1u);
  EXPECT_TRUE(victim.at.empty());
  EXPECT_FALSE(sysTimerPending(&t_victim));
  EXPECT_TRUE(sysTimerPending(&t_later));
  vsim::run("test", [&] {
    sysInitializeTimer(&t_afterwards, record, &afterwards);
    sysScheduleTimer(&t_afterwards, 40);
  });
  // The 100 ms timer has 10 of its 12 jiffies left and the 40 ms one needs 40 / 20 + 1 = 3 ticks,
  // or 6 jiffies, so 20 cover both.
  vsim::advance(20);
  EXPECT_EQ(later.at.size(), 1u);
  EXPECT_EQ(afterwards.at.size(), 1u);
  EXPECT_FALSE(sysTimerPending(&t_later));
  // The cancelled timer can be started again.
  vsim::run("test", [&] { sysScheduleTimer(&t_victim, 0); });
  vsim::advance(2);
  EXPECT_EQ(victim.at.size(), 1u);
}

struct DpcCanceller {
  sys_dpc* victim;
  Fired fired;
};

void cancel_victim_dpc(void* context) {
  auto* c = static_cast<DpcCanceller*>(context);
  c->fired.at.push_back(vsim::now());
  sysCancelDpc(c->victim);
}

TEST_F(DriverThread, CancellingADeferredProcedureDueInTheSamePassKeepsTheOthersRunning) {
  DpcCanceller canceller;
  Fired victim, next;
  sys_dpc d_cancel, d_victim, d_next;
  canceller.victim = &d_victim;
  vsim::run("test", [&] {
    sysInitializeDpc(&d_cancel, cancel_victim_dpc, &canceller);
    sysInitializeDpc(&d_victim, record, &victim);
    sysInitializeDpc(&d_next, record, &next);
    sysScheduleDpc(&d_cancel);
    sysScheduleDpc(&d_victim);
  });
  vsim::settle();
  ASSERT_EQ(canceller.fired.at.size(), 1u);
  EXPECT_TRUE(victim.at.empty());
  // A procedure not queued before, then the cancelled one itself, show that the queue still takes
  // and runs entries after the cancellation.
  vsim::run("test", [&] { sysScheduleDpc(&d_next); });
  vsim::settle();
  EXPECT_EQ(next.at.size(), 1u);
  vsim::run("test", [&] { sysScheduleDpc(&d_victim); });
  vsim::settle();
  EXPECT_EQ(victim.at.size(), 1u);
}

}  // namespace
