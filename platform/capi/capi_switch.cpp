/*
 * Connects applications with one another as if they shared an ISDN line. frame() takes what an
 * application wrote, answers with a write status, lets message() pick the handler, and then pumps
 * data; control frames get a direct reply instead. A CONNECT_REQ becomes offers to listening
 * applications, and the first to accept becomes the callee. Data waits in the receiving leg's
 * queue until its window and the line rate let pump() deliver it, so the owner must call run_due()
 * by the time next_due() gives. Nothing here locks: callers must enter one at a time.
 */
#include "capi_switch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>

#include <vorn/capi_socket.h>

#include "capi_message.h"

namespace vorn_capi {

namespace ws = vorn_capi_socket;

namespace {

// CAPI info values the exchange answers with.
constexpr uint16_t info_illegal_command = 0x1102;
constexpr uint16_t info_wrong_state = 0x2001;
constexpr uint16_t info_illegal_address = 0x2002;
constexpr uint16_t info_bad_parameter = 0x2007;
constexpr uint16_t info_data_length = 0x300C;

// Reasons of DISCONNECT_IND: 0x3480 + Q.850 cause (the cause octet with its extension bit).
constexpr uint16_t cause_reason(uint8_t cause) { return uint16_t(0x3480 | (cause & 0x7F)); }
// As a DISCONNECT_IND reason this is 0x3480 + 16 = 0x3490.
constexpr uint8_t cause_normal_clearing = 16;
constexpr uint8_t cause_no_user_responding = 18;
constexpr uint8_t cause_non_selected_user = 26;

// CONNECT_RESP reject values 2..8 and the causes the caller sees for them.
uint8_t reject_cause(uint16_t reject) {
  // Indexed by reject - 2: reject 3 gives cause 17 and reject 8 gives 27. Values outside the table
  // count as normal clearing.
  static const uint8_t causes[] = {16, 17, 44, 29, 6, 88, 27};
  return reject >= 2 && reject <= 8 ? causes[reject - 2] : cause_normal_clearing;
}

// These are bit numbers, not masks: info_ind() shifts the listener's mask right by them.
constexpr unsigned info_mask_date_time = 1;
constexpr unsigned info_mask_progression = 4;

}  // namespace

// What the switch knows of one open connection. An id of 0 means it has not registered yet; such
// an application can neither send messages nor be offered calls. listens is keyed by controller
// number.
struct capi_switch::application {
  uint16_t id = 0;
  uint32_t max_blocks = 0;
  uint32_t max_block_length = 0;
  uint16_t number = 0;
  struct listening {
    uint32_t info_mask = 0;
    uint32_t cip_mask = 0;
  };
  std::map<uint8_t, listening> listens;
};

// One application's side of a call. inbound, outstanding and confirm_on_resp concern data coming
// towards this leg, while unconfirmed counts blocks it sent itself. An ncci of 0 means it has no
// logical connection.
struct capi_switch::leg {
  int app = -1;
  uint32_t plci = 0;
  uint32_t ncci = 0;
  // A piece of a data block on its way to this leg; the last piece of a block confirms it.
  struct piece {
    std::vector<uint8_t> data;
    uint16_t flags = 0;
    bool last = false;
    bool confirm_after_resp = false;
    uint16_t sender_handle = 0;
    uint16_t sender_number = 0;  // the confirmation carries the request's message number
    double sent_at = 0;
  };
  std::deque<piece> inbound;
  // Negative while no crossing time has been set for the head piece; next_due() skips such legs.
  double head_due = -1;      // delivery time of the head piece once the line carries it
  double line_free_at = 0;
  bool held_by_window = false;  // the head piece waits for the receiver to answer
  unsigned outstanding = 0;  // indications this leg has not answered
  uint16_t next_handle = 0;
  struct pending_confirmation {
    uint16_t handle;
    uint16_t number;
  };
  std::map<uint16_t, pending_confirmation> confirm_on_resp;  // keyed by our indication's handle
  unsigned unconfirmed = 0;  // blocks this leg sent that are not confirmed yet
};

// A call from CONNECT_REQ until clear_call(). It starts with offers and no callee; an acceptance
// fills callee, sets active and empties offers. Then b3_requested and b3_active follow the single
// logical connection a call can have.
struct capi_switch::call {
  uint32_t id = 0;
  uint8_t controller = 1;
  uint16_t cip = 0;
  std::vector<uint8_t> called, calling, called_sub, calling_sub, bc, llc, hlc;
  leg caller;
  leg callee;                 // app -1 until a callee accepted
  std::vector<leg> offers;    // offered legs that have not answered
  uint8_t offer_reject_cause = 0;
  bool active = false;
  bool b3_requested = false;  // CONNECT_B3_REQ sent, CONNECT_B3_RESP pending
  bool b3_active = false;
  bool b3_from_caller = true;
  bool reset_pending = false;  // RESET_B3_REQ carried, the far end's RESET_B3_RESP awaited
  bool reset_from_caller = true;
  std::vector<uint8_t> b3_ncpi;
  // Data bytes delivered in both directions together, compared with the limit from
  // clear_call_after().
  uint64_t bytes = 0;

