/*
 * Carries CAPI 2.0 messages between the program and the device over one shared descriptor,
 * capi_fd, and traces them as Verbosity asks. An outgoing message is joined with its data into one
 * frame; an incoming frame is split into a static message buffer and a static data buffer, so what
 * a get delivers lasts only until the next one. Data passes through globals: put_data must be set
 * before a DATA_B3_REQ with data is put, and get_msg and get_data are read after a get.
 * Registration, version and profile calls open the device on demand, while putting and getting
 * messages use capi_fd as it stands.
 */
#include "capi20.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vorn/capi_socket.h>

#include "capi_device.h"

int capi_fd = -1;
// 0 prints no trace, 1 names the messages except data traffic, and 2 or more adds the hex bytes of
// messages and data.
int Verbosity = 0;
uint16_t appl_id = 0;
uint16_t Number = 0;
uint8_t* get_msg = nullptr;
uint8_t* get_data = nullptr;
const uint8_t* put_data = nullptr;

namespace {

uint8_t msg_buffer[CAPI_MSG_BUFFER];
uint8_t data_buffer[CAPI_DATA_BUFFER];

// The low byte is the command, so this matches all four DATA_B3 codes: 0x8086, 0x8186, 0x8286 and
// 0x8386.
bool is_data_traffic(uint16_t code) { return (code & 0xFF) == 0x86; }

void trace(const char* direction, const uint8_t* msg, int data_length, const uint8_t* data, const char* data_word) {
  uint16_t code = capi_code(msg);
  if (Verbosity == 0 || (Verbosity == 1 && is_data_traffic(code))) return;
  std::fprintf(stderr, "%s%s (%d) ", direction, value_to_text(capi_msg_tab, code), data_length);
  if (Verbosity >= 2) {
    for (int i = 0; i < capi_word(msg) && i < CAPI_MSG_BUFFER; ++i) std::fprintf(stderr, "%02x ", msg[i]);
    std::fprintf(stderr, "\n");
    if (data_length > 0) {
      std::fprintf(stderr, "%s", data_word);
      for (int i = 0; i < data_length; ++i) std::fprintf(stderr, "%02x ", data[i]);
    } else {
      // The hex dump has already ended its line, so the newline below would only add a blank one.
      return;
    }
  }
  std::fprintf(stderr, "\n");
}

void trace_operation(const char* name) {
  if (Verbosity > 0) std::fprintf(stderr, "%s\n", name);
}

}  // namespace

int capi_open() {
  if (capi_fd != -1) return 0;
  capi_fd = capi_device_open(capi_device_path());
  if (capi_fd < 0) {
    capi_fd = -1;
    std::perror("open of CAPI device");
    return 1;
  }
  return 0;
}

// Answers by opening the device, which then stays open: 0 means it is there, 1 that it is not.
int _CAPI_INSTALLED() { return capi_open(); }

// Returns 1 for success and 0 for failure, the other way round from the calls that put and get
// messages; *appl is written only on success.
int VORN_CAPI_REGISTER(uint16_t, uint16_t max_connections, uint16_t max_blocks, uint16_t max_block_length,
                       uint16_t* appl) {
  trace_operation("CAPI_REGISTER");
  if (capi_open()) return 0;
  uint8_t record[vorn_capi_socket::register_record];
  vorn_capi_socket::put32(record, max_connections);
  vorn_capi_socket::put32(record + 4, max_blocks);
  vorn_capi_socket::put32(record + 8, max_block_length);
  // The application number comes back as the result of the ioctl, not through the record.
  int id = capi_device_ioctl(capi_fd, vorn_capi_socket::ioctl_register, record);
  if (id == -1) {
    std::perror("ioctl for CAPI_REGISTER");
    return 0;
  }
  *appl = uint16_t(id);
  return 1;
}

// Closing the descriptor is the whole release, and -1 lets a later call open the device afresh.
// The result is 0 even when nothing was open.
int VORN_CAPI_RELEASE(uint16_t) {
  trace_operation("CAPI_RELEASE");
  if (capi_fd != -1) capi_device_close(capi_fd);
  capi_fd = -1;
  return 0;
}

uint16_t VORN_CAPI_GET_VERSION() {
  trace_operation("CAPI_GET_VERSION");
  if (capi_open()) return 0;
  uint8_t record[vorn_capi_socket::version_record] = {};
  if (capi_device_ioctl(capi_fd, vorn_capi_socket::ioctl_get_version, record) == -1) {
    std::perror("ioctl for CAPI_GET_VERSION");
    return 0;
  }
  // The first number goes into the high byte and the second into the low byte: 2 and 7 give 2 *
  // 256 + 7 = 519, or 0x0207.
  return uint16_t(vorn_capi_socket::get32(record) * 256 + vorn_capi_socket::get32(record + 4) % 256);
}

