// The configuration records the core driver's driver-directory device offers, one per read.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "device_entry.h"
#include "vorn_q.h"
#include "vorn_settings.h"
#include "vorns_control.h"

// Written to the device to ask for a record: once before the first poll and again after each
// record taken.
static const uint32_t nextRecord = 2;

static void freeAll(vorn_q_header* list) {
  while (vorn_q_link* record = vorn_q_get_head(list)) {
    // The link is the start of the allocated record itself, so it must leave the list before its
    // memory is freed.
    vorn_q_remove(list, record);
    vorn_os_free(nullptr, record);
  }
}

enum ReadResult { recordRead, noMoreRecords, readFailed };

// One record into a new list element. A record that does not fit is read again with more room.
static ReadResult readRecord(int fd, vorn_q_link** element) {
  int room = 4096;
  for (;;) {
    // One allocation holds the link, the text directly behind it and one byte for the terminator,
    // so freeing the link frees the text too.
    char* record = static_cast<char*>(vorn_os_malloc(nullptr, sizeof(vorn_q_link) + room + 1));
    if (record == nullptr) return readFailed;
    char* text = record + sizeof(vorn_q_link);
    ssize_t count = vorn_device_read_record(fd, text, static_cast<size_t>(room));
    if (count > 0) {
      text[count] = 0;
      *element = reinterpret_cast<vorn_q_link*>(record);
      return recordRead;
    }
    vorn_os_free(nullptr, record);
    if (count == 0) return noMoreRecords;  // the device went away: nothing follows
    if (errno != EMSGSIZE) return readFailed;
    room += 1024;
  }
}

int vorn_cfg_lib_read_configuration(vorn_q_header* list) {
  std::string device = vorn_dev_dir() + "/VornsDIDD";
  int fd = vorn_device_open(device.c_str(), O_RDWR | O_NONBLOCK);
  if (fd >= 0) fd = vorn_device_take_didd(fd);
  // Reached when the device does not open or when vorn_device_take_didd gives a negative result.
  if (fd < 0) fd = open((vorn_proc_dir() + "/net/isdn/quarn/vorndidd").c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return -1;
  (void)!write(fd, &nextRecord, sizeof(nextRecord));
  int count = 0;
  bool failed = false;
  for (;;) {
    pollfd wanted = {fd, POLLIN | POLLERR | POLLHUP | POLLNVAL, 0};
    // With a timeout of 0 poll does not wait: no record ready means the end of the records, not a
    // failure.
    int ready = poll(&wanted, 1, 0);
    if (ready == 0) break;
    vorn_q_link* record = nullptr;
    ReadResult result = ready < 0 ? readFailed : readRecord(fd, &record);
    if (result == noMoreRecords) break;
    if (result == readFailed) {
      failed = true;
      break;
    }
    vorn_q_add_tail(list, record);
    count++;
    if (write(fd, &nextRecord, sizeof(nextRecord)) != sizeof(nextRecord)) {
      failed = true;
      break;
    }
  }
  vorn_device_close(fd);
  if (!failed) return count;
  // A failure empties the whole list, including elements it held before the call, so the caller
  // gets all records or none. Everything on the list must therefore be releasable with
  // vorn_os_free.
  freeAll(list);
  return -1;
}
