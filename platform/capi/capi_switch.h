// The switching core of the CAPI 2.0 exchange, free of sockets and clocks: frames come in from
// applications with the current time, frames go out through a callback. Pacing and faults live
// here, so tests can drive it in virtual time.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vorn/capi_exchange.h>

namespace vorn_capi {

class capi_switch {
 public:
  using send_fn = std::function<void(int app, std::vector<uint8_t> frame)>;
  // Frames sent to an application that it has not taken yet.
  using queued_fn = std::function<size_t(int app)>;
  // An application's queue holds this many frames; while it is full, the application's own
  // messages are refused with ENOMEM (CAPI's "send queue full") and no call is offered to it.
  static constexpr size_t queue_limit = 128;
  explicit capi_switch(send_fn send, queued_fn queued = nullptr);
  ~capi_switch();

  void set_profile(const capi_profile& profile) { profile_ = profile; }
  const capi_profile& profile() const { return profile_; }
  void set_line_rate(uint32_t bytes_per_second) { line_rate_ = bytes_per_second; }
  void refuse_next_call(uint8_t cause) { refuse_cause_ = cause; }
  void clear_call_after(uint32_t bytes, uint8_t cause);
  void refuse_data_writes(uint32_t count) { refused_writes_ = count; }

  void open_app(int app);
  void close_app(int app, double now);
  // One frame an application wrote: a control frame or a CAPI message (answered by a write status).
  void frame(int app, const uint8_t* data, size_t length, double now);
  // Delivers the data blocks whose time has come; next_due tells when to call it again.
  void run_due(double now);
  double next_due() const;
  std::string status() const;

  struct application;
  struct leg;
  struct call;

 private:
  void control_frame(int app, const uint8_t* data, size_t length);
  int check_message(int app, const uint8_t* data, size_t length);
  void message(int app, const uint8_t* data, size_t length, double now);
  void send(int app, std::vector<uint8_t> frame);
  uint16_t next_number(int app);

  void listen_req(int app, uint16_t number, uint32_t controller, const uint8_t* data, size_t length);
  void connect_req(int app, uint16_t number, uint32_t controller, const uint8_t* data, size_t length);
  void connect_resp(int app, uint32_t plci, const uint8_t* data, size_t length);
  void alert_req(int app, uint16_t number, uint32_t plci);
  void disconnect_req(int app, uint16_t number, uint32_t plci);
  void connect_b3_req(int app, uint16_t number, uint32_t plci, const uint8_t* data, size_t length);
  void connect_b3_resp(int app, uint32_t ncci, const uint8_t* data, size_t length);
  void data_b3_req(int app, uint16_t number, uint32_t ncci, const uint8_t* data, size_t length, double now);
  void data_b3_resp(int app, uint32_t ncci, const uint8_t* data, size_t length);
  void reset_b3_req(int app, uint16_t number, uint32_t ncci);
  void reset_b3_resp(int app, uint32_t ncci);
  void disconnect_b3_req(int app, uint16_t number, uint32_t ncci);
  void confirm(int app, uint16_t message_code, uint16_t number, uint32_t address, uint16_t info);

  call* call_of_plci(int app, uint32_t plci, leg** which);
  call* call_of_ncci(int app, uint32_t ncci, leg** which);
  call* addressed_call(int app, uint8_t command, uint16_t number, uint32_t address, bool by_ncci, leg** which);
  uint32_t new_plci(uint8_t controller);
  void end_offer_phase(call& c);
  void b3_down(call& c, uint16_t reason);
  void clear_call(call& c, uint16_t reason_for_first, const leg* first, uint16_t reason_for_others);
  void remove_call(call& c);
  void info_ind(call& c, leg& l, uint16_t info_number, const std::vector<uint8_t>& element, unsigned mask_bit);
  void pump(call& c, leg& to, double now);
  void pump_all(double now);

  bool queue_full(int app) const { return queued_ && queued_(app) >= queue_limit; }

  send_fn send_;
  queued_fn queued_;
  capi_profile profile_;
  uint32_t line_rate_ = 0;
  int refuse_cause_ = -1;
  bool clear_armed_ = false;
  uint32_t clear_after_ = 0;
  uint8_t clear_cause_ = 0;
  uint32_t refused_writes_ = 0;
  uint16_t next_appl_id_ = 1;
  uint32_t next_call_id_ = 1;
  uint8_t next_plci_ = 0;
  std::map<int, std::unique_ptr<application>> apps_;
  std::vector<std::unique_ptr<call>> calls_;
};

}  // namespace vorn_capi
