// What the line's tests put in place of a card and of an observer: every answer and indication
// a card's port got, and everything an observer saw.
#pragma once

#include <vector>

#include "line/line.h"

namespace vsim::line {

struct fake_port : card_port {
  struct event {
    bool indication;
    uint8_t id, code;
    bytes data;
  };
  std::vector<event> events;
  void answer(uint8_t id, uint8_t rc, uint8_t) override { events.push_back({false, id, rc, {}}); }
  void indicate(uint8_t id, uint8_t ind, uint8_t, bytes data) override { events.push_back({true, id, ind, data}); }
  size_t waiting(uint8_t) const override { return 0; }
  uint8_t last_rc(uint8_t id) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (!it->indication && it->id == id)
        return it->code;
    return 0;
  }
  std::vector<bytes> indications(uint8_t id, uint8_t code) const {
    std::vector<bytes> found;
    for (const event& e : events)
      if (e.indication && e.id == id && e.code == code)
        found.push_back(e.data);
    return found;
  }
};

struct recorder : line_observer {
  std::vector<dchannel_message> messages;
  std::vector<channel_view> views;
  std::vector<call_record> calls;
  std::vector<std::pair<int, bool>> layer1;
  void dchannel(const dchannel_message& m) override { messages.push_back(m); }
  void channel_changed(const channel_view& v) override { views.push_back(v); }
  void layer1_changed(int card, bool active) override { layer1.push_back({card, active}); }
  void call_finished(const call_record& r) override { calls.push_back(r); }
};

}  // namespace vsim::line
