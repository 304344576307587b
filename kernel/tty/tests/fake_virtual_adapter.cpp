/*
 * Plays an adapter towards the driver: the static request entry, published in the driver
 * directory, records each asynchronous request and queues its answer, and a timer later hands the
 * queue to the entities' callbacks. No callback runs inside the request call itself, so a caller
 * gets its return code only after the request has returned. Both static functions reach their
 * object through the_adapter, so only one instance can be in use at a time.
 */
#include "fake_virtual_adapter.h"

#include <cstring>
#include <string>

#include <linux24/kernel.h>
#include <linux24/timer.h>

#include "kernel/sim.h"

namespace ttytest {
namespace {

FakeVirtualAdapter* the_adapter;
timer_list delivery;

}  // namespace

FakeVirtualAdapter::FakeVirtualAdapter(vsim::CoreDriver& core, vorn_u8 descriptor_channels, vorn_u16 channels)
    : core_(core), channels_(channels) {
  the_adapter = this;
  vsim::run("test", [&] {
    init_timer(&delivery);
    delivery.function = deliver;
    core_.directory().add({IDI_KADAPTER, descriptor_channels, 0x0B9B, request});
  });
}

FakeVirtualAdapter::~FakeVirtualAdapter() {
  vsim::run("test", [&] {
    del_timer(&delivery);
    core_.directory().remove(request);
  });
  the_adapter = nullptr;
}

std::vector<vorn_u8> FakeVirtualAdapter::requests(vorn_u8 entity_type) const {
  std::vector<vorn_u8> codes;
  for (auto [type, code] : requests_)
    if (type == entity_type)
      codes.push_back(code);
  return codes;
}

size_t FakeVirtualAdapter::assigned(vorn_u8 entity_type) const {
  size_t n = 0;
  for (auto [id, type] : entities_)
    n += type == entity_type;
  return n;
}

void FakeVirtualAdapter::answer(vorn_entity* e, vorn_u8 rc, vorn_u8 id) {
  events_.push_back({e, false, rc, id, {}});
}

void FakeVirtualAdapter::indicate(vorn_entity* e, vorn_u8 ind, std::vector<vorn_u8> data) {
  events_.push_back({e, true, ind, 0, std::move(data)});
}

void FakeVirtualAdapter::request(vorn_entity* e) {
  FakeVirtualAdapter* a = the_adapter;
  if (!a || e->Req == 0)
    return;  // synchronous requests: nothing to tell
  // An Id with its low five bits clear holds just an entity type, which marks the request as an
  // ASSIGN.
  bool assign = (e->Id & 0x1F) == 0;
  vorn_u8 type = assign ? e->Id : a->entities_[e->Id];
  a->requests_.push_back({type, e->Req});
  if (assign) {
    vorn_u8 id = static_cast<vorn_u8>(type | a->next_id_++);
    a->entities_[id] = type;
    a->answer(e, ASSIGN_OK, id);
  } else if (e->Req == REMOVE) {
    a->entities_.erase(e->Id);
    a->answer(e, OK, 0);
  } else if (type == MAN_ID && e->Req == MAN_READ) {
    std::string path = "Info\\Channels";
    if (a->channels_) {
      // The length byte counts what follows it: six fixed bytes, the 13 of the path and the
      // two-byte value, low byte first, 21 in all.
      std::vector<vorn_u8> element = {0x7F, static_cast<vorn_u8>(6 + path.size() + 2), 0x80, 0x82, 0, 0, 2,
                                      static_cast<vorn_u8>(path.size())};
      element.insert(element.end(), path.begin(), path.end());
      element.push_back(static_cast<vorn_u8>(a->channels_));
      element.push_back(static_cast<vorn_u8>(a->channels_ >> 8));
      a->answer(e, OK, e->Id);
      a->indicate(e, MAN_INFO_IND, element);
    } else {
      a->answer(e, WRONG_COMMAND, e->Id);
    }
  } else {
    a->answer(e, OK, e->Id);
    if (type == DSIG_ID && e->Req == HANGUP)
      a->indicate(e, HANGUP, {0x7F, 0x03, 0x08, 0x90, 0x00});
  }
  // A pending timer is left as it is, so requests made before it fires share one delivery.
  if (!a->held_ && !timer_pending(&delivery))
    mod_timer(&delivery, jiffies + 1);
}

void FakeVirtualAdapter::hold(bool held) {
  held_ = held;
  if (!held)
    vsim::run("test", [] { mod_timer(&delivery, jiffies + 1); });
}

void FakeVirtualAdapter::deliver(unsigned long) {
  FakeVirtualAdapter* a = the_adapter;
  while (a && !a->events_.empty()) {
    // Taken off the queue before the callback, which may make a request that appends to it; the
    // loop then delivers that answer too.
    Event ev = a->events_.front();
    a->events_.pop_front();
    vorn_entity* e = ev.e;
    if (!ev.indication) {
      // An ASSIGN brings its new id; a REMOVE, queued with id 0 and OK, clears the Id.
      e->Id = ev.id ? ev.id : (ev.code == OK ? 0 : e->Id);
      e->Rc = ev.code;
      e->complete = COMPLETE_RC;
    } else {
      // One buffer serves every indication, so its contents last only until the next one.
      a->lookahead_[0] = static_cast<vorn_u8>(ev.data.size());
      a->lookahead_[1] = 0;
      std::memcpy(a->lookahead_ + 2, ev.data.data(), ev.data.size());
      e->Ind = ev.code;
      e->RLength = static_cast<vorn_u16>(ev.data.size());
      e->RBuffer = a->lookahead_;
      e->RNum = 0;
      e->RNR = 0;
      e->complete = COMPLETE_PHASE1_WHOLE;
    }
    e->callback(e);
  }
}

}  // namespace ttytest
