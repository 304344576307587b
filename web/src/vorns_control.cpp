// The card control channel: opening it, its transport, the card type and the card properties.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "device_entry.h"
#include "http_reply.h"
#include "vorn_ioctl.h"
#include "vorn_log.h"
#include "vorn_settings.h"
#include "vorns_channel.h"

// Tells vorns_send and vorns_receive which transport to use. Each vorns_open_driver sets it for
// the whole process, so it describes only the latest attempt to open the channel.
int vorn_vorns_uses_ioctl = 0;

// The device node is tried first and is driven with write, poll and read. If it cannot be opened,
// the entry under the proc directory is used with ioctl calls instead; -1 means that neither
// opened.
int vorns_open_driver() {
  std::string device = vorn_dev_dir() + "/Vorns";
  int fd = vorn_device_open(device.c_str(), O_RDWR | O_NONBLOCK);
  if (fd >= 0) {
    vorn_vorns_uses_ioctl = 0;
    return fd;
  }
  vorn_vorns_uses_ioctl = 1;
  std::string entry = vorn_proc_dir() + "/net/isdn/quarn/vorns";
  return open(entry.c_str(), O_RDWR | O_NONBLOCK);
}

void vorns_close_driver(int fd) {
  if (fd != -1) vorn_device_close(fd);
}

int vorns_send(int fd, const void* message, int length) {
  long taken;
  if (vorn_vorns_uses_ioctl) {
    vorn_ioctl_argument argument = {length, const_cast<void*>(message)};
    taken = ioctl(fd, vornIoctlControlCommand, &argument);
  } else {
    taken = write(fd, message, static_cast<size_t>(length));
  }
  // A partly taken command counts as a failure; the rest is not sent again.
  return taken == length ? 0 : -1;
}

// The driver answers a command at once. One that has not answered within the request's time
// ends the request with an error reply: no server process waits on the channel for ever.
static void awaitAnswer(int fd) {
  int seconds = vorn_request_seconds();
  pollfd answer = {fd, POLLIN, 0};
  int ready;
  // A signal restarts the wait with the full time, 10000 ms for a setting of 10 seconds.
  do {
    ready = poll(&answer, 1, seconds * 1000);
  } while (ready < 0 && errno == EINTR);
  if (ready != 0) return;  // an answer, or a failure that the read reports
  vorn_report_log_string("The card control channel did not answer within %d seconds", seconds);
  send_error(504, "Gateway Timeout", nullptr, "The card driver did not answer in time.");
}

// room may be larger than size so that an answer of the wrong length is noticed: vorns_ask_word
// offers 24 bytes and expects 4, and a count of 8 is refused.
int vorns_receive(int fd, void* buffer, int room, int size) {
  long delivered;
  if (vorn_vorns_uses_ioctl) {
    vorn_ioctl_argument argument = {room, buffer};
    delivered = ioctl(fd, vornIoctlControlAnswer, &argument);
  } else {
    awaitAnswer(fd);
    delivered = read(fd, buffer, static_cast<size_t>(room));
  }
  return delivered == size ? 0 : -1;
}

vorns_command vorns_make_command(int adapter, uint32_t code, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5) {
  vorns_command command;
  memset(&command, 0, sizeof(command));
  command.adapter = static_cast<uint32_t>(adapter);
  command.command = code;
  command.parameter[0] = p2;
  command.parameter[1] = p3;
  command.parameter[2] = p4;
  command.parameter[3] = p5;
  return command;
}

// The 4-byte answers are read into the zeroed command buffer, with its 24 bytes as room.
int vorns_ask_word(int fd, int adapter, uint32_t code, int32_t* word) {
  vorns_command command = vorns_make_command(adapter, code);
  if (vorns_send(fd, &command, sizeof(command)) != 0) return -1;
  memset(&command, 0, sizeof(command));
  if (vorns_receive(fd, &command, sizeof(command), 4) != 0) return -1;
  // word is written only on success, so on failure the caller's variable keeps what it held.
  memcpy(word, &command, 4);
  return 0;
}

