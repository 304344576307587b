/*
 * Serves binary card commands over a socket: each message is split into six words and trailing
 * data, run on the card that its first word names, and answered if the command produced an answer.
 */
#include "control_channel.h"

#include <array>
#include <cstring>
#include <optional>

#include "card/core.h"
#include "kernel/sim.h"
#include "message_server.h"

namespace vsim {
namespace {

constexpr size_t kCommandSize = 24;

class ControlChannel : public DeviceService {
 public:
  explicit ControlChannel(const DeviceFolder& folder)
      : core_(folder.core),
        server_(folder.path + "/Vorns", {.on_message = [this](int fd, const Bytes& m) { return serve(fd, m); }}) {}

 private:
  bool serve(int fd, const Bytes& message) {
    if (message.size() < kCommandSize)
      return false;
    std::array<vorn_u32, 6> words;
    // Copied, since the message bytes need not be aligned for 32-bit words.
    std::memcpy(words.data(), message.data(), kCommandSize);
    Bytes data(message.begin() + kCommandSize, message.end());
    std::optional<Bytes> answer;
    // Starts as true, so a command that finds no card counts as refused.
    bool refused = true;
    run("control", [&] {
      Card* card = core_.card_by_logical_number(static_cast<int>(words[0]));
      // Number 0 is excluded because a card may carry it as its logical number.
      if (card && words[0] != 0)
        answer = card->control().command(words, data, &refused);
    });
    if (refused)
      return false;
    if (answer)
      server_.send(fd, std::move(*answer));
    return true;
  }

  CoreDriver& core_;
  MessageServer server_;
};

}  // namespace

std::unique_ptr<DeviceService> start_control_channel(const DeviceFolder& folder) {
  return std::make_unique<ControlChannel>(folder);
}

}  // namespace vsim
