// Kernel threads, `current`, sleeping with a timeout, semaphores and wait queues.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <linux24/semaphore.h>
#include <linux24/timer.h>

#include "clock.h"
#include "cpu.h"
#include "../sim.h"

namespace vsim {
namespace {

using Waiters = std::deque<Task*>;

// Sleepers of each semaphore and wait queue, by its address. An entry stays once made, so that
// sleeping again on the same object does not build a new one (a kernel thread sleeps every tick).
std::unordered_map<const void*, Waiters> sleepers;

// Kernel threads (fibers) live until the process ends or their task is reaped after it finished.
std::mutex threads_mutex;
// Owns the tasks made by kernel_thread(); erasing an entry destroys its Task, so that is done only
// once the processor reports the task done.
std::list<std::unique_ptr<Task>> threads;
int next_pid = 100;

// Called before blocking, so that a wake-up finds the task on the list.
void sleep_on_object(const void* object) { sleepers[object].push_back(current_task()); }

// The first sleeper of `object`, taken off its list, or nullptr.
Task* take_sleeper(const void* object) {
  auto it = sleepers.find(object);
  if (it == sleepers.end() || it->second.empty())
    return nullptr;
  // Taken from the front while sleepers join at the back, so the longest sleeper is woken first.
  Task* task = it->second.front();
  it->second.pop_front();
  return task;
}

// Needed after a timeout: the timer wakes the task without taking it off the list, and a later
// wake-up of the object would otherwise wake it from some unrelated sleep.
void forget_sleeper(const void* object, Task* task) {
  auto it = sleepers.find(object);
  if (it == sleepers.end())
    return;
  std::erase(it->second, task);
}

void wake_from_timer(unsigned long data) {
  Task* task = reinterpret_cast<Task*>(data);
  task->timed_out = true;
  Cpu::instance().wake(*task);
}

// Blocks the current task until woken or until `timeout` ticks passed; returns the ticks left.
long block_with_timeout(long timeout) {
  Task* task = current_task();
  // An unlimited sleep needs no timer and hands the same value back.
  if (timeout == (long)MAX_SCHEDULE_TIMEOUT) {
    Cpu::instance().block();
    return timeout;
  }
  timer_list timer;
  init_timer(&timer);
  timer.expires = jiffies + (timeout > 0 ? timeout : 0);
  timer.data = reinterpret_cast<unsigned long>(task);
  timer.function = wake_from_timer;
  // Cleared before the timer is armed, so that a flag left from an earlier sleep is not taken for
  // this one's.
  task->timed_out = false;
  add_timer(&timer);
  Cpu::instance().block();
  // The timer lives on this stack frame and must be off the timer list before the function
  // returns, whoever did the waking.
  del_timer(&timer);
  long left = (long)(timer.expires - jiffies);
  // A sleep of 10 begun at jiffies 100 expires at 110; woken at 104 it returns 6, and after the
  // timer fired it returns 0.
  return task->timed_out || left < 0 ? 0 : left;
}

void reap_finished_threads() {
  std::lock_guard lock(threads_mutex);
  for (auto it = threads.begin(); it != threads.end();) {
    if (Cpu::instance().is_done(**it)) {
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void run(const char* name, const std::function<void()>& fn) {
  // A caller that is a kernel context already runs fn as itself; entering a second time is for
  // outside callers only.
  if (current_task()) {
    fn();
    return;
  }
  Task task;
  std::strncpy(task.face.comm, name, sizeof(task.face.comm) - 1);
  Cpu::instance().enter(task);
  fn();
  Cpu::instance().leave();
}

void settle() {
  Cpu::instance().settle();
  reap_finished_threads();
}

// Runs fn in a kernel thread of its own and returns when it has finished, so fn may sleep. From
// within a kernel context it is a plain call.
void call(const char* name, const std::function<void()>& fn) {
  if (current_task()) {
    fn();
    return;
  }
  struct Job {
    const char* name;
    const std::function<void()>& fn;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  } job{name, fn};
  run(name, [&] {
    kernel_thread(
        [](void* arg) {
          auto* job = static_cast<Job*>(arg);
          std::strncpy(current->comm, job->name, sizeof(current->comm) - 1);
          job->fn();
          std::lock_guard lock(job->mutex);
          job->done = true;
          // Notified under the lock, because the job lives on the waiting caller's stack and may
          // be gone as soon as that caller sees done.
          job->finished.notify_all();
          return 0;
        },
        &job, 0);
  });
  // With a real clock time passes by itself, so waiting is enough; otherwise the loop below has to
  // move the clock on.
  if (clock_is_real()) {
    std::unique_lock lock(job.mutex);
    job.finished.wait(lock, [&] { return job.done; });
    return;
  }
  // Let everything that can run do so, look whether the job is done, and only then advance by one,
  // so that a job that needs no time costs none.
  for (;;) {
    settle();
    {
      std::lock_guard lock(job.mutex);
      if (job.done)
        break;
    }
    advance(1);
  }
  settle();
}

}  // namespace vsim

using vsim::Cpu;
using vsim::Task;
using vsim::current_task;

extern "C" {

task_struct* get_current(void) {
  Task* task = current_task();
  return task ? &task->face : nullptr;
}

// The task is on the thread list before it starts, and the list's lock is released before the
// processor is called. The value fn returns is discarded.
int kernel_thread(int (*fn)(void*), void* arg, unsigned long) {
  auto owned = std::make_unique<Task>();
  Task* task = owned.get();
  {
    std::lock_guard lock(vsim::threads_mutex);
    task->face.pid = vsim::next_pid++;
    std::strncpy(task->face.comm, "kthread", sizeof(task->face.comm) - 1);
    vsim::threads.push_back(std::move(owned));
  }
  Cpu::instance().start(*task, [fn, arg] { fn(arg); });
  return task->face.pid;
}

void daemonize(void) {}

void set_current_state_to(long state) { current_task()->face.state = state; }

signed long schedule_timeout(signed long timeout) {
  long left = vsim::block_with_timeout(timeout);
  current_task()->face.state = TASK_RUNNING;
  return left;
}

void schedule(void) { Cpu::instance().yield(); }

// Answers for the current task only; asked about another one it returns 0.
int signal_pending(task_struct* face) {
  Task* task = current_task();
  return task && &task->face == face && task->signal;
}

void flush_signals(task_struct*) {
  if (Task* task = current_task())
    task->signal = false;
}

void sema_init(semaphore* sem, int value) { sem->count = value; }

void down(semaphore* sem) {
  if (sem->count > 0) {
    sem->count--;
    return;
  }
  vsim::sleep_on_object(sem);
  Cpu::instance().block();  // up() handed the count over
}

int down_interruptible(semaphore* sem) {
  // A pending signal matters only when the count is used up; a free semaphore is taken regardless.
  if (sem->count == 0 && current_task()->signal)
    return -EINTR;
  down(sem);
  return 0;
}

int down_trylock(semaphore* sem) {
  if (sem->count <= 0)
    return 1;
  sem->count--;
  return 0;
}

// With a sleeper the count stays as it is and passes straight to that task, which returns from
// down() without looking at it again. Raising it as well would let two tasks in for one up().
void up(semaphore* sem) {
  if (Task* task = vsim::take_sleeper(sem))
    Cpu::instance().wake(*task);
  else
    sem->count++;
}

void init_waitqueue_head(wait_queue_head_t*) {}

void wake_up(wait_queue_head_t* queue) {
  // A task leaves the list before it is woken, so if it sleeps here again it joins as a new entry.
  while (Task* task = vsim::take_sleeper(queue))
    Cpu::instance().wake(*task);
}

void wake_up_interruptible(wait_queue_head_t* queue) { wake_up(queue); }

long interruptible_sleep_on_timeout(wait_queue_head_t* queue, long timeout) {
  vsim::sleep_on_object(queue);
  long left = vsim::block_with_timeout(timeout);
  // After a wake_up() the task is off the list already and this finds nothing; after a timeout it
  // removes the entry left behind.
  vsim::forget_sleeper(queue, current_task());
  return left;
}

void interruptible_sleep_on(wait_queue_head_t* queue) {
  interruptible_sleep_on_timeout(queue, MAX_SCHEDULE_TIMEOUT);
}

void sleep_on(wait_queue_head_t* queue) { interruptible_sleep_on(queue); }

}
