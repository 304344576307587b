/*
 * Keeps pending timers in an ordered map and fires the due ones on each tick. Ticks come from
 * advance on virtual time or from a thread on real time, both through run_tick, so callbacks run
 * in a kernel context. A timer's entry points to its heap-allocated map key and is null while it
 * is not pending.
 */
#include "clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>

#include "cpu.h"
#include "../sim.h"

volatile unsigned long jiffies = 0;

namespace vsim {
namespace {

using Key = std::pair<unsigned long, uint64_t>;
std::map<Key, timer_list*> wheel;
uint64_t sequence = 0;

std::thread real_clock;
std::atomic<bool> real_clock_running{false};

Key* key_of(const timer_list* timer) { return static_cast<Key*>(timer->entry); }

void unlink(timer_list* timer) {
  Key* key = key_of(timer);
  wheel.erase(*key);
  delete key;
  timer->entry = nullptr;
}

}  // namespace

void clock_tick() {
  jiffies = jiffies + 1;
  while (!wheel.empty() && wheel.begin()->first.first <= jiffies) {
    timer_list* timer = wheel.begin()->second;
    // Unlinking first lets the callback add its timer again; if the new expiry is not after
    // jiffies, it fires within this same tick.
    unlink(timer);
    timer->function(timer->data);
  }
}

void run_tick() { run("timer", clock_tick); }

void advance(unsigned long ticks) {
  for (unsigned long i = 0; i < ticks; i++) {
    run_tick();
    settle();
  }
}

// Rounds down: 25 ms gives 25 * 100 / 1000 = 2 ticks.
void advance_ms(unsigned long ms) { advance(ms * HZ / 1000); }

unsigned long now() { return jiffies; }

bool clock_is_real() { return real_clock_running; }

void start_real_clock() {
  real_clock_running = true;
  real_clock = std::thread([] {
    auto next = std::chrono::steady_clock::now();
    while (real_clock_running) {
      // Stepping from the previous deadline, not from the current time, keeps delays from adding
      // up.
      next += std::chrono::milliseconds(1000 / HZ);
      std::this_thread::sleep_until(next);
      run_tick();
    }
  });
}

void stop_real_clock() {
  real_clock_running = false;
  if (real_clock.joinable())
    real_clock.join();
}

}  // namespace vsim

using vsim::Key;

extern "C" {

void init_timer(timer_list* timer) { timer->entry = nullptr; }

// The timer must not be pending, because entry is overwritten; mod_timer therefore deletes first.
void add_timer(timer_list* timer) {
  auto* key = new Key(timer->expires, vsim::sequence++);
  vsim::wheel.emplace(*key, timer);
  timer->entry = key;
}

int del_timer(timer_list* timer) {
  if (!timer->entry)
    return 0;
  vsim::unlink(timer);
  return 1;
}

int mod_timer(timer_list* timer, unsigned long expires) {
  int was_pending = del_timer(timer);
  timer->expires = expires;
  add_timer(timer);
  return was_pending;
}

int timer_pending(const timer_list* timer) { return timer->entry != nullptr; }

}
