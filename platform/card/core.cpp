#include "core.h"

#include <cstring>

#include <linux24/sched.h>

#include "kernel/sim.h"

namespace vsim {

CoreDriver::CoreDriver(Options options) : maint_(options.answer) {
  sema_init(&interrupt_, 0);
  run("core", [this] { kernel_thread(interrupt_thread, this, 0); });
  settle();
  if (options.maintenance)
    plug_maint();
}

CoreDriver::~CoreDriver() {
  run("core", [this] {
    stopping_ = true;
    up(&interrupt_);
  });
  settle();
  for (auto& card : cards_)
    if (card->plugged())
      run("core", [&] { card->unplug(); });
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

int CoreDriver::interrupt_thread(void* context) {
  auto* core = static_cast<CoreDriver*>(context);
  std::strncpy(current->comm, "card_irq", sizeof(current->comm) - 1);
  for (;;) {
    down(&core->interrupt_);
    if (core->stopping_)
      return 0;
    bool busy = true;
    while (busy) {
      busy = false;
      for (auto& card : core->cards_)
        busy |= card->service();
    }
  }
}

}  // namespace vsim
