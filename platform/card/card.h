// A simulated physical card: a directory descriptor of type 0x01..0x3F whose request function
// answers the synchronous requests, assigns and removes entities, takes requests and answers
// them later from the card's interrupt context, and delivers indications in two phases.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <linux24/semaphore.h>
#include <linux24/timer.h>

#include "card_control.h"
#include "card_management.h"
#include "line/line.h"
#include "vorn_xdi.h"

namespace vsim {

class CoreDriver;

struct CardConfig {
  std::string name = "CARD";
  vorn_u8 type = 0x01;
  vorn_u8 channels = 2;
  vorn_u16 features = 0x0B9B;
  vorn_u32 serial = 1000;
  vorn_u32 card_type = 1;
  int logical_number = 1;  // 0: the card has none
  // A card with a logical number is on the line; off it, the test alone speaks for the line
  // (every request is answered as any other entity's is, a network entity's N_CONNECT on the
  // channel below).
  bool on_line = true;
  vorn_u32 controller = 1;
  vorn_u32 controllers = 1;
  std::string number;  // its ISDN numbers on the line: a list ("100,101") or a range ("200-229")
  vorn_u8 net_channel = 1;  // the channel number it gives a network entity's data connection
  line::card_profile profile;  // what its profile shows of line interconnect and cross-board switching
  std::vector<vorn_u8> extended_features = {VORN_EXTENDED_FEATURE_VALID};
  // What the control channel reports of the card.
  vorn_u32 state = 1;                      // 0 ready, 1 active, 2 trapped, 3 out of service
  std::vector<vorn_u8> hardware_info;      // up to 60 bytes, the rest zero
  std::array<vorn_u32, 9> pci = {};        // PCI configuration words
  std::vector<std::vector<vorn_u8>> log;   // card log blocks (144 bytes each), oldest first
};

// One request as the card received it.
struct CardRequest {
  unsigned long time;        // jiffies
  bool sync;                 // a synchronous request: `req` holds its code
  vorn_u8 entity_type;       // DSIG_ID, NL_ID, MAN_ID...
  vorn_u8 id;                // the entity's id (its type before the ASSIGN)
  vorn_u8 req;
  vorn_u8 ch;
  std::vector<vorn_u8> data;  // the transmit pieces gathered
};

// Signalling and network meaning is the line's; the card keeps the entity plumbing (ids,
// answers, two-phase indications, receive-not-ready) and is the line's port to its entities.
class Card : public line::card_port {
 public:
  Card(CoreDriver& core, int slot, CardConfig config);
  ~Card() override;

  const CardConfig& config() const { return config_; }
  vorn_adapter_descriptor descriptor() const;

  void plug();    // enters the driver directory
  void unplug();  // leaves it; its entities are forgotten without a word
  bool plugged() const { return plugged_; }

  // Scripting.
  void answer_next_with(vorn_u8 rc);  // the next request (or ASSIGN) gets this return code
  void set_silent(bool silent);       // requests are taken and never answered
  // A card slow to answer: its answers wait until delivered (in order) or until it stops
  // holding them; indications are not held.
  void hold_answers(bool hold);
  void deliver_held_answers();
  // A card gone wrong: the second phase of an indication says the whole indication was written
  // into the first receive buffer, whatever room that had (what fits is written).
  void overstate_lengths(bool on) { overstate_ = on; }
  // Queues an indication for the entity with this id (the line's way too).
  void indicate(vorn_u8 id, vorn_u8 ind, vorn_u8 ch, std::vector<vorn_u8> data) override;
  // Sees every indication queued for an entity of the card as the entity will get it, with the
  // entity's type (a recorder of what the card said).
  using IndicationObserver =
      std::function<void(vorn_u8 id, vorn_u8 type, vorn_u8 ind, vorn_u8 ch, const std::vector<vorn_u8>& data)>;
  void observe_indications(IndicationObserver observer) { observer_ = std::move(observer); }

  // The latest requests (at most 4096), oldest first.
  const std::vector<CardRequest>& transcript() const { return transcript_; }
  void clear_transcript() { transcript_.clear(); }
  CardManagement& management() { return management_; }
  CardControl& control() { return control_; }
  // Ids of the entities assigned now, of one type.
  std::vector<vorn_u8> entities(vorn_u8 type) const;

  // The card's request function body, reached through its slot's entry point.
  void request(vorn_entity* e);
  // Runs in the card's interrupt context: delivers what is due; false when nothing was.
  bool service();

 private:
  struct Indication {
    vorn_u8 code;
    vorn_u8 ch;
    std::vector<vorn_u8> data;
  };
  struct Entity {
    vorn_entity* client;
    vorn_u8 type;
    std::deque<Indication> indications;
  };
  struct Retry {
    timer_list timer;
    Card* card;
    vorn_u8 id;
  };
  // What the interrupt context delivers next, in the order it was queued.
  struct Event {
    enum Kind { Answer, Indication } kind;
    vorn_entity* client;  // Answer: the block to answer
    vorn_u8 id;           // Answer: the Id it gets (0 clears it); Indication: the entity
    vorn_u8 rc;
    vorn_u8 ch;
  };

  void sync_request(vorn_entity* e);
  void answer(vorn_entity* e, vorn_u8 id, vorn_u8 rc, vorn_u8 ch = 0);
  void management_request(vorn_entity* e, vorn_u8 id, std::optional<vorn_u8> scripted);
  // The line's port.
  void answer(vorn_u8 id, vorn_u8 rc, vorn_u8 ch) override;
  size_t waiting(vorn_u8 id) const override;
  bool silent() const override { return silent_; }
  bool on_line() const { return config_.logical_number != 0 && config_.on_line; }
  // The line numbers every data connection 1; the card numbers it net_channel.
  vorn_u8 card_channel(vorn_u8 id, vorn_u8 line_ch) const;
  void assign(vorn_entity* e, vorn_u8 rc);
  vorn_u8 free_id() const;
  void queue_indication(vorn_u8 id, vorn_u8 ind, vorn_u8 ch, std::vector<vorn_u8> data);
  void deliver_indication(vorn_u8 id);
  static void retry_timer(unsigned long data);
  void record(vorn_entity* e, bool sync);

  CoreDriver& core_;
  int slot_;
  CardConfig config_;
  bool plugged_ = false;
  bool silent_ = false;
  bool overstate_ = false;
  bool hold_ = false;
  IndicationObserver observer_;
  std::optional<vorn_u8> next_rc_;
  std::map<vorn_u8, Entity> entities_;
  std::deque<Event> events_;
  std::deque<Event> held_;  // answers kept back
  std::vector<CardRequest> transcript_;
  std::vector<Retry*> retries_;
  std::set<int> dma_in_use_;
  CardManagement management_;
  CardControl control_;
  vorn_u8 lookahead_[2 + VORN_LOOKAHEAD_MAX];
};

}  // namespace vsim