int vorns_get_card(int adapter) {
  int fd = vorns_open_driver();
  if (fd == -1) return -1;
  int32_t type = -1;
  int result = vorns_ask_word(fd, adapter, vornsCardType, &type);
  vorns_close_driver(fd);
  return result == 0 ? type : -1;
}

// A row gives a property's name, its reader and the largest number of bytes that reader writes.
// The null row ends the search and has to stay last.
const card_property card_properties[] = {
    {"hw_info_struct", vorns_get_hardware_info_struct, 60},
    {"serial number", vorns_get_card_serial_number, 64},
    {"xlog", vorns_get_card_xlog, 144},
    {"pci hw config", vorns_get_pci_hw_config, 93},
    {"card state", vorns_get_card_state, 64},
    {nullptr, nullptr, 0},
};

int vorns_get_card_properties(int adapter, const char* name, void* buffer, int size) {
  const card_property* row = card_properties;
  while (row->name != nullptr && strcmp(row->name, name) != 0) row++;
  // The size check comes before the null test: asking for xlog with a null buffer still needs a
  // size of at least 144 to get the maximum back.
  if (row->name == nullptr || row->maximum > size) return -1;
  if (buffer == nullptr) return row->maximum;
  int fd = vorns_open_driver();
  if (fd == -1) return -1;
  // What a positive result means depends on the reader: 1 for the hardware info, 144 for xlog, and
  // the text length with its terminator for the others.
  int result = row->reader(adapter, fd, buffer);
  vorns_close_driver(fd);
  return result;
}

int vorns_get_hardware_info_struct(int adapter, int fd, void* buffer) {
  // The buffer is left full of 0xFF bytes if the command cannot be sent.
  memset(buffer, 0xFF, 60);
  vorns_command command = vorns_make_command(adapter, vornsHardwareInfo);
  if (vorns_send(fd, &command, sizeof(command)) != 0) return -1;
  return vorns_receive(fd, buffer, 60, 60) == 0 ? 1 : -1;
}

int vorns_get_card_serial_number(int adapter, int fd, void* buffer) {
  int32_t serial;
  if (vorns_ask_word(fd, adapter, vornsSerial, &serial) != 0) return -1;
  // The added 1 counts the terminator, so serial 1234 returns 5.
  return snprintf(static_cast<char*>(buffer), 64, "%d", serial) + 1;
}

int vorns_get_card_xlog(int adapter, int fd, void* buffer) {
  memset(buffer, 0, 144);
  vorns_command command = vorns_make_command(adapter, vornsLog);
  if (vorns_send(fd, &command, sizeof(command)) != 0) return -1;
  return vorns_receive(fd, buffer, 144, 144) == 0 ? 144 : -1;
}

// The ninth word is shown as the byte its format holds, so the text always fits the 93 bytes.
int vorns_get_pci_hw_config(int adapter, int fd, void* buffer) {
  uint32_t words[9];
  vorns_command command = vorns_make_command(adapter, vornsPciConfig);
  if (vorns_send(fd, &command, sizeof(command)) != 0) return -1;
  if (vorns_receive(fd, words, sizeof(words), sizeof(words)) != 0) return -1;
  // Eight words take 10 characters each, the spaces 8 and the last byte 4; with the terminator
  // that makes 93, which is also the return value.
  return snprintf(static_cast<char*>(buffer), 93,
                  "0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x 0x%02x", words[0], words[1], words[2],
                  words[3], words[4], words[5], words[6], words[7], words[8] & 0xFFu) +
         1;
}

const char* vorns_card_state_text(int32_t state) {
  static const char* const names[] = {"ready", "active", "trapped", "out of service"};
  // The number comes from the card, so both ends are checked: 2 gives trapped, 4 or -1 gives
  // unknown.
  return state >= 0 && state < 4 ? names[state] : "unknown";
}

int vorns_get_card_state(int adapter, int fd, void* buffer) {
  int32_t state;
  if (vorns_ask_word(fd, adapter, vornsState, &state) != 0) return -1;
  return snprintf(static_cast<char*>(buffer), 64, "%s", vorns_card_state_text(state)) + 1;
}
