// The one processor: exactly one kernel context runs at a time, every context runs until it
// blocks or ends, and runnable contexts are served first come first served.
//
// Contexts that live inside the kernel (kernel threads) are fibers on the processor thread and
// hand over to each other in user space. Contexts entered from outside (a test or a host thread
// calling vsim::run, the clock) keep their own thread and take turns with the fibers through a
// condition variable each, so a call that finds the processor free costs no hand-over at all.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <linux24/sched.h>

#include "fiber.h"

namespace vsim {

struct Task {
  enum class State { Idle, Runnable, Running, Blocked, Done };
  task_struct face{};  // what `current` shows
  State state = State::Idle;
  std::condition_variable turn;  // a context with a thread of its own waits here for its turn
  std::unique_ptr<Fiber> fiber;  // a context inside the kernel runs here
  std::function<void()> body;    // what the fiber runs
  State leaving_as = State::Idle;  // set by a fiber before it switches back to the processor
  bool signal = false;
  bool timed_out = false;
};

class Cpu {
 public:
  static Cpu& instance();

  void admit(Task& task);      // queue a new context behind the others
  void wait_turn(Task& task);  // called by the task's own thread: returns when it runs
  void enter(Task& task) { admit(task); wait_turn(task); }
  void start(Task& task, std::function<void()> body);  // queue a new fiber running body
  void leave();                // the current context ends
  void block();                // the current context waits until woken and scheduled
  void wake(Task& task);       // a blocked context becomes runnable; others are left alone
  void yield();                // the current context queues behind every runnable one
  void settle();
  bool is_done(const Task& task);

  bool atomic() const { return bh_count_ > 0 || irq_off_; }
  int bh_count_ = 0;
  bool irq_off_ = false;

 private:
  Cpu() = default;
  void dispatch();  // under mutex_
  void serve();     // the processor thread: runs the fibers whenever one holds the processor
  void put_back(Task& task, Task::State state);  // under mutex_: the owner stops running
  void switch_out(Task& task, Task::State state);  // a fiber returns to serve()
  static void fiber_main();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::condition_variable fiber_turn_;  // the processor thread waits here
  Task* owner_ = nullptr;
  std::deque<Task*> runnable_;
  std::once_flag processor_started_;
  SavedContext processor_;  // serve()'s own context, resumed whenever a fiber stops
};

// The context the calling thread runs as, or nullptr outside the kernel.
Task* current_task();

}  // namespace vsim
