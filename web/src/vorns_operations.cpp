// The control channel's operations that load, read and drive a card, and its DMA map entry.
#include <cstdlib>
#include <cstring>
#include <new>

#include "vorns_channel.h"

// Card memory moves in chunks of at most this many bytes, one command each.
static const uint32_t chunkSize = 65536;

// The process keeps a single entry; it starts with handle -1, which vorn_alloc_dma_map_entry also
// uses for failure.
static vorn_dma_entry dma_entry = {-1, 0, 0};

// Opens the channel, sends command with length bytes of data behind it, closes; 0 or -1.
static int sendOnce(const vorns_command& command, const void* data, uint32_t length) {
  // Command and data are joined in one block because vorns_send passes a message on in a single
  // call.
  unsigned char* message = new (std::nothrow) unsigned char[sizeof(command) + length];
  if (message == nullptr) return -1;
  memcpy(message, &command, sizeof(command));
  if (length != 0) memcpy(message + sizeof(command), data, length);
  int result = -1;
  int fd = vorns_open_driver();
  if (fd != -1) {
    result = vorns_send(fd, message, static_cast<int>(sizeof(command) + length));
    vorns_close_driver(fd);
  }
  delete[] message;
  return result;
}

// Opens and closes the channel for each chunk and stops at the first failure, with the earlier
// chunks already sent. 150000 bytes go out as 65536, 65536 and 18928, at offset, offset + 65536
// and offset + 131072.
int vorns_ram_write(int adapter, uint32_t selector, const void* data, uint32_t offset, uint32_t length) {
  const unsigned char* next = static_cast<const unsigned char*>(data);
  while (length != 0) {
    uint32_t chunk = length < chunkSize ? length : chunkSize;
    if (sendOnce(vorns_make_command(adapter, vornsRamWrite, selector, offset, chunk, chunk), next, chunk) != 0)
      return -1;
    next += chunk;
    offset += chunk;
    length -= chunk;
  }
  return 0;
}

// The image is sent whole, not in chunks like card memory, with its length as the second
// parameter.
int vorns_write_fpga(int adapter, uint32_t selector, const void* image, uint32_t length) {
  return sendOnce(vorns_make_command(adapter, vornsFpgaWrite, selector, length), image, length);
}

// One open channel serves the whole read, unlike in vorns_ram_write. After a failure the buffer
// may be partly filled, and the result is -1.
int vorns_ram_read(int adapter, uint32_t selector, void* buffer, uint32_t offset, uint32_t length) {
  if (length == 0) return 0;
  int fd = vorns_open_driver();
  if (fd == -1) return -1;
  unsigned char* next = static_cast<unsigned char*>(buffer);
  while (length != 0) {
    uint32_t chunk = length < chunkSize ? length : chunkSize;
    vorns_command command = vorns_make_command(adapter, vornsRamRead, selector, offset, chunk);
    if (vorns_send(fd, &command, sizeof(command)) != 0 ||
        vorns_receive(fd, next, static_cast<int>(chunk), static_cast<int>(chunk)) != 0)
      break;
    next += chunk;
    offset += chunk;
    length -= chunk;
  }
  vorns_close_driver(fd);
  return length == 0 ? 0 : -1;
}

// Like the other commands that go through sendOnce, this reads no answer: 0 means that the channel
// took the command, not that the card has carried it out.
int vorns_start_bootloader(int adapter) { return sendOnce(vorns_make_command(adapter, vornsStartBootloader), nullptr, 0); }

int vorns_start_adapter(int adapter, uint32_t p2, uint32_t p3) {
  return sendOnce(vorns_make_command(adapter, vornsStart, p2, p3), nullptr, 0);
}

int vorns_stop_adapter(int adapter) { return sendOnce(vorns_make_command(adapter, vornsStop), nullptr, 0); }

int vorns_set_protocol_features(int adapter, uint32_t features) {
  return sendOnce(vorns_make_command(adapter, vornsProtocolFeatures, features), nullptr, 0);
}

int vorns_memory_test(int adapter, uint32_t test) {
  return sendOnce(vorns_make_command(adapter, vornsMemoryTest, test), nullptr, 0);
}

int vorns_set_protocol_code_version(int adapter, uint32_t version) {
  return sendOnce(vorns_make_command(adapter, vornsProtocolCodeVersion, version), nullptr, 0);
}

int vorn_alloc_dma_map_entry(int adapter) {
  // Clearing the handle first makes a failure return -1 and keeps an older entry from being found
  // by its former handle.
  dma_entry.handle = -1;
  int fd = vorns_open_driver();
  if (fd == -1) return -1;
  vorns_command command = vorns_make_command(adapter, vornsDmaMapEntry);
  // The answer is read into a local, so one of the wrong length does not reach dma_entry.
  vorn_dma_entry answer;
  if (vorns_send(fd, &command, sizeof(command)) == 0 && vorns_receive(fd, &answer, sizeof(answer), sizeof(answer)) == 0)
    dma_entry = answer;
  vorns_close_driver(fd);
  return dma_entry.handle;
}

// On a match the caller gets a pointer to the shared entry, not a copy, so the next
// vorn_alloc_dma_map_entry changes what it sees.
void vorn_get_dma_map_entry(void*, int handle, vorn_dma_entry** entry, uint32_t* word) {
  if (handle == dma_entry.handle) {
    *word = dma_entry.word1;
    *entry = &dma_entry;
  } else {
    *word = 0;
    *entry = nullptr;
  }
}

void vorn_free_dma_map_entry(void*, int) {}

// The memory comes zeroed from calloc, so it has to go back through vorn_os_free, which uses free,
// and not through delete.
void* vorn_os_malloc(void*, unsigned long size) { return calloc(1, size); }

void vorn_os_free(void*, void* pointer) {
  if (pointer != nullptr) free(pointer);
}