// The caller's buffer serves as the ioctl record itself, so it has to span profile_record bytes.
int VORN_CAPI_GET_PROFILE(uint8_t* profile) {
  trace_operation("CAPI_GET_PROFILE");
  if (capi_open()) return 1;
  if (capi_device_ioctl(capi_fd, vorn_capi_socket::ioctl_get_profile, profile) == -1) {
    std::perror("ioctl for CAPI_GET_PROFILE");
    return 1;
  }
  return 0;
}

int putmsg(int fd, capi_part* message, capi_part* data) {
  size_t size = size_t(message->len) + size_t(data->len);
  uint8_t* frame = static_cast<uint8_t*>(std::malloc(size));
  if (!frame) {
    std::printf("A: NO MEMORY FOR TX BUFFER(%d)  %s at %d !!!!!\n", int(size), "plimoux", __LINE__);
    std::exit(1);
  }
  std::memcpy(frame, message->buf, size_t(message->len));
  if (data->len > 0) std::memcpy(frame + message->len, data->buf, size_t(data->len));
  int result = 0;
  // ENOMEM stands for a full queue: the same frame is tried again each second without limit, so
  // this can block as long as the queue stays full. Other errors end the loop with -19.
  while (capi_device_write(fd, frame, size) < 0) {
    if (errno == ENOMEM) {
      std::printf("I: put_msg, Queue is full, try again\n");
      std::fflush(stdout);
      sleep(1);
      continue;
    }
    std::printf("write failed (%d)\n", errno);
    result = -19;
    break;
  }
  std::free(frame);
  return result;
}

int VORN_CAPI_PUT_MESSAGE(uint16_t, uint8_t* msg) {
  capi_part message{CAPI_MSG_BUFFER, capi_word(msg), msg};
  capi_part data{0, 0, nullptr};
  // The word at offset 16 is the data length; when it is 0 the message goes out alone and put_data
  // is not used.
  if (capi_code(msg) == DATA_B3_REQ && capi_word(msg + 16) != 0) {
    data.len = capi_word(msg + 16);
    data.buf = const_cast<uint8_t*>(put_data);
  }
  trace("CAPI_PUT_MESSAGE: ", msg, data.len, data.buf, "CAPI TX DATA: ");
  if (putmsg(capi_fd, &message, &data) != 0) {
    std::perror("putmsg for CAPI_PUT_MESSAGE");
    return 1;
  }
  return 0;
}

int getmsg(int fd, capi_part* message, capi_part* data) {
  uint8_t* frame = static_cast<uint8_t*>(std::malloc(CAPI_READ_BUFFER));
  if (!frame) return 1;
  ssize_t n = capi_device_read(fd, frame, CAPI_READ_BUFFER);
  // A CAPI message starts with a 12-byte header. A short read sets no errno, so EPROTO is stored
  // for the caller's perror.
  if (n < 12) {
    if (n >= 0) errno = EPROTO;
    std::free(frame);
    return 1;
  }
  // A length field beyond what was read, or beyond the buffers, is cut to what is really there.
  int total = std::min<int>(capi_word(frame), int(n));
  message->len = std::min(total, message->maxlen);
  std::memcpy(message->buf, frame, size_t(message->len));
  // The length field is rewritten to what was kept: a message claiming 300 bytes in a frame of 250
  // is cut to 250, then to the 212 of the buffer.
  message->buf[0] = uint8_t(message->len);
  message->buf[1] = uint8_t(message->len >> 8);
  data->len = 0;
  if (capi_code(frame) == DATA_B3_IND && total >= 22) {
    // The data starts where the message ends. With a message of 22 bytes, a frame of 150 and a
    // length field of 200, min(200, 128, 2048) keeps 128 bytes.
    data->len = std::min({int(capi_word(frame + 16)), int(n) - total, data->maxlen});
    std::memcpy(data->buf, frame + total, size_t(data->len));
  }
  std::free(frame);
  return 0;
}

int VORN_CAPI_GET_MESSAGE(uint16_t, uint8_t** msg) {
  capi_part message{CAPI_MSG_BUFFER, 0, msg_buffer};
  capi_part data{CAPI_DATA_BUFFER, 0, data_buffer};
  if (getmsg(capi_fd, &message, &data) != 0) {
    if (Verbosity > 0) std::fprintf(stderr, "CAPI_GET_MESSAGE: ERROR\n");
    std::perror("getmsg for CAPI_GET_MESSAGE");
    return 1;
  }
  trace("CAPI_GET_MESSAGE: ", msg_buffer, data.len, data_buffer, "CAPI RX DATA: ");
  // Cleared first, so that data of an earlier message is not taken for this one's.
  get_data = nullptr;
  if (capi_code(msg_buffer) == DATA_B3_IND && message.len >= 22) {
    // The data stays in the process's data buffer; the message names only its length.
    std::memset(msg_buffer + 12, 0, 4);
    msg_buffer[16] = uint8_t(data.len);
    msg_buffer[17] = uint8_t(data.len >> 8);
    if (data.len > 0) get_data = data_buffer;
  }
  get_msg = msg_buffer;
  *msg = msg_buffer;
  return 0;
}
