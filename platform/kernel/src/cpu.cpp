#include "cpu.h"

#include <cstdio>
#include <cstdlib>

namespace vsim {

static thread_local Task* this_task = nullptr;

Task* current_task() { return this_task; }

Cpu& Cpu::instance() {
  static Cpu cpu;
  return cpu;
}

void Cpu::dispatch() {
  if (owner_ || runnable_.empty()) {
    if (!owner_)
      idle_.notify_all();
    return;
  }
  owner_ = runnable_.front();
  runnable_.pop_front();
  owner_->state = Task::State::Running;
  owner_->turn.notify_one();
}

void Cpu::admit(Task& task) {
  std::lock_guard lock(mutex_);
  task.state = Task::State::Runnable;
  runnable_.push_back(&task);
  dispatch();
}

void Cpu::wait_turn(Task& task) {
  std::unique_lock lock(mutex_);
  task.turn.wait(lock, [&] { return owner_ == &task; });
  this_task = &task;
}

void Cpu::leave() {
  std::lock_guard lock(mutex_);
  this_task->state = Task::State::Done;
  this_task = nullptr;
  owner_ = nullptr;
  dispatch();
}

void Cpu::block() {
  Task& task = *this_task;
  if (atomic()) {
    // A kernel bug: the next context would run with the sleeper's lock held.
    std::fprintf(stderr, "vornsim: BUG: %s sleeps with interrupts or bottom halves off\n", task.face.comm);
    std::abort();
  }
  std::unique_lock lock(mutex_);
  task.state = Task::State::Blocked;
  owner_ = nullptr;
  dispatch();
  task.turn.wait(lock, [&] { return owner_ == &task; });
}

void Cpu::wake(Task& task) {
  std::lock_guard lock(mutex_);
  if (task.state != Task::State::Blocked)
    return;
  task.state = Task::State::Runnable;
  runnable_.push_back(&task);
  dispatch();
}

void Cpu::yield() {
  Task& task = *this_task;
  std::unique_lock lock(mutex_);
  task.state = Task::State::Runnable;
  runnable_.push_back(&task);
  owner_ = nullptr;
  dispatch();
  task.turn.wait(lock, [&] { return owner_ == &task; });
}

bool Cpu::is_done(const Task& task) {
  std::lock_guard lock(mutex_);
  return task.state == Task::State::Done;
}

void Cpu::settle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return !owner_ && runnable_.empty(); });
}

}  // namespace vsim