  // Treats whatever is not the caller as the callee, so it must not be given a leg from offers.
  leg& other(const leg& l) { return &l == &caller ? callee : caller; }
};

capi_switch::capi_switch(send_fn send, queued_fn queued) : send_(std::move(send)), queued_(std::move(queued)) {}
capi_switch::~capi_switch() = default;

void capi_switch::clear_call_after(uint32_t bytes, uint8_t cause) {
  // Stays armed until some call's delivered bytes reach the limit, and then clears that one call.
  clear_armed_ = true;
  clear_after_ = bytes;
  clear_cause_ = cause;
}

void capi_switch::open_app(int app) { apps_[app] = std::make_unique<application>(); }

void capi_switch::close_app(int app, double now) {
  for (size_t i = 0; i < calls_.size();) {
    call& c = *calls_[i];
    leg* mine = nullptr;
    if (c.caller.app == app) mine = &c.caller;
    else if (c.callee.app == app) mine = &c.callee;
    if (mine) {
      // Marked as gone before clearing, so that neither b3_down() nor clear_call() sends to the
      // application that closed.
      mine->app = -1;
      clear_call(c, 0, nullptr, cause_reason(cause_normal_clearing));
      continue;  // the call is gone; the same index holds the next one
    }
    auto gone = std::remove_if(c.offers.begin(), c.offers.end(), [app](const leg& l) { return l.app == app; });
    if (gone != c.offers.end()) {
      c.offers.erase(gone, c.offers.end());
      // The last offer left with this application, so nobody can accept any more. This removes the
      // call too, hence no step of the index.
      if (c.offers.empty() && c.callee.app < 0) {
        end_offer_phase(c);
        continue;
      }
    }
    ++i;
  }
  // Handlers index apps_ by a leg's app without a test, so no leg may outlive its application's
  // entry. The loop above has removed them.
  apps_.erase(app);
  pump_all(now);
}

void capi_switch::send(int app, std::vector<uint8_t> frame) {
  // Frames for an absent leg (-1) or a closed application are dropped here.
  if (app >= 0 && apps_.count(app)) send_(app, std::move(frame));
}

// Numbers the indications sent to this application; confirmations repeat the number of their
// request instead.
uint16_t capi_switch::next_number(int app) { return apps_[app]->number++; }

void capi_switch::frame(int app, const uint8_t* data, size_t length, double now) {
  if (!apps_.count(app)) return;
  if (ws::is_control_frame(data, long(length))) {
    control_frame(app, data, length);
    return;
  }
  // The status goes out before the message is carried out, so the application learns the result of
  // its write before any confirmation. With a full queue the message is neither checked nor
  // carried out.
  int status = queue_full(app) ? -ENOMEM : check_message(app, data, length);
  send(app, write_status_frame(status));
  if (status == 0) message(app, data, length, now);
  // A response may have opened a window and a request may have queued data, so delivery is tried
  // after each message.
  pump_all(now);
}

void capi_switch::control_frame(int app, const uint8_t* data, size_t length) {
  uint16_t op = ws::get16(data + 2);
  const uint8_t* record = data + ws::control_header;
  size_t record_length = length - ws::control_header;
  std::vector<uint8_t> reply(ws::reply_header);
  ws::put16(reply.data() + 2, uint16_t(op | ws::op_reply));
  // Kept for an unknown operation, a record that is too short, or registration values out of
  // range.
  int32_t result = -EINVAL;
  application& a = *apps_[app];
  if (op == ws::op_get_version && record_length >= ws::version_record) {
    uint8_t version[ws::version_record] = {};
    ws::put32(version, 2);
    reply.insert(reply.end(), version, version + sizeof version);
    result = 0;
  } else if (op == ws::op_get_profile && record_length >= ws::profile_record) {
    uint32_t controller = ws::get32(record);
    uint8_t p[ws::profile_record] = {};
    ws::put16(p, profile_.controllers);
    // Controller 0 asks only for the number of controllers. With one controller, 0 and 1 succeed
    // and 2 gives -ENODEV, though the record is still attached.
    if (controller >= 1 && controller <= profile_.controllers) {
      ws::put16(p + 2, profile_.b_channels);
      ws::put32(p + 4, profile_.global_options);
      ws::put32(p + 8, profile_.b1_support);
      ws::put32(p + 12, profile_.b2_support);
      ws::put32(p + 16, profile_.b3_support);
    }
    result = controller <= profile_.controllers ? 0 : -ENODEV;
    reply.insert(reply.end(), p, p + sizeof p);
  } else if (op == ws::op_register && record_length >= ws::register_record) {
    uint32_t blocks = ws::get32(record + 4), block_length = ws::get32(record + 8);
    if (a.id != 0) {
      result = -EEXIST;
    } else if (blocks >= 1 && blocks <= 7 && block_length >= 1 && block_length <= 4096) {
      a.id = next_appl_id_++;
      // 0 marks an unregistered application, so the counter passes over it when it wraps.
      if (next_appl_id_ == 0) next_appl_id_ = 1;
      a.max_blocks = blocks;
      a.max_block_length = block_length;
      result = a.id;
    }
  }
  ws::put32(reply.data() + 4, uint32_t(result));
  send(app, std::move(reply));
}

// What the write of one message returns: 0, or a negative errno as the device's write would.
int capi_switch::check_message(int app, const uint8_t* data, size_t length) {
  application& a = *apps_[app];
  message_head head;
  if (a.id == 0 || !read_head(data, length, &head)) return -EINVAL;
  uint8_t sub = uint8_t(head.code >> 8);
  if (sub != sub_req && sub != sub_resp) return -EINVAL;
  if (head.code == code(cmd_data_b3, sub_req)) {
    // The fixed part is 22 bytes: the header of 12, a dword, and the data length, handle and flags
    // as words at 16, 18 and 20. With 100 bytes of data the frame must be exactly 122 long.
    if (head.total_length < 22 || head.total_length + size_t(ws::get16(data + 16)) != length) return -EINVAL;
    // Only well-formed data requests use up an armed refusal, one each.
    if (refused_writes_ > 0) {
      --refused_writes_;
      return -ENOMEM;
    }
    // More unconfirmed blocks than the application registered for: its queue is full.
    leg* l = nullptr;
    // With max_blocks 2, a third block is refused until one is confirmed. An unknown NCCI passes
    // here, and data_b3_req() answers it with a confirmation carrying the error.
    if (call_of_ncci(app, head.address, &l) && l->unconfirmed >= a.max_blocks) return -ENOMEM;
    return 0;
  }
  return head.total_length == length ? 0 : -EINVAL;
}

void capi_switch::message(int app, const uint8_t* data, size_t length, double now) {
  message_head head;
  // The result is not tested because check_message() has accepted the same bytes; without that the
  // subtraction below could wrap.
  read_head(data, length, &head);
  const uint8_t* params = data + capi_header;
  size_t params_length = head.total_length - capi_header;
  uint32_t address = head.address;
  switch (head.code) {
    case code(cmd_listen, sub_req): listen_req(app, head.number, address, params, params_length); break;
    case code(cmd_connect, sub_req): connect_req(app, head.number, address, params, params_length); break;
    case code(cmd_connect, sub_resp): connect_resp(app, address, params, params_length); break;
    case code(cmd_alert, sub_req): alert_req(app, head.number, address); break;
    case code(cmd_disconnect, sub_req): disconnect_req(app, head.number, address); break;
    case code(cmd_connect_b3, sub_req): connect_b3_req(app, head.number, address, params, params_length); break;
    case code(cmd_connect_b3, sub_resp): connect_b3_resp(app, address, params, params_length); break;
    case code(cmd_data_b3, sub_req): data_b3_req(app, head.number, address, data, length, now); break;
    case code(cmd_data_b3, sub_resp): data_b3_resp(app, address, params, params_length); break;
    case code(cmd_reset_b3, sub_req): reset_b3_req(app, head.number, address); break;
    case code(cmd_reset_b3, sub_resp): reset_b3_resp(app, address); break;
    case code(cmd_disconnect_b3, sub_req): disconnect_b3_req(app, head.number, address); break;
    // Adding 0x100 turns the request subcommand 0x80 into the confirmation's 0x81.
    default:
      // Other requests are not carried by this exchange; responses need nothing more.
      if ((head.code >> 8) == sub_req) confirm(app, uint16_t(head.code + 0x100), head.number, address, info_illegal_command);
      break;
  }
}

// For confirmations whose only parameter is the info word. DATA_B3_CONF also carries a handle and
// is built where it is needed.
void capi_switch::confirm(int app, uint16_t message_code, uint16_t number, uint32_t address, uint16_t info) {
  send(app, message_builder(message_code, apps_[app]->id, number, address).word(info).finish());
}

// Puts the controller in the low byte and a running number from 1 to 255 above it: controller 1
// and number 3 give 0x0301. Numbers still held by a caller, callee or offer are passed over; 0
// means none is free.
uint32_t capi_switch::new_plci(uint8_t controller) {
  for (int tries = 0; tries < 255; ++tries) {
    next_plci_ = uint8_t(next_plci_ % 255 + 1);
    uint32_t plci = controller | uint32_t(next_plci_) << 8;
    bool used = false;
    for (auto& c : calls_) {
      used = used || c->caller.plci == plci || c->callee.plci == plci;
      for (auto& o : c->offers) used = used || o.plci == plci;
    }
    if (!used) return plci;
  }
  return 0;
}

// Matches the application as well as the PLCI, so nobody can address another's leg. The returned
// leg may lie inside offers, and any erase there makes the pointer invalid.
capi_switch::call* capi_switch::call_of_plci(int app, uint32_t plci, leg** which) {
  for (auto& c : calls_) {
    for (leg* l : {&c->caller, &c->callee}) {
      if (l->app == app && l->plci == plci) {
        *which = l;
        return c.get();
      }
    }
    for (auto& o : c->offers) {
      if (o.app == app && o.plci == plci) {
        *which = &o;
        return c.get();
      }
    }
  }
  return nullptr;
}

capi_switch::call* capi_switch::call_of_ncci(int app, uint32_t ncci, leg** which) {
  for (auto& c : calls_) {
    for (leg* l : {&c->caller, &c->callee}) {
      // Legs without a logical connection have ncci 0; without this test a message with address 0
      // would match them.
      if (l->app == app && l->ncci != 0 && l->ncci == ncci) {
        *which = l;
        return c.get();
      }
    }
  }
  return nullptr;
}

void capi_switch::listen_req(int app, uint16_t number, uint32_t controller, const uint8_t* data, size_t length) {
  message_reader r(data, length);
  // The parameters are read in order and judged once by ok(), since a failed read makes the later
  // ones fail too. The new masks replace those set earlier for the controller.
  uint32_t info_mask = r.dword(), cip_mask = r.dword();
  r.dword();
  r.skip_structure();
  r.skip_structure();
  uint8_t ctrl = controller & 0x7F;
  uint16_t info = 0;
  if (!r.ok()) info = info_bad_parameter;
  else if (ctrl < 1 || ctrl > profile_.controllers) info = info_illegal_address;
  else apps_[app]->listens[ctrl] = {info_mask, cip_mask};
  confirm(app, code(cmd_listen, sub_conf), number, controller, info);
}

void capi_switch::connect_req(int app, uint16_t number, uint32_t controller, const uint8_t* data, size_t length) {
  message_reader r(data, length);
  auto c = std::make_unique<call>();
  c->cip = r.word();
  c->called = r.structure();
  c->calling = r.structure();
  c->called_sub = r.structure();
  c->calling_sub = r.structure();
  r.skip_structure();  // B protocol
  c->bc = r.structure();
  c->llc = r.structure();
  c->hlc = r.structure();
  uint8_t ctrl = controller & 0x7F;
  if (!r.ok()) {
    confirm(app, code(cmd_connect, sub_conf), number, controller, info_bad_parameter);
    return;
  }
  // 0 stands for a controller outside the profile as well as for no free PLCI; both are answered
  // with 0x2002.
  uint32_t plci = ctrl >= 1 && ctrl <= profile_.controllers ? new_plci(ctrl) : 0;
  if (plci == 0) {
    confirm(app, code(cmd_connect, sub_conf), number, controller, info_illegal_address);
    return;
  }
  c->id = next_call_id_++;
  c->controller = ctrl;
  c->caller.app = app;
  c->caller.plci = plci;
  // Sent before the offers and before an armed refusal, so that the caller knows its PLCI when the
  // first indication for it arrives.
  confirm(app, code(cmd_connect, sub_conf), number, plci, 0);
  call& placed = *c;
  // Stored before offers are made, because new_plci() searches calls_ to avoid the caller's PLCI.
  // The reference stays good since the vector moves only the pointer.
  calls_.push_back(std::move(c));
  if (refuse_cause_ >= 0) {
    uint8_t cause = uint8_t(refuse_cause_);
    // The refusal holds for a single call. The return after clear_call() is needed because placed
    // no longer exists.
    refuse_cause_ = -1;
    clear_call(placed, cause_reason(cause), nullptr, 0);
    return;
  }
  for (auto& [other, a] : apps_) {
    // An application that does not take its messages cannot take a call either.
    if (other == app || a->id == 0 || queue_full(other)) continue;
    bool wants = false;
    for (auto& [ctrl_listened, l] : a->listens) {
      (void)ctrl_listened;
      // CIP 4 matches mask bit 4, and bit 0 accepts every CIP value. The test against 32 keeps the
      // shift within the mask's width. Masks on all controllers are looked at, not just the
      // caller's.
      bool cip_bit = placed.cip < 32 && (l.cip_mask >> placed.cip & 1);
      wants = wants || cip_bit || (l.cip_mask & 1);
    }
    if (!wants) continue;
    leg offer;
    offer.app = other;
    // Each offer has its own PLCI, under the caller's controller number; without a free one this
    // application is passed over.
    offer.plci = new_plci(ctrl);
    if (offer.plci == 0) continue;
    placed.offers.push_back(offer);
    send(other, message_builder(code(cmd_connect, sub_ind), a->id, next_number(other), offer.plci)
                    .word(placed.cip).structure(placed.called).structure(placed.calling)
                    .structure(placed.called_sub).structure(placed.calling_sub).structure(placed.bc)
                    .structure(placed.llc).structure(placed.hlc).structure({0, 0, 0, 0}).finish());
  }
  // Nobody to ask: with no reject cause recorded the caller hears cause 18, as 0x3492.
  if (placed.offers.empty()) end_offer_phase(placed);
}

// Every offered application answered without accepting: the caller hears why.
void capi_switch::end_offer_phase(call& c) {
  uint8_t cause = c.offer_reject_cause ? c.offer_reject_cause : cause_no_user_responding;
  clear_call(c, cause_reason(cause), nullptr, 0);
}

void capi_switch::connect_resp(int app, uint32_t plci, const uint8_t* data, size_t length) {
  leg* l = nullptr;
  call* c = call_of_plci(app, plci, &l);
  // Late answers, after someone else accepted, are ignored without a reply, and so is a caller
  // answering its own call.
  if (!c || c->callee.app >= 0 || l == &c->caller) return;
  message_reader r(data, length);
  uint16_t reject = r.word();
  // Copied because the erase below destroys the leg l points to.
  leg answered = *l;
  c->offers.erase(c->offers.begin() + (l - c->offers.data()));
  if (reject != 0) {
    // Reject 1 means the call is ignored, so this application hears nothing more and leaves no
    // cause. For higher values the first cause is kept: 17 followed by 16 still gives the caller
    // 0x3491.
    if (reject != 1) {
      if (!c->offer_reject_cause) c->offer_reject_cause = reject_cause(reject);
      send(app, message_builder(code(cmd_disconnect, sub_ind), apps_[app]->id, next_number(app), plci).word(0).finish());
    }
    if (c->offers.empty()) end_offer_phase(*c);
    return;
  }
  c->callee = answered;
  c->active = true;
  // The applications that lost the race are told so with cause 26, as 0x349A, before their offers
  // are discarded.
  for (auto& o : c->offers) {
    send(o.app, message_builder(code(cmd_disconnect, sub_ind), apps_[o.app]->id, next_number(o.app), o.plci)
                    .word(cause_reason(cause_non_selected_user)).finish());
  }
  c->offers.clear();
  // Both ends are indicated alike; from here the B3 connection may be requested from either side.
  for (leg* side : {&c->caller, &c->callee}) {
    send(side->app, message_builder(code(cmd_connect_active, sub_ind), apps_[side->app]->id, next_number(side->app), side->plci)
                        .empty_structure().empty_structure().empty_structure().finish());
  }
  // The caller is given the local date and time, if it listens for it. tm_year counts from 1900
  // and tm_mon from 0, so year 125 and month 0 become 25 and 1.
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  info_ind(*c, c->caller, 0x0029,
           {uint8_t(t.tm_year % 100), uint8_t(t.tm_mon + 1), uint8_t(t.tm_mday), uint8_t(t.tm_hour), uint8_t(t.tm_min)},
           info_mask_date_time);
}

// Sends the element only if the leg's application listens on the call's controller with this bit
// set in its info mask; otherwise nothing happens.
void capi_switch::info_ind(call& c, leg& l, uint16_t info_number, const std::vector<uint8_t>& element, unsigned mask_bit) {
  auto& listens = apps_[l.app]->listens;
  auto it = listens.find(c.controller);
  if (it == listens.end() || !(it->second.info_mask >> mask_bit & 1)) return;
  send(l.app, message_builder(code(cmd_info, sub_ind), apps_[l.app]->id, next_number(l.app), l.plci)
                  .word(info_number).structure(element).finish());
}

// The call a request addresses by PLCI or NCCI; a request for none is confirmed with 0x2002.
capi_switch::call* capi_switch::addressed_call(int app, uint8_t command, uint16_t number, uint32_t address, bool by_ncci,
                                               leg** which) {
  call* c = by_ncci ? call_of_ncci(app, address, which) : call_of_plci(app, address, which);
  // The error has been answered when null comes back, so callers simply return.
  if (!c) confirm(app, code(command, sub_conf), number, address, info_illegal_address);
  return c;
}

void capi_switch::alert_req(int app, uint16_t number, uint32_t plci) {
  leg* l = nullptr;
  call* c = addressed_call(app, cmd_alert, number, plci, false, &l);
  if (!c) return;
  confirm(app, code(cmd_alert, sub_conf), number, plci, 0);
  // Only an offered application's alert is passed on, and only until the call is accepted. Two
  // alerting applications give the caller two indications.
  if (!c->active && l != &c->caller) info_ind(*c, c->caller, 0x8001, {}, info_mask_progression);
}

void capi_switch::disconnect_req(int app, uint16_t number, uint32_t plci) {
  leg* l = nullptr;
  call* c = addressed_call(app, cmd_disconnect, number, plci, false, &l);
  if (!c) return;
  confirm(app, code(cmd_disconnect, sub_conf), number, plci, 0);
  if (l != &c->caller && l != &c->callee) {
    // An offered application refuses the call by clearing it.
    leg refused = *l;
    c->offers.erase(c->offers.begin() + (l - c->offers.data()));
    // A cause from an earlier rejection is kept; this one serves only when none was recorded.
    if (!c->offer_reject_cause) c->offer_reject_cause = cause_normal_clearing;
    send(app, message_builder(code(cmd_disconnect, sub_ind), apps_[app]->id, next_number(app), refused.plci).word(0).finish());
    if (c->offers.empty() && c->callee.app < 0) end_offer_phase(*c);
    return;
  }
  // The one who asked hears reason 0, the other side 0x3490.
  clear_call(*c, 0, l, cause_reason(cause_normal_clearing));
}

void capi_switch::connect_b3_req(int app, uint16_t number, uint32_t plci, const uint8_t* data, size_t length) {
  leg* l = nullptr;
  call* c = call_of_plci(app, plci, &l);
  message_reader r(data, length);
  std::vector<uint8_t> ncpi = r.structure();
  // An application that was merely offered the call has a PLCI but no place in the connection yet,
  // so it is refused like an unknown address.
  if (!c || (l != &c->caller && l != &c->callee)) {
    confirm(app, code(cmd_connect_b3, sub_conf), number, plci, info_illegal_address);
    return;
  }
  if (!c->active || c->b3_requested || c->b3_active || !r.ok()) {
    confirm(app, code(cmd_connect_b3, sub_conf), number, plci, r.ok() ? info_wrong_state : info_bad_parameter);
    return;
  }
  // One logical connection per call, so the number above the PLCI is fixed at 1: PLCI 0x0301 gives
  // NCCI 0x00010301. Both legs get theirs now because the far end needs it to answer.
  c->caller.ncci = c->caller.plci | 1u << 16;
  c->callee.ncci = c->callee.plci | 1u << 16;
  c->b3_requested = true;
  c->b3_from_caller = l == &c->caller;
  confirm(app, code(cmd_connect_b3, sub_conf), number, l->ncci, 0);
  leg& peer = c->other(*l);
  send(peer.app, message_builder(code(cmd_connect_b3, sub_ind), apps_[peer.app]->id, next_number(peer.app), peer.ncci)
                     .structure(ncpi).finish());
}

void capi_switch::connect_b3_resp(int app, uint32_t ncci, const uint8_t* data, size_t length) {
  leg* l = nullptr;
  call* c = call_of_ncci(app, ncci, &l);
  if (!c || !c->b3_requested) return;
  leg& initiator = c->b3_from_caller ? c->caller : c->callee;
  // Only the far end can answer; a response from the side that asked changes nothing.
  if (l == &initiator) return;
  message_reader r(data, length);
  uint16_t reject = r.word();
  std::vector<uint8_t> ncpi = r.structure();
  c->b3_requested = false;
  if (reject != 0) {
    send(initiator.app, message_builder(code(cmd_disconnect_b3, sub_ind), apps_[initiator.app]->id,
                                        next_number(initiator.app), initiator.ncci).word(0).empty_structure().finish());
    // Taken back on both legs, and with b3_requested cleared a new CONNECT_B3_REQ can be made on
    // the same call.
    c->caller.ncci = c->callee.ncci = 0;
    return;
  }
  c->b3_active = true;
  for (leg* side : {&c->caller, &c->callee}) {
    // The answering side's NCPI is handed to the initiator; the answering side itself gets an
    // empty one.
    send(side->app, message_builder(code(cmd_connect_b3_active, sub_ind), apps_[side->app]->id, next_number(side->app), side->ncci)
                        .structure(side == &initiator ? ncpi : std::vector<uint8_t>{}).finish());
  }
}

void capi_switch::data_b3_req(int app, uint16_t number, uint32_t ncci, const uint8_t* data, size_t length, double now) {
  leg* from = nullptr;
  call* c = call_of_ncci(app, ncci, &from);
  uint16_t data_length = ws::get16(data + 16), handle = ws::get16(data + 18), flags = ws::get16(data + 20);
  if (!c || !c->b3_active) {
    send(app, message_builder(code(cmd_data_b3, sub_conf), apps_[app]->id, number, ncci).word(handle).word(info_illegal_address).finish());
    return;
  }
  // This is the sender's own registered limit, and a longer block is refused whole. The receiver's
  // limit is met by cutting the block up below.
  if (data_length > apps_[app]->max_block_length) {
    send(app, message_builder(code(cmd_data_b3, sub_conf), apps_[app]->id, number, ncci).word(handle).word(info_data_length).finish());
    return;
  }
  leg& to = c->other(*from);
  // The data lies at the end of the frame, behind the message.
  const uint8_t* block = data + (length - data_length);
  uint32_t piece_length = std::max<uint32_t>(1, apps_[to.app]->max_block_length);
  uint32_t at = 0;
  // A 3000-byte block for a receiver registered with 2048 becomes pieces of 2048 and 952. The
  // first gets flag 2 for more data, the last the sender's flags. Testing at the end lets an empty
  // block still produce one piece, without which it would never be confirmed.
  do {
    uint32_t n = std::min<uint32_t>(piece_length, data_length - at);
    leg::piece p;
    p.data.assign(block + at, block + at + n);
    at += n;
    p.last = at >= data_length;
    p.flags = p.last ? flags : uint16_t(flags | 2);
    // Flag 4 asks for confirmation of delivery: the sender then hears back when the receiver
    // answers the last piece, not when it is sent.
    p.confirm_after_resp = flags & 4;
    p.sender_handle = handle;
    p.sender_number = number;
    p.sent_at = now;
    to.inbound.push_back(std::move(p));
  } while (at < data_length);
  // Counts blocks, not pieces, as there is one confirmation per block.
  ++from->unconfirmed;
}

void capi_switch::data_b3_resp(int app, uint32_t ncci, const uint8_t* data, size_t length) {
  leg* l = nullptr;
  call* c = call_of_ncci(app, ncci, &l);
  if (!c) return;
  message_reader r(data, length);
  uint16_t handle = r.word();
  // Opens the receiver's window by one; the pump at the end of frame() then uses the room.
  if (l->outstanding > 0) --l->outstanding;
  auto it = l->confirm_on_resp.find(handle);
  // No entry means there is nothing to confirm on this answer: the piece was not a block's last,
  // or its block did not ask for confirmation of delivery.
  if (it == l->confirm_on_resp.end()) return;
  leg& sender = c->other(*l);
  if (sender.unconfirmed > 0) --sender.unconfirmed;
  send(sender.app, message_builder(code(cmd_data_b3, sub_conf), apps_[sender.app]->id, it->second.number, sender.ncci)
                       .word(it->second.handle).word(0).finish());
  // Erased only after the message is built, which still reads the entry.
  l->confirm_on_resp.erase(it);
}

void capi_switch::reset_b3_req(int app, uint16_t number, uint32_t ncci) {
  leg* l = nullptr;
  call* c = call_of_ncci(app, ncci, &l);
  if (!c || !c->b3_active) {
    confirm(app, code(cmd_reset_b3, sub_conf), number, ncci, info_illegal_address);
    return;
  }
  // This says only that the request was accepted. The reset itself is complete for the requester
  // when reset_b3_resp() sends it RESET_B3_IND.
  confirm(app, code(cmd_reset_b3, sub_conf), number, ncci, 0);
  c->reset_pending = true;
  c->reset_from_caller = l == &c->caller;
  leg& peer = c->other(*l);
  send(peer.app, message_builder(code(cmd_reset_b3, sub_ind), apps_[peer.app]->id, next_number(peer.app), peer.ncci)
                     .empty_structure().finish());
}

// The far end's answer is the reset's confirmation: only now does the requester hear it.
void capi_switch::reset_b3_resp(int app, uint32_t ncci) {
  leg* l = nullptr;
  call* c = call_of_ncci(app, ncci, &l);
  if (!c || !c->reset_pending) return;
  leg& requester = c->reset_from_caller ? c->caller : c->callee;
  if (l == &requester) return;
  c->reset_pending = false;
  send(requester.app, message_builder(code(cmd_reset_b3, sub_ind), apps_[requester.app]->id, next_number(requester.app),
                                      requester.ncci).empty_structure().finish());
}

void capi_switch::disconnect_b3_req(int app, uint16_t number, uint32_t ncci) {
  leg* l = nullptr;
  // b3_active is not required: the NCCI exists from CONNECT_B3_REQ on, so a connection still
  // waiting for its answer can be taken down as well.
  call* c = addressed_call(app, cmd_disconnect_b3, number, ncci, true, &l);
  if (!c) return;
  confirm(app, code(cmd_disconnect_b3, sub_conf), number, ncci, 0);
  b3_down(*c, 0);
}

// Takes the logical connection down on both legs; blocks still on their way are dropped.
void capi_switch::b3_down(call& c, uint16_t reason) {
  for (leg* side : {&c.caller, &c.callee}) {
    // A leg without an NCCI has no connection to lose, and one with app -1 has nobody to tell.
    // This makes the function harmless on a call that never got that far.
    if (side->ncci != 0 && side->app >= 0) {
      send(side->app, message_builder(code(cmd_disconnect_b3, sub_ind), apps_[side->app]->id, next_number(side->app), side->ncci)
                          .word(reason).empty_structure().finish());
    }
    side->ncci = 0;
    side->inbound.clear();
    side->head_due = -1;
    // The counters go with the queues: confirmations for dropped blocks will not come, and old
    // counts would narrow the window of a later connection.
    side->outstanding = side->unconfirmed = 0;
    side->confirm_on_resp.clear();
  }
  c.b3_active = c.b3_requested = c.reset_pending = false;
}

// Clears a call on every leg: `first` (or the caller when none is named) hears reason_for_first.
void capi_switch::clear_call(call& c, uint16_t reason_for_first, const leg* first, uint16_t reason_for_others) {
  if (!first) first = &c.caller;
  // The logical connection goes first, so each side hears DISCONNECT_B3_IND before DISCONNECT_IND.
  b3_down(c, 0);
  std::vector<leg*> legs = {&c.caller, &c.callee};
  for (auto& o : c.offers) legs.push_back(&o);
  for (leg* l : legs) {
    if (l->app < 0 || l->plci == 0) continue;
    uint16_t reason = l == first ? reason_for_first : reason_for_others;
    send(l->app, message_builder(code(cmd_disconnect, sub_ind), apps_[l->app]->id, next_number(l->app), l->plci).word(reason).finish());
  }
  // Destroys the call, so callers must not use it or its legs after clear_call() returns.
  remove_call(c);
}

void capi_switch::remove_call(call& c) {
  calls_.erase(std::remove_if(calls_.begin(), calls_.end(), [&c](const std::unique_ptr<call>& p) { return p.get() == &c; }),
               calls_.end());
}

// Delivers queued pieces to one leg while its window is open and, with a line rate set, as their
// crossing times come. It may clear and so destroy the call, after which c and to are invalid.
void capi_switch::pump(call& c, leg& to, double now) {
  leg& from = c.other(to);
  uint32_t window = std::max<uint32_t>(1, apps_[to.app]->max_blocks);
  while (!to.inbound.empty() && to.outstanding < window) {
    leg::piece& p = to.inbound.front();
    if (line_rate_ > 0) {
      if (to.head_due < 0) {
        // The piece crosses the line from when it was sent or the line fell free, whichever is
        // later, so that a timer that fires late does not slow the line down; a piece the
        // receiver's window held back starts when the window opened.
        double start = std::max(p.sent_at, to.line_free_at);
        if (to.held_by_window) start = std::max(start, now);
        to.held_by_window = false;
        // 1000 bytes at 8000 bytes/s starting at 10.0 are due at 10.125.
        to.head_due = start + double(p.data.size()) / line_rate_;
      }
      // head_due stays set, so next_due() reports when to come back.
      if (now < to.head_due) return;
      // The due time, not the current one: if the timer fires at 10.127 for 10.125, a next equal
      // piece already waiting is still due at 10.250.
      to.line_free_at = to.head_due;
      to.head_due = -1;
    }
    uint16_t handle = to.next_handle++;
    // The dword is the data's address field, left at 0 because the data follows in the same frame.
    send(to.app, message_builder(code(cmd_data_b3, sub_ind), apps_[to.app]->id, next_number(to.app), to.ncci)
                     .dword(0).word(uint16_t(p.data.size())).word(handle).word(p.flags).finish(p.data));
    ++to.outstanding;
    c.bytes += p.data.size();
    if (p.last) {
      if (p.confirm_after_resp) {
        to.confirm_on_resp[handle] = {p.sender_handle, p.sender_number};
      } else {
        // Without flag 4 the block counts as done as soon as its last piece has been handed over.
        if (from.unconfirmed > 0) --from.unconfirmed;
        send(from.app, message_builder(code(cmd_data_b3, sub_conf), apps_[from.app]->id, p.sender_number, from.ncci)
                           .word(p.sender_handle).word(0).finish());
      }
    }
    // p refers to this entry, so it is removed only after its last use, yet before the clearing
    // below destroys the queue.
    to.inbound.pop_front();
    if (clear_armed_ && c.bytes >= clear_after_) {
      clear_armed_ = false;
      clear_call(c, cause_reason(clear_cause_), nullptr, cause_reason(clear_cause_));
      return;
    }
  }
  // Reached with pieces left only when the window is full. The mark keeps the waiting time from
  // being counted as time on the line.
  if (!to.inbound.empty() && to.head_due < 0) to.held_by_window = true;
}

void capi_switch::pump_all(double now) {
  // A pump may clear its call, so walk by id.
  std::vector<uint32_t> ids;
  for (auto& c : calls_) ids.push_back(c->id);
  for (uint32_t id : ids) {
    for (int side = 0; side < 2; ++side) {
      // Looked up afresh for each side, since pumping the first may have cleared the call and
      // changed calls_.
      auto it = std::find_if(calls_.begin(), calls_.end(), [id](const std::unique_ptr<call>& p) { return p->id == id; });
      if (it == calls_.end() || !(*it)->b3_active) break;
      call& c = **it;
      pump(c, side == 0 ? c.caller : c.callee, now);
    }
  }
}

void capi_switch::run_due(double now) { pump_all(now); }

// The earliest time a piece finishes crossing the line, or infinity when none is under way. Pieces
// held by a window are not included: an answer from the receiver sets them going, not a timer.
double capi_switch::next_due() const {
  double due = std::numeric_limits<double>::infinity();
  for (auto& c : calls_) {
    for (const leg* l : {&c->caller, &c->callee}) {
      if (l->head_due >= 0) due = std::min(due, l->head_due);
    }
  }
  return due;
}

std::string capi_switch::status() const {
  int registered = 0, listening = 0, active = 0;
  for (auto& [app, a] : apps_) {
    (void)app;
    registered += a->id != 0;
    bool any = false;
    for (auto& [ctrl, l] : a->listens) {
      (void)ctrl;
      // An application counts as listening once it has a non-zero CIP mask on some controller; an
      // info mask alone is not enough.
      any = any || l.cip_mask != 0;
    }
    listening += any;
  }
  for (auto& c : calls_) active += c->active;
  char text[160];
  std::snprintf(text, sizeof text, "apps=%zu registered=%d listening=%d calls=%zu active=%d", apps_.size(), registered,
                listening, calls_.size(), active);
  return text;
}

}  // namespace vorn_capi
