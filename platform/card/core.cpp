/*
 * Ties the cards, the line and the driver directory to the simulated kernel. Work on the line goes
 * through line_call, which advances it to the present, runs the caller's function, sets the timer
 * for the next due event and wakes the interrupt thread. That thread then services the cards. The
 * timer itself re-enters through line_call with an empty function.
 */
#include "core.h"

#include <cstring>

#include <linux24/sched.h>

#include "kernel/sim.h"

namespace vsim {

CoreDriver::CoreDriver(Options options) : maint_(options.answer) {
  sema_init(&interrupt_, 0);
  init_timer(&line_timer_);
  line_timer_.function = line_timer;
  line_timer_.data = reinterpret_cast<unsigned long>(this);
  // The thread waits on the semaphore at once, so the semaphore must be initialised before it
  // starts.
  run("core", [this] { kernel_thread(interrupt_thread, this, 0); });
  settle();
  if (options.maintenance)
    plug_maint();
}

CoreDriver::~CoreDriver() {
  run("core", [this] {
    // The flag is set before the wake-up, so the thread finds it and returns instead of servicing
    // cards that are about to be unplugged.
    stopping_ = true;
    up(&interrupt_);
  });
  settle();
  for (auto& card : cards_)
    if (card->plugged())
      run("core", [&] { card->unplug(); });
  run("core", [this] { del_timer(&line_timer_); });
  settle();
}

void CoreDriver::plug_maint() {
  run("maint", [this] {
    directory_.add({IDI_DIMAINT, 0, 0, reinterpret_cast<vorn_request_fn>(MaintDriver::entry)});
  });
  settle();
}

void CoreDriver::unplug_maint() {
  run("maint", [this] { directory_.remove(reinterpret_cast<vorn_request_fn>(MaintDriver::entry)); });
  settle();
}

Card& CoreDriver::add_card(const CardConfig& config, bool plug) {
  int slot = static_cast<int>(cards_.size());
  cards_.push_back(std::make_unique<Card>(*this, slot, config));
  Card& card = *cards_.back();
  if (plug) {
    run("card", [&] { card.plug(); });
    settle();
  }
  return card;
}

Card* CoreDriver::card_by_logical_number(int number) {
  for (auto& card : cards_)
    if (card->config().logical_number == number)
      return card.get();
  return nullptr;
}

void CoreDriver::raise_interrupt() { up(&interrupt_); }

void CoreDriver::line_call(const std::function<void(line::isdn_line&)>& fn) {
  run("line", [&] {
    // Ticks to milliseconds: with HZ at 100, tick 250 is 2500 ms.
    line_.advance(static_cast<uint64_t>(jiffies) * 1000 / HZ);
    fn(line_);
    schedule_line();
    raise_interrupt();
  });
}

void CoreDriver::schedule_line() {
  // Due at the next tick already: the line can want it no sooner.
  if (timer_pending(&line_timer_) && line_timer_.expires <= jiffies + 1)
    return;
  std::optional<uint64_t> due = line_.next_due();
  if (!due) {
    del_timer(&line_timer_);
    return;
  }
  // Rounds up so the timer does not fire before the event is due: with HZ at 100, 1234 ms becomes
  // tick 124, which is 1240 ms.
  unsigned long at = static_cast<unsigned long>((*due * HZ + 999) / 1000);
  mod_timer(&line_timer_, std::max<unsigned long>(at, jiffies + 1));
}

void CoreDriver::line_timer(unsigned long data) {
  reinterpret_cast<CoreDriver*>(data)->line_call([](line::isdn_line&) {});
}

int CoreDriver::interrupt_thread(void* context) {
  auto* core = static_cast<CoreDriver*>(context);
  std::strncpy(current->comm, "card_irq", sizeof(current->comm) - 1);
  for (;;) {
    down(&core->interrupt_);
    if (core->stopping_)
      return 0;
    // Passes repeat until one finds no card busy, since servicing a card may leave work for one
    // already passed.
    bool busy = true;
    while (busy) {
      busy = false;
      for (auto& card : core->cards_)
        busy |= card->service();
    }
  }
}

}  // namespace vsim
