// A stand-in for a virtual adapter (type 0x41) in the driver directory: it assigns entities,
// answers every request OK one tick later and serves the management variable "Info\Channels".
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "card/core.h"

namespace ttytest {

class FakeVirtualAdapter {
 public:
  // Publishes a descriptor with `descriptor_channels`; "Info\Channels" answers `channels`
  // (0: the variable is missing).
  FakeVirtualAdapter(vsim::CoreDriver& core, vorn_u8 descriptor_channels, vorn_u16 channels);
  ~FakeVirtualAdapter();

  std::vector<vorn_u8> requests(vorn_u8 entity_type) const;  // request codes by entity type
  // While held, answers and indications wait; release delivers them on the next tick.
  void hold(bool held);
  size_t assigned(vorn_u8 entity_type) const;

 private:
  static void request(vorn_entity* e);
  static void deliver(unsigned long);
  void answer(vorn_entity* e, vorn_u8 rc, vorn_u8 id);
  void indicate(vorn_entity* e, vorn_u8 ind, std::vector<vorn_u8> data);

  struct Event {
    vorn_entity* e;
    bool indication;
    vorn_u8 code;  // rc or indication
    vorn_u8 id;
    std::vector<vorn_u8> data;
  };
  vsim::CoreDriver& core_;
  vorn_u16 channels_;
  std::deque<Event> events_;
  std::map<vorn_u8, vorn_u8> entities_;  // id -> type
  std::vector<std::pair<vorn_u8, vorn_u8>> requests_;
  vorn_u8 next_id_ = 1;
  bool held_ = false;
  vorn_u8 lookahead_[2 + 270];
};

}  // namespace ttytest
