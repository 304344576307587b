// The stand-in kernel: one context at a time, first come first served, virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <linux24/interrupt.h>
#include <linux24/kernel.h>
#include <linux24/sched.h>
#include <linux24/semaphore.h>
#include <linux24/skbuff.h>
#include <linux24/timer.h>
#include <linux24/vmalloc.h>

#include "kernel/sim.h"

namespace {

// Threads and test bodies append here without a lock, because only one context runs at a time.
// Tests that use it clear it first.
std::vector<std::string> trace;

struct Sleeper {
  semaphore* sem;
  const char* name;
  int rounds;
};

// Each round takes one count of the semaphore and records the virtual time of waking. The Sleeper
// is on the test's stack, so its rounds must be used up before the test returns.
int sleeper_thread(void* arg) {
  auto* s = static_cast<Sleeper*>(arg);
  for (int i = 0; i < s->rounds; i++) {
    down(s->sem);
    trace.push_back(std::string(s->name) + " woke at " + std::to_string(jiffies));
  }
  return 0;
}

TEST(Kernel, ThreadsWokenBySemaphoreRunInOrderOfWaking) {
  trace.clear();
  semaphore a, b;
  sema_init(&a, 0);
  sema_init(&b, 0);
  Sleeper sa{&a, "a", 2}, sb{&b, "b", 1};
  vsim::run("test", [&] {
    kernel_thread(sleeper_thread, &sa, 0);
    kernel_thread(sleeper_thread, &sb, 0);
  });
  // Lets both threads reach their down. The counts are zero, so both sleep and nothing is traced.
  vsim::settle();
  EXPECT_TRUE(trace.empty());
  vsim::run("test", [&] {
    // b is woken first although a went to sleep first, so the trace shows the order of waking. up
    // does not switch contexts, hence "caller done" comes before both.
    up(&b);
    up(&a);
    up(&a);  // counted: a runs twice
    trace.push_back("caller done");
  });
  vsim::settle();
  // No tick passes while threads are merely woken, so jiffies read here equals the value they
  // recorded.
  EXPECT_EQ(trace, (std::vector<std::string>{"caller done", "b woke at " + std::to_string(jiffies),
                                             "a woke at " + std::to_string(jiffies),
                                             "a woke at " + std::to_string(jiffies)}));
}

// The tick from which timed_thread and driver_thread count; it must be set before either of them
// reads it.
unsigned long started;

int fired;
// The timer's own address arrives as its data, so the callback can arm it again 2 ticks after the
// present one and fires periodically.
void count_fire(unsigned long step) {
  fired++;
  auto* timer = reinterpret_cast<timer_list*>(step);
  mod_timer(timer, jiffies + 2);
}

TEST(Kernel, TwentyMillisecondTimerFiresAsOftenAsTimeAdvanced) {
  fired = 0;
  timer_list timer;
  init_timer(&timer);
  timer.function = count_fire;
  timer.data = reinterpret_cast<unsigned long>(&timer);
  vsim::run("test", [&] {
    timer.expires = jiffies + 2;
    add_timer(&timer);
  });
  vsim::advance_ms(1000);
  // 1000 ms are 100 ticks of 10 ms, and one firing every 2 ticks gives 50. The next single tick
  // falls between two firings, and the one after it brings the 51st.
  EXPECT_EQ(fired, 50);
  vsim::advance(1);
  EXPECT_EQ(fired, 50);
  vsim::advance(1);
  EXPECT_EQ(fired, 51);
  // del_timer returns 1 because the callback had armed the timer again. The timer is on this
  // stack, so it must not stay pending when the test returns.
  vsim::run("test", [&] { EXPECT_EQ(del_timer(&timer), 1); });
  vsim::advance(10);
  EXPECT_EQ(fired, 51);
  EXPECT_EQ(timer_pending(&timer), 0);
}

TEST(Kernel, TimersDueTogetherFireInTheOrderTheyWereAdded) {
  trace.clear();
  timer_list t[3];
  for (int i = 0; i < 3; i++) {
    init_timer(&t[i]);
    t[i].data = i;
    t[i].function = [](unsigned long i) { trace.push_back("t" + std::to_string(i)); };
  }
  vsim::run("test", [&] {
    // t2 and t1 are both due at +3 and t2 is added first, so it fires first. t0 is added between
    // them but is due at +5, so it comes last.
    t[2].expires = jiffies + 3;
    add_timer(&t[2]);
    t[0].expires = jiffies + 5;
    add_timer(&t[0]);
    t[1].expires = jiffies + 3;
    add_timer(&t[1]);
  });
  vsim::advance(5);
  EXPECT_EQ(trace, (std::vector<std::string>{"t2", "t1", "t0"}));
}

int timeout_thread(void* arg) {
  auto* left = static_cast<long*>(arg);
  // The state must be set before schedule_timeout: a task still marked running would not sleep.
  set_current_state(TASK_UNINTERRUPTIBLE);
  long start = jiffies;
  // left[0] gets the ticks that remained, 0 after a full sleep, and left[1] the ticks that really
  // passed.
  left[0] = schedule_timeout(7);
  left[1] = jiffies - start;
  return 0;
}

TEST(Kernel, ScheduleTimeoutSleepsExactlyItsTicks) {
  long result[2] = {-1, -1};
  vsim::run("test", [&] { kernel_thread(timeout_thread, result, 0); });
  // The thread must be asleep before the clock moves, or its 7 ticks would be counted from a later
  // start. After 6 ticks the -1 is still there; the seventh ends the sleep.
  vsim::settle();
  vsim::advance(6);
  EXPECT_EQ(result[1], -1);
  vsim::advance(1);
  EXPECT_EQ(result[0], 0);
  EXPECT_EQ(result[1], 7);
}

// wait_thread gets only the place for its result as argument, so it shares this queue with the
// test, which must initialise it before the thread starts.
wait_queue_head_t queue;

int wait_thread(void* arg) {
  auto* left = static_cast<long*>(arg);
  *left = interruptible_sleep_on_timeout(&queue, 100);
  return 0;
}

TEST(Kernel, WakeUpEndsASleepBeforeItsTimeout) {
  init_waitqueue_head(&queue);
  long left = -1;
  vsim::run("test", [&] { kernel_thread(wait_thread, &left, 0); });
  vsim::settle();
  vsim::advance(30);
  EXPECT_EQ(left, -1);
  vsim::run("test", [&] { wake_up_interruptible(&queue); });
  vsim::settle();
  // Woken after 30 of its 100 ticks, the sleep returns the 70 that were left.
  EXPECT_EQ(left, 70);
  vsim::advance(100);  // the dropped timeout does not fire later
  EXPECT_EQ(left, 70);
}

TEST(Kernel, ACallThatSleepsAdvancesVirtualTimeUntilItIsDone) {
  unsigned long start = jiffies;
  unsigned long woke = 0;
  // Unlike run followed by settle, call moves the clock itself until the function has returned, so
  // woke can be checked at once. A function that does not sleep leaves the clock alone.
  vsim::call("sleeper", [&] {
    set_current_state(TASK_UNINTERRUPTIBLE);
    schedule_timeout(10);
    woke = jiffies;
  });
  EXPECT_EQ(woke, start + 10);
  EXPECT_EQ(jiffies, start + 10) << "no tick more than needed";
  vsim::call("quick", [] {});
  EXPECT_EQ(jiffies, start + 10);
}

TEST(Kernel, NthAllocationFailsOnce) {
  // Counted from here, the second allocation fails and the third succeeds again.
  vsim::fail_allocation(2);
  void* a = vmalloc(16);
  void* b = vmalloc(16);
  void* c = vmalloc(16);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(vmalloc(0), nullptr);
  // Taken while a and c are held; freeing them lowers the count by 2, and vfree of null changes
  // nothing.
  size_t before = vsim::allocations_in_use();
  vfree(a);
  vfree(c);
  vfree(nullptr);
  EXPECT_EQ(vsim::allocations_in_use(), before - 2);
}

TEST(Kernel, PrintkKeepsLinesWithTheirLevel) {
  vsim::clear_kernel_log();
  printk(KERN_ERR "%s: failed to connect to DIDD.\n", "mod");
  // Text without a newline waits for the next printk, so these two calls make one line. It has no
  // level prefix and is logged with level -1; neither the prefix nor the newline is kept in the
  // text.
  printk("partial ");
  printk("line\n");
  auto log = vsim::kernel_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].level, 3);
  EXPECT_EQ(log[0].text, "mod: failed to connect to DIDD.");
  EXPECT_EQ(log[1].level, -1);
  EXPECT_EQ(log[1].text, "partial line");
}

