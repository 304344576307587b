// The card family's core driver as the kernel modules meet it: the driver directory with its
// own adapter, the maintenance driver and the simulated cards, served by one interrupt context.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <linux24/semaphore.h>
#include <linux24/timer.h>

#include "card.h"
#include "directory.h"
#include "line/line.h"
#include "maint.h"

namespace vsim {

class CoreDriver {
 public:
  struct Options {
    bool maintenance = true;  // a maintenance driver is in the directory from the start
    MaintDriver::Answer answer = MaintDriver::Answer::Current;
  };

  CoreDriver() : CoreDriver(Options{}) {}
  explicit CoreDriver(Options options);
  ~CoreDriver();

  Directory& directory() { return directory_; }
  MaintDriver& maint() { return maint_; }
  // The maintenance driver enters or leaves the directory (notifications go out).
  void plug_maint();
  void unplug_maint();

  // Creates a card; it enters the directory at once unless `plug` is false.
  Card& add_card(const CardConfig& config, bool plug = true);
  const std::vector<std::unique_ptr<Card>>& cards() const { return cards_; }
  Card* card_by_logical_number(int number);

  // Wakes the interrupt context, which delivers the cards' answers and indications.
  void raise_interrupt();

  // The line between the cards, driven by the kernel clock (virtual in tests, the host's in
  // vornsim). line_call brings it to the current time, runs fn on it in a kernel context and
  // sets the timer for what it has due next.
  line::isdn_line& line() { return line_; }
  void line_call(const std::function<void(line::isdn_line&)>& fn);

  static constexpr int max_cards = 100;

 private:
  static int interrupt_thread(void* core);
  static void line_timer(unsigned long core);
  void schedule_line();

  line::isdn_line line_;  // outlives the cards, which leave it at their unplug
  timer_list line_timer_;
  Directory directory_;
  MaintDriver maint_;
  std::vector<std::unique_ptr<Card>> cards_;
  semaphore interrupt_;
  bool stopping_ = false;
};

}  // namespace vsim
