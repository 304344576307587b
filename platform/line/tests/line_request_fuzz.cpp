// Requests of entities on two cards fed to the line, with time moving on and far-end commands:
// input is a sequence of {operation, card, id, code, length, data}.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "line/line.h"
#include "line/line_command.h"

namespace {

// Counts indications per entity instead of storing them. The count wraps at 6, so waiting()
// reports depths from 0 to 5 and the line meets both empty and backed-up queues.
struct port : vsim::line::card_port {
  std::map<uint8_t, size_t> queued;
  void answer(uint8_t, uint8_t, uint8_t) override {}
  void indicate(uint8_t id, uint8_t, uint8_t, vsim::line::bytes) override { queued[id] = (queued[id] + 1) % 6; }
  size_t waiting(uint8_t id) const override {
    auto it = queued.find(id);
    return it == queued.end() ? 0 : it->second;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Declared before the line, so the ports are destroyed after it and outlive its use of them.
  port ports[2];
  vsim::line::isdn_line line;
  line.add_card(1, 2, {"100", "101"}, ports[0]);
  line.add_card(2, 30, vsim::line::parse_numbers("200-229"), ports[1],
                {vsim::line::interconnect_local | vsim::line::interconnect_cross, vsim::line::cross_board_support});
  line.far_answer("300", true);
  uint64_t now = 0;
  size_t at = 0;
  while (at + 5 <= size) {
    uint8_t op = data[at] % 6, card = 1 + data[at + 1] % 2, id = data[at + 2], code = data[at + 3];
    size_t length = data[at + 4];
    at += 5;
    // A length beyond the input is cut to what is left: 200 announced with 3 bytes remaining gives
    // a body of 3, so the copy stays inside the buffer.
    if (length > size - at)
      length = size - at;
    vsim::line::bytes body(data + at, data + at + length);
    at += length;
    switch (op) {
      case 0:
        line.assign(card, id, code & 0x20, body);
        break;
      case 1:
        line.remove(card, id);
        break;
      case 2:
      case 3:
        line.request(card, id, code, 1, body);
        break;
      case 4:
        // Time is absolute and does not run backwards; one step adds at most 255 * 10 = 2550 ms.
        now += code * 10;
        line.advance(now);
        break;
      case 5:
        vsim::line::line_command(line, std::string(body.begin(), body.end()));
        break;
    }
  }
  // Two more minutes let timers that are still pending expire before the line is destroyed.
  line.advance(now + 120000);
  return 0;
}