// Text that never ends a line is cut into lines of the kernel's 1024 bytes, so that a module that
// prints no newline does not grow the log without end.
TEST(Kernel, PrintkCutsTextWithoutANewlineAtTheLongestLine) {
  vsim::clear_kernel_log();
  for (int i = 0; i < 300; i++)
    printk("0123456789");
  EXPECT_EQ(vsim::kernel_log().size(), 2u) << "952 bytes still wait for their line's end";
  printk("end\n");
  auto log = vsim::kernel_log();
  ASSERT_EQ(log.size(), 3u);
  std::string all;
  for (const vsim::LogLine& line : log)
    all += line.text;
  EXPECT_EQ(log[0].text.size(), 1024u);
  EXPECT_EQ(log[1].text.size(), 1024u);
  EXPECT_EQ(log[2].text.size(), 955u);
  std::string printed;
  for (int i = 0; i < 300; i++)
    printed += "0123456789";
  EXPECT_EQ(all, printed + "end") << "nothing lost";
  vsim::clear_kernel_log();
}

// The lines a console shows: up to KERN_WARNING, and a line without a level, which has that one.
TEST(Kernel, PrintkSendsEveryLineOnAndMarksWhatAConsoleShows) {
  std::vector<std::pair<bool, std::string>> sent;
  vsim::send_kernel_log([&](bool console, const std::string& line) { sent.push_back({console, line}); });
  const char* lines[] = {KERN_EMERG "a\n", KERN_ALERT "b\n", KERN_CRIT "c\n", KERN_ERR "d\n", KERN_WARNING "e\n",
                         KERN_NOTICE "f\n", KERN_INFO "g\n", KERN_DEBUG "h\n", "i\n"};
  // The level prefix arrives through the %s argument, so it has to be looked for in the formatted
  // text and not in the format string.
  for (const char* line : lines)
    printk("%s", line);
  // Sending stops before sent goes out of scope, since the callback holds a reference to it.
  vsim::send_kernel_log(nullptr);
  printk("not sent\n");
  std::vector<std::pair<bool, std::string>> expected = {
      {true, "kernel: a"},  {true, "kernel: b"},  {true, "kernel: c"},  {true, "kernel: d"}, {true, "kernel: e"},
      {false, "kernel: f"}, {false, "kernel: g"}, {false, "kernel: h"}, {true, "kernel: i"}};
  EXPECT_EQ(sent, expected);
}

