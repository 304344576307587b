// The one processor: a baton passed between real threads, so that exactly one kernel context
// runs at a time and every context runs until it blocks or ends.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <linux24/sched.h>

namespace vsim {

struct Task {
  enum class State { Idle, Runnable, Running, Blocked, Done };
  task_struct face{};  // what `current` shows
  State state = State::Idle;
  std::condition_variable turn;
  std::thread thread;  // kernel threads only
  bool signal = false;
  bool timed_out = false;
};

class Cpu {
 public:
  static Cpu& instance();

  void admit(Task& task);      // queue a new context behind the others
  void wait_turn(Task& task);  // called by the task's own thread: returns when it runs
  void enter(Task& task) { admit(task); wait_turn(task); }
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
  void dispatch();  // under mutex_
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  Task* owner_ = nullptr;
  std::deque<Task*> runnable_;
};

// The context the calling thread runs as, or nullptr outside the kernel.
Task* current_task();

}  // namespace vsim
