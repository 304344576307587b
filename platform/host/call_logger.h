// The call logger of the installation, played by the host: one record per finished call of a
// card, appended to the call log as comma-separated fields, each followed by a ',':
//   direction ("IN"/"OUT"), start time (ctime form, local time), duration hh:mm:ss of the
//   connection, remote number, local number, service, cause (0xNN), adapter, channel;
//   modem calls then receive speed, (empty), transmit speed, (empty);
//   fax calls then five empty fields, speed, (empty), (empty), the far station's id in single
//   quotes and a free text.
// A new call log begins with a comment line that names the fields. Failed calls have the
// duration 00:00:00 (and channel 0 when none was given).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "line/line_events.h"

namespace vsim {

// The connection a channel carried, as its views showed it while connected.
struct CallService {
  std::string service;  // "HDLC/X.75", "Modem", "Fax", "Transparent" ...
  std::string modem, fax, fax_station;
};

std::string call_log_record(const line::call_record& call, const CallService& service);

class CallLogger : public line::line_observer {
 public:
  explicit CallLogger(std::string path) : path_(std::move(path)) {}

  void channel_changed(const line::channel_view& view) override;
  void call_finished(const line::call_record& call) override;

 private:
  std::string path_;
  std::map<std::pair<int, int>, CallService> connected_;  // by card and channel
};

}  // namespace vsim