TEST(Kernel, SocketBufferQueueKeepsOrder) {
  sk_buff_head queue;
  skb_queue_head_init(&queue);
  sk_buff* first = alloc_skb(8, GFP_KERNEL);
  sk_buff* second = alloc_skb(8, GFP_KERNEL);
  skb_put(first, 3)[0] = 'a';
  // second is queued first and first is then put before it, so the order of dequeuing shows that
  // head and tail differ.
  skb_queue_tail(&queue, second);
  skb_queue_head(&queue, first);
  EXPECT_EQ(skb_queue_len(&queue), 2u);
  // 3 of the 8 bytes allocated are used, so 5 remain.
  EXPECT_EQ(skb_tailroom(first), 5u);
  EXPECT_EQ(skb_dequeue(&queue), first);
  EXPECT_EQ(skb_dequeue(&queue), second);
  EXPECT_EQ(skb_dequeue(&queue), nullptr);
  // A dequeued buffer belongs to the caller and is freed by hand. second goes back on the queue,
  // where the purge frees it.
  kfree_skb(first);
  skb_queue_tail(&queue, second);
  skb_queue_purge(&queue);
  EXPECT_EQ(skb_queue_len(&queue), 0u);
}

// The thread names itself, so the trace shows whether current follows each switch between it and
// the caller.
int worker_thread(void* arg) {
  auto* sems = static_cast<semaphore*>(arg);
  std::strncpy(current->comm, "worker", sizeof(current->comm) - 1);
  trace.push_back(std::string("worker runs as ") + current->comm);
  up(&sems[0]);
  down(&sems[1]);
  trace.push_back(std::string("worker resumes as ") + current->comm);
  return 0;
}

