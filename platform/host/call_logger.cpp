/*
 * Turns finished calls into lines of a comma-separated log. While a channel is connected, its
 * views are gathered in a map by card and channel; when the call finishes, that entry is taken
 * out, joined with the call's own record and appended to the file. A call without such an entry
 * gets its service from the bearer capability.
 */
#include "call_logger.h"

#include <cstdio>
#include <ctime>

namespace vsim {
namespace {

const char kHeader[] = "# direction,start,duration,remote,local,service,cause,adapter,channel,[modem or fax fields]\n";

// A field never holds the separator or a line end.
std::string field(std::string text) {
  for (char& c : text)
    if (c == ',' || c == '\n' || c == '\r')
      c = ' ';
  return text;
}

std::string start_time(int64_t unix_seconds) {
  std::time_t when = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  char text[64] = "";
  // A time that cannot be converted leaves the field empty.
  if (localtime_r(&when, &local))
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

std::string duration(const line::call_record& call) {
  // A call that never connected, or whose end is not after its connection, counts as 0 seconds.
  // 3725 seconds give 01:02:05; hours are not wrapped at 24.
  int64_t seconds = call.connected && call.end_time > call.connect_time ? call.end_time - call.connect_time : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

// What the bearer capability says of a call that never showed its connection.
std::string service_of_bearer(uint8_t capability) {
  // Only the low five bits choose the service: 0x88 becomes 0x08, "HDLC".
  switch (capability & 0x1F) {
    case 0x00: case 0x10: case 0x11: return "Transparent";
    case 0x08: case 0x09: return "HDLC";
    default: return "Other";
  }
}

// The part before the slash is the transmit speed, the part after it the receive speed:
// "33600/28800" gives 28800 for receive. Without a slash both directions get the whole text.
std::string speed_of(const std::string& text, bool receive) {
  size_t slash = text.find('/');
  if (slash == std::string::npos)
    return field(text);
  return field(receive ? text.substr(slash + 1) : text.substr(0, slash));
}

}  // namespace

std::string call_log_record(const line::call_record& call, const CallService& connection) {
  const std::string& remote = call.outgoing ? call.called : call.calling;
  const std::string& local = call.outgoing ? call.calling : call.called;
  std::string service = connection.service.empty() ? service_of_bearer(call.bc_or_service) : connection.service;
  char cause[8];
  std::snprintf(cause, sizeof cause, "0x%02X", call.cause);
  std::string record = std::string(call.outgoing ? "OUT" : "IN") + "," + start_time(call.setup_time) + "," +
                       duration(call) + "," + field(remote) + "," + field(local) + "," + field(service) + "," + cause +
                       "," + std::to_string(call.card) + "," + std::to_string(call.channel) + ",";
  // The empty fields keep the later ones in their columns, so the number of commas matters.
  if (service.find("Modem") != std::string::npos)
    record += speed_of(connection.modem, true) + ",," + speed_of(connection.modem, false) + ",,";
  else if (service.find("Fax") != std::string::npos)
    record += ",,,,," + speed_of(connection.fax, false) + ",,,'" + field(connection.fax_station) + "',,";
  return record + "\n";
}

void CallLogger::channel_changed(const line::channel_view& view) {
  if (view.line.rfind("Connected", 0) != 0)
    return;
  CallService& call = connected_[{view.card, view.channel}];
  // Built anew from each connected view, or the layers would pile up. Framing "HDLC" with layer 2
  // "X.75" and a transparent layer 3 gives "HDLC/X.75".
  call.service = view.framing;
  for (const std::string* layer : {&view.layer2, &view.layer3})
    if (!layer->empty() && layer->rfind("Transparent", 0) != 0)
      call.service += "/" + *layer;
  // A data connection cleared before its call ends shows the channel without its speeds: the
  // record keeps what the connection had.
  if (!view.modem.empty())
    call.modem = view.modem;
  if (!view.fax.empty()) {
    call.fax = view.fax;
    call.fax_station = view.fax_station;
  }
}

void CallLogger::call_finished(const line::call_record& call) {
  CallService connection;
  if (auto it = connected_.find({call.card, call.channel}); it != connected_.end()) {
    if (call.connected)
      connection = it->second;
    // Erased even when the call never connected, so that the next call on this channel does not
    // inherit its service or speeds.
    connected_.erase(it);
  }
  std::FILE* file = std::fopen(path_.c_str(), "a");
  if (!file) {
    std::fprintf(stderr, "vornsim: call log %s cannot be written\n", path_.c_str());
    return;
  }
  // The position of a file just opened for appending is not reliable before a seek; at offset 0
  // after it, the log is new or empty and needs its header.
  if (std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0)
    std::fputs(kHeader, file);
  std::fputs(call_log_record(call, connection).c_str(), file);
  std::fclose(file);
}

}  // namespace vsim
