/*
 * Serves one request block: server_request turns the block into a code, has a helper check the
 * path and fill a reply, sends that reply, and only then runs the transfer that belongs to the
 * code. Paths go through served_path before a file or directory is touched. Sequences span several
 * blocks, so files_sent and delete_failures outlive a call: codes 1 and 7 zero them, codes 4 and 8
 * go on from there. The global stream hands the open file to the transfer routines.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "call_control.h"
#include "capi20.h"
#include "dos.h"
#include "peer_name.h"
#include "plimo2.h"
#include "server.h"
#include "transfer.h"

uint8_t calling_number[64];
uint8_t calling_subaddress[64];

namespace {

// Holds flag bit 2 of the last block, so that the final piece of a linked chain, which lacks the
// bit itself, is refused as well.
bool previous_more = false;
int files_sent = 0;       // of the current get sequence
int delete_failures = 0;  // matches of the current delete sequence that could not be deleted

struct reply_block {
  uint8_t bytes[REQ_SIZE];
  int length;
};

void reply_with_name(reply_block* reply, char first, const char* name) {
  std::memset(reply->bytes, 0, REQ_SIZE);
  reply->bytes[0] = uint8_t(first);
  std::memcpy(reply->bytes + REQ_PATH, name, strnlen(name, REQ_PATH_SIZE - 1));  // stays NUL-terminated
  reply->length = REQ_SIZE;
}

// One byte only, which sets a plain refusal apart from the full-size 'R' block that names a file.
void reject(reply_block* reply) {
  reply->bytes[0] = 'R';
  reply->length = 1;
}

// Calling number, marker and calling subaddress, each structure cut to what the reply holds.
void number_reply(reply_block* reply) {
  std::memset(reply->bytes, 0, REQ_SIZE);
  reply->bytes[0] = 'G';
  reply->length = REQ_SIZE;
  int at = 1;
  // With a length of 40 the marker lands at byte 41 and the subaddress length at byte 42.
  int number_length = calling_number[0] > 40 ? 40 : calling_number[0];
  reply->bytes[at] = uint8_t(number_length);
  std::memcpy(reply->bytes + at + 1, calling_number + 1, size_t(number_length));
  at += 1 + number_length;
  bool has_subaddress = calling_subaddress[0] != 0;
  reply->bytes[at++] = has_subaddress ? 0xFF : 0;
  // Here at is the offset of the length byte; taking off one more for it lets the contents end at
  // REQ_SIZE at the latest.
  int room = REQ_SIZE - at - 1;
  int sub_length = calling_subaddress[0] > room ? room : calling_subaddress[0];
  reply->bytes[at] = uint8_t(sub_length);
  std::memcpy(reply->bytes + at + 1, calling_subaddress + 1, size_t(sub_length));
}

// An open file gives a full 'G' block, a match that cannot be opened a full 'R' block with its
// name, and anything else a bare 'R'. xopen works on a copy of the path, and the reply carries
// what that copy holds afterwards.
FILE* start_get(char* path, reply_block* reply) {
  char pattern[PATH_BUFFER], unix_path[PATH_BUFFER];
  std::strcpy(pattern, path);
  if (!served_path(pattern, unix_path)) {
    std::printf("access denied: %s\n", shown(path).c_str());
    reject(reply);
    return nullptr;
  }
  bool unopenable;
  // The index moves on even when the open fails, so the next code 4 does not ask for the same
  // match again.
  FILE* file = xopen(pattern, files_sent++, &unopenable);
  if (file) {
    std::printf("%s ", shown(pattern).c_str());
    std::fflush(stdout);
    td = get_file_td();
    reply_with_name(reply, 'G', pattern);
    // Low byte first: 0x2E6F8D45 goes out as 45 8D 6F 2E.
    for (int i = 0; i < 4; ++i) reply->bytes[REQ_TD + i] = uint8_t(td >> (8 * i));
  } else if (unopenable) {
    std::printf("can't open %s\n", shown(pattern).c_str());
    reply_with_name(reply, 'R', pattern);
  } else {
    reject(reply);
  }
  return file;
}

void delete_next(char* path, reply_block* reply) {
  char pattern[PATH_BUFFER], unix_path[PATH_BUFFER];
  std::strcpy(pattern, path);
  if (!served_path(pattern, unix_path)) {
    std::printf("access denied: %s\n", shown(path).c_str());
    reject(reply);
    return;
  }
  int result = xdel(pattern, delete_failures);
  if (result == 0) {
    std::printf("%s deleted\n", shown(pattern).c_str());
    reply_with_name(reply, 'G', pattern);
  } else if (result == 1) {
    reject(reply);
  } else {
    std::printf("can't delete %s\n", shown(pattern).c_str());
    ++delete_failures;
    reply_with_name(reply, 'R', pattern);
  }
}

void directory_change(const char* path, bool make, reply_block* reply) {
  char unix_path[PATH_BUFFER];
  // The && keeps mkdir and rmdir away from a path that served_path refused.
  bool done = served_path(path, unix_path) && (make ? mkdir(unix_path, 0771) : rmdir(unix_path)) == 0;
  if (done) {
    std::printf(make ? "%s created\n" : "%s removed\n", shown(path).c_str());
    reply_with_name(reply, 'G', path);
  } else {
    std::printf(make ? "%s not created\n" : "%s not removed\n", shown(path).c_str());
    reject(reply);
  }
}

}  // namespace

void reset_request_state() { previous_more = false; }

void server_request(const uint8_t* block, int length, uint16_t flags) {
  uint16_t number = capi_word(get_msg + 6), handle = capi_word(get_msg + 18);
  char path[PATH_BUFFER] = {};
  bool more = flags & 2;
  int code = 127;  // a short block is a broken one
  if (length >= REQ_SIZE) {
    code = block[0];
    std::memcpy(path, block + REQ_PATH, REQ_PATH_SIZE);
    td = capi_dword(block + REQ_TD);
  }
  // A request has to fit one block. Of two linked blocks the first gets 127 through more and no
  // reply, the second gets 127 through previous_more and the single 'R'.
  if (more || previous_more) code = 127;
  previous_more = more;
  // Overrides the codes set above, so a wrong password gives 126 even in a linked block. A short
  // block keeps 127, because it may not hold the field.
  if (length >= REQ_SIZE && security_enabled && !password_matches(block + REQ_PASSWORD)) code = 126;
  // Refused blocks are acknowledged too, since CAPI keeps a data buffer occupied until this
  // response returns its handle.
  capi_sendf(appl_id, DATA_B3_RESP, NCCIcode, number, "w", unsigned(handle));

  // Codes 2 and 3 send this one-byte 'G' unless reject turns it into 'R'; code 3 tests the letter
  // again before it lists.
  reply_block reply = {{'G'}, 1};
  FILE* file = nullptr;
  char unix_path[PATH_BUFFER], temp[PATH_BUFFER];
  switch (code) {
    case 1:
      std::printf("TRANSMIT request = %s\n", shown(path).c_str());
      files_sent = 0;
      file = start_get(path, &reply);
      break;
    case 4:
      file = start_get(path, &reply);
      break;
    case 2:
      std::printf("RECEIVE request = %s\n", shown(path).c_str());
      file = served_path(path, unix_path) ? open_received(unix_path, temp) : nullptr;
      if (!file) {
        std::printf("Error opening %s\n", shown(path).c_str());
        reject(&reply);
      }
      break;
    case 3:
      std::printf("DIRECTORY request = %s\n", shown(path).c_str());
      if (!served_path(path, unix_path)) {
        std::printf("access denied: %s\n", shown(path).c_str());
        reject(&reply);
      }
      break;
    case 6:
      std::printf("NUMBER request \n");
      number_reply(&reply);
      break;
    case 7:
      std::printf("DELETE request = %s\n", shown(path).c_str());
      delete_failures = 0;
      delete_next(path, &reply);
      break;
    case 8:
      delete_next(path, &reply);
      break;
    case 9:
      std::printf("MKDIR request =%s\n", shown(path).c_str());
      directory_change(path, true, &reply);
      break;
    case 10:
      std::printf("RMDIR request =%s\n", shown(path).c_str());
      directory_change(path, false, &reply);
      break;
    case 126:
      std::printf("wrong user/password\n");
      reject(&reply);
      break;
    case 127:
      std::printf("protocol error\n");
      reject(&reply);
      break;
    default:
      std::printf("unknown request(%i)\n", code);
      reject(&reply);
      break;
  }
  if (!more && NCCIcode != 0) {
    send_block(reply.bytes, reply.length, 0);
    wait_for(DATA_B3_CONF, 0);
  }
  if ((code == 1 || code == 4) && file) {
    stream = file;
    int result = x_data();
    if (Verbosity > 0) std::printf("x_data=%d\n", result);
    std::fclose(file);
    stream = nullptr;
    if (code == 1 || result == 0) print_transfer_rate(total, "transmitted");
  } else if (code == 2 && file) {
    stream = file;
    int result = r_data_blocks(false);
    // Closing flushes the buffered data into the temporary file before commit_received puts it in
    // place.
    std::fclose(file);
    stream = nullptr;
    if (result == 0) {
      bool placed = commit_received(temp, unix_path, td);
      r_data_close();
      print_transfer_rate(total, "received");
      if (!placed) std::printf("Error opening %s\n", shown(path).c_str());
    } else {
      discard_received(temp);
      // No closing block tells a sender that its file did not arrive, and its further blocks
      // would be taken for requests: clearing the logical connection tells it, as a clearing.
      clear_logical_connection();
    }
  } else if (code == 3 && reply.bytes[0] == 'G') {
    int result = x_dir(path);
    if (result == 0) std::printf("Directory transmitted\n");
    else std::printf("Error %i during transmitting\n", result);
  }
}
