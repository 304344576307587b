/*
 * Owns the card trace, the line monitor and an optional call logger. The constructor attaches
 * monitor and logger to the line as observers, then starts the trace if asked and opens its
 * control last.
 */
#include "line_watchers.h"

#include <cstdio>
#include <ctime>

#include "call_logger.h"
#include "card/card_trace.h"
#include "card/core.h"
#include "card/line_monitor.h"
#include "trace_control.h"

namespace vsim {
namespace {

class LineWatchers : public DeviceService {
 public:
  LineWatchers(const DeviceFolder& folder, const LineWatchSettings& settings)
      : core_(folder.core),
        trace_(settings.trace_file),
        monitor_(core_, &trace_, [this](int card, int channel, uint8_t cause) {
          bool cleared = false;
          core_.line_call([&](line::isdn_line& l) { cleared = l.clear_call(card, channel, cause); });
          return cleared;
        }) {
    if (!settings.call_log.empty())
      logger_.emplace(settings.call_log);
    // The base is host milliseconds less the line's clock: at 1000 s, with the line at 5000 ms, it
    // is 995000.
    core_.line_call([this](line::isdn_line& l) {
      // The trace shows the host's time of day.
      trace_.set_time_base(static_cast<int64_t>(std::time(nullptr)) * 1000 - static_cast<int64_t>(l.now()));
      l.add_observer(&monitor_);
      if (logger_)
        l.add_observer(&*logger_);
    });
    // An unset option starts nothing, whereas an empty set means every card. A failed start is
    // only printed; the watchers still run.
    if (settings.traced_at_start) {
      std::string why;
      if (!trace_.start(*settings.traced_at_start, &why))
        std::fprintf(stderr, "vornsim: card trace: %s\n", why.c_str());
    }
    control_ = start_trace_control(folder, trace_);
  }

  ~LineWatchers() override {
    // The control goes first because it was given trace_; the observers are detached before the
    // members they point to are destroyed.
    control_.reset();
    core_.line_call([this](line::isdn_line& l) {
      l.remove_observer(&monitor_);
      if (logger_)
        l.remove_observer(&*logger_);
    });
  }

 private:
  CoreDriver& core_;
  CardTrace trace_;
  LineMonitor monitor_;
  std::optional<CallLogger> logger_;
  std::unique_ptr<DeviceService> control_;
};

}  // namespace

std::unique_ptr<DeviceService> start_line_watchers(const DeviceFolder& folder, const LineWatchSettings& settings) {
  return std::make_unique<LineWatchers>(folder, settings);
}

}  // namespace vsim