TEST(Kernel, ACallerFromOutsideAndAKernelThreadTakeTurnsEachAsItself) {
  trace.clear();
  semaphore sems[2];
  sema_init(&sems[0], 0);
  sema_init(&sems[1], 0);
  vsim::run("caller", [&] {
    kernel_thread(worker_thread, sems, 0);
    trace.push_back(std::string("caller sleeps as ") + current->comm);
    down(&sems[0]);  // the worker runs meanwhile, and wakes the caller
    trace.push_back(std::string("caller resumes as ") + current->comm);
    // The worker becomes ready here but runs only once the caller has returned, so "caller
    // returns" comes before "worker resumes".
    up(&sems[1]);
    trace.push_back("caller returns");
  });
  vsim::settle();
  EXPECT_EQ(trace, (std::vector<std::string>{"caller sleeps as caller", "worker runs as worker",
                                             "caller resumes as caller", "caller returns",
                                             "worker resumes as worker"}));
}

// Shared by the test and one thread: mark is the byte the thread fills its stack with, and intact
// counts the rounds after which every byte was still there.
struct Keeper {
  semaphore sem;
  char mark = 0;
  int intact = 0;
  bool ended = false;
};

int keeper_thread(void* arg) {
  auto* k = static_cast<Keeper*>(arg);
  // 64 KiB of the thread's own stack, held across three sleeps. Were stacks shared, another
  // keeper's fill would overwrite it with a different letter.
  char frame[64 * 1024];
  std::memset(frame, k->mark, sizeof(frame));
  for (int round = 0; round < 3; round++) {
    down(&k->sem);
    asm volatile("" : : "g"(frame) : "memory");  // the frame escapes: it must be read again after the sleep
    k->intact += std::all_of(std::begin(frame), std::end(frame), [&](char c) { return c == k->mark; });
  }
  k->ended = true;
  return 0;
}

TEST(Kernel, EveryKernelThreadKeepsItsOwnStackWhileOthersRun) {
  Keeper keepers[3];
  for (int i = 0; i < 3; i++) {
    sema_init(&keepers[i].sem, 0);
    keepers[i].mark = static_cast<char>('a' + i);
  }
  vsim::run("test", [&] {
    for (Keeper& k : keepers)
      kernel_thread(keeper_thread, &k, 0);
  });
  vsim::settle();
  for (int round = 0; round < 3; round++)
    for (int i = 2; i >= 0; i--) {  // woken in another order than they went to sleep
      // Settling after each up lets one keeper at a time resume, check its frame and sleep again.
      // Three rounds match the three downs, so all have ended before keepers goes out of scope.
      vsim::run("test", [&] { up(&keepers[i].sem); });
      vsim::settle();
    }
  for (const Keeper& k : keepers) {
    EXPECT_EQ(k.intact, 3) << k.mark;
    EXPECT_TRUE(k.ended) << k.mark << " has not ended";
  }
}

