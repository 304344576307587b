#include "cpu.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vsim {

// A thread entered from outside: its own context; the processor thread: the fiber it runs.
static thread_local Task* this_task = nullptr;

Task* current_task() { return this_task; }

Cpu& Cpu::instance() {
  // Never destroyed: the processor thread waits on it until the process is gone.
  static Cpu* cpu = new Cpu;
  return *cpu;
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
  if (owner_->fiber)
    fiber_turn_.notify_one();
  else
    owner_->turn.notify_one();
}

void Cpu::put_back(Task& task, Task::State state) {
  task.state = state;
  if (state == Task::State::Runnable)
    runnable_.push_back(&task);
  owner_ = nullptr;
  dispatch();
}

void Cpu::admit(Task& task) {
  std::lock_guard lock(mutex_);
  task.state = Task::State::Runnable;
  runnable_.push_back(&task);
  dispatch();
}

void Cpu::start(Task& task, std::function<void()> body) {
  std::call_once(processor_started_, [this] {
    // The processor thread takes no process signals (the host waits for them in its main thread).
    sigset_t blocked, old;
    block_process_signals(&blocked);
    pthread_sigmask(SIG_SETMASK, &blocked, &old);
    std::thread([this] { serve(); }).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  });
  task.body = std::move(body);
  task.fiber = std::make_unique<Fiber>(fiber_main);
  admit(task);
}

void Cpu::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    fiber_turn_.wait(lock, [&] { return owner_ && owner_->fiber; });
    Task& task = *owner_;
    lock.unlock();
    this_task = &task;
    switch_context(processor_, task.fiber->context());
    this_task = nullptr;
    lock.lock();
    // Only now, off the fiber's stack: once it is done, a settled caller may free that stack.
    put_back(task, task.leaving_as);
  }
}

void Cpu::fiber_main() {
  Cpu& cpu = instance();
  first_entry(cpu.processor_);
  Task& task = *this_task;
  task.body();
  task.leaving_as = Task::State::Done;
  switch_for_good(cpu.processor_);
}

void Cpu::switch_out(Task& task, Task::State state) {
  task.leaving_as = state;
  switch_context(task.fiber->context(), processor_);
}

void Cpu::wait_turn(Task& task) {
  std::unique_lock lock(mutex_);
  task.turn.wait(lock, [&] { return owner_ == &task; });
  this_task = &task;
}

void Cpu::leave() {
  std::lock_guard lock(mutex_);
  Task& task = *this_task;
  this_task = nullptr;
  put_back(task, Task::State::Done);
}

void Cpu::block() {
  Task& task = *this_task;
  if (atomic()) {
    // A kernel bug: the next context would run with the sleeper's lock held.
    std::fprintf(stderr, "vornsim: BUG: %s sleeps with interrupts or bottom halves off\n", task.face.comm);
    std::abort();
  }
  if (task.fiber) {
    switch_out(task, Task::State::Blocked);
    return;
  }
  std::unique_lock lock(mutex_);
  put_back(task, Task::State::Blocked);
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
  if (task.fiber) {
    switch_out(task, Task::State::Runnable);
    return;
  }
  std::unique_lock lock(mutex_);
  put_back(task, Task::State::Runnable);
  task.turn.wait(lock, [&] { return owner_ == &task; });
}

bool Cpu::is_done(const Task& task) {
  std::lock_guard lock(mutex_);
  return task.state == Task::State::Done;
}

void Cpu::settle() {
  if (this_task) {
    // A kernel context queues behind the others until none is left to run.
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (runnable_.empty())
          return;
      }
      yield();
    }
  }
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return !owner_ && runnable_.empty(); });
}

}  // namespace vsim
