/*
 * Answers text commands over a socket: each message is taken as one line, trace_command applies it
 * to the trace inside a kernel context, and the resulting text goes back on the same connection.
 */
#include "trace_control.h"

#include <sstream>

#include "card/card_trace.h"
#include "kernel/sim.h"
#include "message_server.h"

namespace vsim {

std::string trace_command(CardTrace& trace, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "state")
    return trace.running() ? "running" : "stopped";
  if (command == "stop") {
    trace.stop();
    return "ok";
  }
  if (command != "start")
    return "error unknown command";
  std::set<int> cards;
  for (std::string word; words >> word;) {
    // Three digits at most keep stoi in range. "start 0 12 0" gives the set {0, 12}; a bad word
    // returns before the trace is touched.
    if (word.size() > 3 || word.find_first_not_of("0123456789") != std::string::npos)
      return "error not an adapter number: " + word;
    cards.insert(std::stoi(word));
  }
  std::string why;
  return trace.start(cards, &why) ? "ok" : "error " + why;
}

namespace {

class TraceControl : public DeviceService {
 public:
  TraceControl(const DeviceFolder& folder, CardTrace& trace)
      : trace_(trace),
        server_(folder.path + "/trace.ctl", {.on_message = [this](int fd, const Bytes& m) { return serve(fd, m); }}) {}

 private:
  bool serve(int fd, const Bytes& message) {
    std::string answer;
    std::string line(message.begin(), message.end());
    run("trace", [&] { answer = trace_command(trace_, line); });
    server_.send(fd, Bytes(answer.begin(), answer.end()));
    // The connection stays open after an error answer too, ready for another command.
    return true;
  }

  CardTrace& trace_;
  // Declared after trace_, which must be bound before the server's thread can call serve.
  MessageServer server_;
};

}  // namespace

std::unique_ptr<DeviceService> start_trace_control(const DeviceFolder& folder, CardTrace& trace) {
  return std::make_unique<TraceControl>(folder, trace);
}

}  // namespace vsim
