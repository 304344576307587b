/*
 * Runs each text message from line.ctl as one command on the simulated line, within line_call, and
 * sends the command's reply back on the descriptor it came from.
 */
#include "line_control.h"

#include <ctime>

#include "card/core.h"
#include "kernel/sim.h"
#include "line/line_command.h"
#include "message_server.h"

namespace vsim {
namespace {

class LineControl : public DeviceService {
 public:
  explicit LineControl(const DeviceFolder& folder)
      : core_(folder.core),
        server_(folder.path + "/line.ctl", {.on_message = [this](int fd, const Bytes& m) { return serve(fd, m); }}) {
    // Call records carry wall-clock seconds: line time 0 is when the host's clock started.
    core_.line_call([](line::isdn_line& l) { l.set_time_base(std::time(nullptr) - static_cast<int64_t>(l.now() / 1000)); });
  }

 private:
  bool serve(int fd, const Bytes& message) {
    std::string text(message.begin(), message.end());
    // Trailing line ends are dropped, so "status\r\n" runs as "status"; a message of nothing but
    // line ends reaches line_command as empty text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    std::string reply;
    core_.line_call([&](line::isdn_line& l) {
      reply = line::line_command(l, text, [this](int number, bool silent) {
        // Number 0 skips the lookup and is reported like a number no card has: the callback
        // returns false.
        Card* card = number ? core_.card_by_logical_number(number) : nullptr;
        if (card)
          card->set_silent(silent);
        return card != nullptr;
      });
    });
    server_.send(fd, Bytes(reply.begin(), reply.end()));
    return true;
  }

  CoreDriver& core_;
  MessageServer server_;
};

}  // namespace

std::unique_ptr<DeviceService> start_line_control(const DeviceFolder& folder) {
  return std::make_unique<LineControl>(folder);
}

}  // namespace vsim
