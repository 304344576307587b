/*
 * Builds request frames, reads fields out of received ones and acts as a blocking client on the
 * device socket. Replies and messages share one stream, so control() and put() read on until their
 * own answer arrives and keep the messages that came before it in early_. get() hands those out
 * first, which preserves the order of arrival. An application should call register_app() before it
 * sends messages with put().
 */
#include "capi_test_app.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <vorn/capi_socket.h>

namespace capi_test {

namespace ws = vorn_capi_socket;

frame control_request(uint16_t op, const frame& record) {
  // The header starts zeroed, and its first word must stay zero to mark a control frame.
  frame f(ws::control_header);
  ws::put16(f.data() + 2, op);
  f.insert(f.end(), record.begin(), record.end());
  return f;
}

frame register_record(uint32_t blocks, uint32_t block_length) {
  frame r(ws::register_record);
  ws::put32(r.data(), 1);
  ws::put32(r.data() + 4, blocks);
  ws::put32(r.data() + 8, block_length);
  return r;
}

// Too short a frame gives 0, which is no message code. CONNECT_REQ, 0x8002, is stored as the bytes
// 0x02 and 0x80.
uint16_t code_of(const frame& f) { return f.size() >= 6 ? uint16_t(f[4] | f[5] << 8) : 0; }
uint32_t address_of(const frame& f) { return f.size() >= 12 ? ws::get32(f.data() + 8) : 0; }
uint16_t word_at(const frame& f, size_t offset) { return offset + 2 <= f.size() ? ws::get16(f.data() + offset) : 0xFFFF; }
int32_t reply_result(const frame& f) { return f.size() >= 8 ? int32_t(ws::get32(f.data() + 4)) : -9999; }
bool is_write_status(const frame& f) {
  return ws::is_control_frame(f.data(), long(f.size())) && ws::get16(f.data() + 2) == (ws::op_write_status | ws::op_reply);
}

// n counts from 0. Structures vary in length, so those before it must be read first; offset must
// lie within the frame.
frame structure_at(const frame& f, size_t offset, int n) {
  vorn_capi::message_reader r(f.data() + offset, f.size() - offset);
  frame s;
  for (int i = 0; i <= n; ++i) s = r.structure();
  return s;
}

test_app::test_app(const std::string& device_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, device_path.c_str(), sizeof addr.sun_path - 1);
  fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

test_app::~test_app() {
  if (fd_ >= 0) close(fd_);
}

// An empty frame stands for a timeout, an error and a closed socket alike.
frame test_app::receive(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (fd_ < 0 || poll(&p, 1, timeout_ms) <= 0) return {};
  frame f(ws::max_frame);
  ssize_t n = recv(fd_, f.data(), f.size(), 0);
  f.resize(n > 0 ? size_t(n) : 0);
  return f;
}

int32_t test_app::control(uint16_t op, const frame& record, frame* reply_record) {
  frame request = control_request(op, record);
  if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return -9999;
  for (;;) {
    frame f = receive(3000);
    if (f.empty()) return -9999;
    if (!ws::is_control_frame(f.data(), long(f.size()))) {
      early_.push_back(f);
      continue;
    }
    // The first control frame is taken as the reply, so no write status may be outstanding.
    if (reply_record) reply_record->assign(f.begin() + ws::reply_header, f.end());
    return reply_result(f);
  }
}

uint16_t test_app::register_app(uint32_t blocks, uint32_t block_length) {
  int32_t id = control(ws::op_register, register_record(blocks, block_length));
  id_ = id > 0 ? uint16_t(id) : 0;
  return id_;
}

int32_t test_app::put(const frame& message) {
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
  // test program.
  if (send(fd_, message.data(), message.size(), MSG_NOSIGNAL) < 0) return -9999;
  for (;;) {
    frame f = receive(3000);
    if (f.empty()) return -9999;
    if (is_write_status(f)) return reply_result(f);
    early_.push_back(f);
  }
}

frame test_app::get(int timeout_ms) {
  if (!early_.empty()) {
    frame f = early_.front();
    early_.pop_front();
    return f;
  }
  return receive(timeout_ms);
}

}  // namespace capi_test
