#include <cstdio>
#include <cstring>

#include "call_control.h"
#include "capi20.h"
#include "plimo2.h"
#include "transfer.h"

namespace {

// Waits until no more than `allowed` blocks sent are unconfirmed; 0, or 6 when the connection breaks.
int await_confirmations(int* outstanding, int allowed) {
  while (*outstanding > allowed && NCCIcode != 0) {
    uint16_t event = wait_event(0);
    if (event == 0) continue;
    if (event == DATA_B3_CONF && capi_word(get_msg + 14) == 0) {
      --*outstanding;
      continue;
    }
    if (event == DISCONNECT_B3_IND) std::printf("_DISCONNECT received!\n");
    else std::printf("unexpected message=%04x!\n", event);
    returncode = 6;
    return 6;
  }
  return 0;
}

// Waits for a data block of the peer; 0, or 6 after saying what came instead.
int await_block() {
  uint16_t event = wait_for(DATA_B3_IND, 0);
  if (event == 0) return 0;
  if (event == DISCONNECT_B3_IND) std::printf("DISCONNECT received!\n");
  else std::printf("unexpected message=%04x!\n", event);
  returncode = 6;
  return 6;
}

// Writes the buffer out; one dot per write, also for the last block of an empty file.
int flush_buffer(int* filled) {
  if ((*filled > 0 && std::fwrite(buffer, 1, size_t(*filled), stream) != size_t(*filled)) || std::fflush(stream) != 0) {
    std::printf("disk full!\n");
    returncode = 8;
    return 8;
  }
  total += *filled;
  std::printf(".");
  std::fflush(stdout);
  *filled = 0;
  return 0;
}

// Puts a block's data into the buffer, which is written out first when the block does not fit
// (a block is never cut), and after it at the file's last block or when less than a block's room
// is left; 0, or 8 when the file cannot be written.
int buffer_block(int* filled, int length, bool last) {
  if (*filled + length > TRANSFER_BUFFER && flush_buffer(filled) != 0) return 8;
  if (length > 0) std::memcpy(buffer + *filled, get_data, size_t(length));
  *filled += length;
  if (last || TRANSFER_BUFFER - *filled < packet_size) return flush_buffer(filled);
  return 0;
}

}  // namespace

int x_data() {
  total = 0;
  start_time = time(nullptr);
  int outstanding = 0;
  size_t n;
  do {
    n = std::fread(buffer, 1, size_t(buffer_size), stream);
    std::printf(".");
    std::fflush(stdout);
    total += long(n);
    size_t at = 0;
    do {
      size_t block = n - at < packet_size ? n - at : packet_size;
      bool last_of_file = at + block == n && n < size_t(buffer_size);
      send_block(buffer + at, int(block), last_of_file ? 0 : 2);
      at += block;
      ++outstanding;
      // The window slides: each confirmation lets the next block go, so the line does not fall
      // idle between windows. The file's end waits for all of them.
      int allowed = last_of_file || NCCIcode == 0 ? 0 : max_data_buffers - 1;
      if (await_confirmations(&outstanding, allowed) != 0) return 6;
    } while (at < n && NCCIcode != 0);
  } while (n == size_t(buffer_size) && NCCIcode != 0);
  if (NCCIcode == 0) return 6;
  if (await_block() != 0) return 6;
  capi_sendf(appl_id, DATA_B3_RESP, NCCIcode, capi_word(get_msg + 6), "w", unsigned(capi_word(get_msg + 18)));
  return 0;
}

int r_data() {
  int result = r_data_blocks(false);
  return result != 0 ? result : r_data_close();
}

int r_data_blocks(bool to_the_last) {
  total = 0;
  start_time = time(nullptr);
  int filled = 0, result = 0;
  for (;;) {
    if (NCCIcode == 0) {
      returncode = 6;
      return 6;
    }
    if (await_block() != 0) return 6;
    int length = capi_word(get_msg + 16);
    bool last = !(capi_word(get_msg + 20) & 2);
    capi_sendf(appl_id, DATA_B3_RESP, NCCIcode, capi_word(get_msg + 6), "w", unsigned(capi_word(get_msg + 18)));
    // Once the file cannot be written, the data of its further blocks goes nowhere.
    if (result == 0) result = buffer_block(&filled, length, last);
    if (last || (result != 0 && !to_the_last)) return result;
  }
}

int r_data_close() {
  send_block(nullptr, 0, d_bit);
  wait_for(DATA_B3_CONF, 0);
  return 0;
}