int first_thread(void* arg) {
  auto* sems = static_cast<semaphore*>(arg);
  // Sleeps until the driver's up, then wakes the second thread in turn; this chain shows that one
  // settle also runs contexts made ready during it.
  down(&sems[0]);
  trace.push_back("first");
  up(&sems[1]);
  return 0;
}

int second_thread(void* arg) {
  down(&static_cast<semaphore*>(arg)[1]);
  trace.push_back("second");
  return 0;
}

int timed_thread(void*) {
  set_current_state(TASK_UNINTERRUPTIBLE);
  schedule_timeout(2);
  trace.push_back("timed at +" + std::to_string(jiffies - started));
  return 0;
}

int driver_thread(void* arg) {
  up(&static_cast<semaphore*>(arg)[0]);
  vsim::settle();  // the first runs, and the second it woke
  trace.push_back("driver settled");
  vsim::advance(3);
  trace.push_back("driver advanced to +" + std::to_string(jiffies - started));
  return 0;
}

// A kernel thread can play a whole scenario itself: its settle lets every other context run until
// none is left, and it drives the clock, without handing over to a thread outside.
TEST(Kernel, AKernelThreadThatSettlesLetsTheOthersRunAndDrivesTheClock) {
  trace.clear();
  semaphore sems[2];
  sema_init(&sems[0], 0);
  sema_init(&sems[1], 0);
  started = jiffies;
  vsim::run("test", [&] {
    kernel_thread(first_thread, sems, 0);
    kernel_thread(second_thread, sems, 0);
    kernel_thread(timed_thread, nullptr, 0);
  });
  // All three threads go to sleep here, two on their semaphores and one on its timeout, before the
  // driver starts.
  vsim::settle();
  vsim::run("test", [&] { kernel_thread(driver_thread, sems, 0); });
  vsim::settle();
  // Advancing by 3 passes tick 2, where the timed thread wakes and traces before the driver gets
  // control back at tick 3.
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "second", "driver settled", "timed at +2",
                                             "driver advanced to +3"}));
}

TEST(KernelDeathTest, SleepingWithBottomHalvesOffIsABug) {
  EXPECT_DEATH(
      {
        semaphore sem;
        sema_init(&sem, 0);
        vsim::run("test", [&] {
          local_bh_disable();
          // The count is zero, so down has to sleep, which is forbidden while bottom halves are
          // off.
          down(&sem);
        });
      },
      "sleeps with interrupts or bottom halves off");
}

// Only write and _exit are used, which may be called in a signal handler. The terminating zero is
// left out of the text.
void report_fault(int) {
  const char text[] = "fault caught\n";
  (void)!write(2, text, sizeof(text) - 1);
  _exit(3);
}

// Address 16 lies in the unmapped first page, so the write faults; volatile keeps the compiler
// from dropping it.
int faulting_thread(void*) {
  *reinterpret_cast<volatile int*>(16) = 1;
  return 0;
}

// The stand-in blocks process signals in its kernel contexts, but not the faults they raise: a
// crash inside the kernel reaches the process's handler (a sanitizer's, a fuzzer's) where it
// happened, rather than killing the process without a word.
TEST(KernelDeathTest, AFaultInsideAKernelThreadReachesTheProcesssHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a child of its own, processor thread and all
  // The handler is installed inside the statement, so only the child that is to die has it. The
  // exit status of 3 counts as a death because it is not zero.
  EXPECT_DEATH(
      {
        signal(SIGSEGV, report_fault);
        vsim::run("test", [] { kernel_thread(faulting_thread, nullptr, 0); });
        vsim::settle();
      },
      "fault caught");
}

}  // namespace
