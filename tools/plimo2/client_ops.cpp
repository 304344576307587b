/*
 * Runs the client's side of each operation: it puts a path into a buffer, hands that to request()
 * with a numeric code and acts on the result. Receiving starts with code 1 and goes on with 4,
 * deleting starts with 7 and goes on with 8, until a 5 without a name in refused_file says that no
 * match is left. The buffer comes back holding the name the answer is about, so the pattern is
 * copied in afresh before each further request. The globals stream, total and start_time link
 * these functions to the data phase, and returncode records failures apart from the return values.
 */
#include <cstdio>
#include <cstring>

#include "capi20.h"
#include "dos.h"
#include "peer_name.h"
#include "plimo2.h"
#include "transfer.h"

namespace {

// A remote pattern as a request takes it; an over-long one is refused, never cut.
bool copy_remote(char* out, const char* remote) {
  if (std::strlen(remote) > REMOTE_PATH_MAX) {
    refuse_long_path();
    return false;
  }
  // The buffer is reused within a sequence; without clearing, bytes of the previous name would
  // remain behind a shorter pattern.
  std::memset(out, 0, PATH_BUFFER);
  std::strcpy(out, remote);
  return true;
}

// The last component of a name the peer sent: a fetched file lands under its local name only.
const char* last_component(const char* name) {
  // For example C:\DIR\A.TXT gives A.TXT. A name ending in a separator gives an empty string,
  // which is_plain_name refuses.
  const char* base = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  }
  return base;
}

bool is_plain_name(const char* name) {
  return name[0] && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !has_control_bytes(name);
}

}  // namespace

void print_transfer_rate(long bytes, const char* word) {
  unsigned long seconds = (unsigned long)(time(nullptr) - start_time);
  unsigned long scaled = (unsigned long)bytes;
  // Halving both values keeps their ratio while the products below stay within 32 bits: 42949672 *
  // 100 and 0x3FFFFF * 1024 are both just under 2^32.
  while (scaled > 42949672UL || seconds > 0x3FFFFFUL) {
    scaled /= 2;
    seconds /= 2;
  }
  // Tested after the scaling, since halving can also bring the seconds to zero and the division
  // below needs a non-zero divisor.
  if (seconds == 0) {
    std::printf("%li Bytes %s\n", bytes, word);
    return;
  }
  // Hundredths of a kilobyte per second: 100000 bytes in 5 seconds give 10000000 / 5120 = 1953,
  // printed as 19.53.
  unsigned long r = (scaled * 100) / (seconds * 1024);
  std::printf("%li Bytes %s, (%ld.%02ld kBytes/Sec)\n", bytes, word, long(r / 100), long(r % 100));
}

int transmit(const char* remote_mask, const char* local_pattern) {
  char pattern[PATH_BUFFER], remote[PATH_BUFFER];
  if (std::strlen(local_pattern) > DOS_PATH_MAX) {
    std::printf("%s not found\n", local_pattern);
    returncode = 3;
    return 0;
  }
  std::strcpy(pattern, local_pattern);
  bool unopenable;
  stream = xopen(pattern, 0, &unopenable);
  // A null stream has two meanings: with unopenable set a match exists but cannot be opened,
  // otherwise there is no match at all.
  if (!stream && !unopenable) {
    std::printf("%s not found\n", local_pattern);
    returncode = 3;
    return 0;
  }
  int result = 0;
  for (int skip = 0;; ++skip) {
    if (stream) {
      td = get_file_td();
      result = fname(pattern, remote_mask, remote, sizeof remote) ? request(remote, 2) : refuse_long_path();
      if (result == 0) {
        std::printf("%s ", pattern);
        std::fflush(stdout);
        result = x_data();
      }
      std::fclose(stream);
      stream = nullptr;
      if (result != 0) break;
      print_transfer_rate(total, "transmitted");
    } else {
      std::printf("can't open %s\n", pattern);
      returncode = 3;
    }
    // The pattern buffer holds the name of the match just handled, so the caller's pattern is
    // restored before asking for the next one. Unopenable matches count in skip too, which keeps
    // the search moving.
    std::strcpy(pattern, local_pattern);
    stream = xopen(pattern, skip + 1, &unopenable);
    if (!stream && !unopenable) break;
  }
  return result;
}

int receive(const char* remote_pattern, const char* local_mask, bool commands_follow) {
  char path[PATH_BUFFER], local[PATH_BUFFER], temp[PATH_BUFFER];
  if (!copy_remote(path, remote_pattern)) return 5;
  int result = request(path, 1);
  for (;;) {
    if (result == 5 && refused_file[0]) {
      // The server could not send this match; the sequence goes on with the next one.
      std::printf("%s could not be sent\n", shown(refused_file).c_str());
      returncode = 3;
    } else if (result != 0) {
      break;
    } else {
      const char* name = last_component(path);
      // A local name longer than a path may be is refused before anything is written.
      bool named = fname(name, local_mask, local, DOS_PATH_MAX + 1) != nullptr;
      // When fname fails there is no local name to show, so the messages fall back to the mask.
      const char* target = named ? local : local_mask;
      bool discard = !is_plain_name(name) || !named;
      stream = discard ? nullptr : open_received(local, temp);
      if (!stream) {
        std::printf("can't open %s\n", shown(target).c_str());
        returncode = 3;
        discard = true;
        // The server sends the file regardless, so its blocks are read and dropped to keep both
        // sides in step for the next match.
        stream = std::fopen("/dev/null", "w");
      }
      std::printf("%s ", shown(target).c_str());
      std::fflush(stdout);
      result = stream ? r_data_blocks(commands_follow) : 6;
      if (stream) std::fclose(stream);
      stream = nullptr;
      if (result != 0) {
        if (!discard) discard_received(temp);
        // The file was taken to its end: its closing block leaves the server ready for the next
        // request, which it would otherwise take for that block.
        if (result == 8 && commands_follow) r_data_close();
        returncode = 3;
        return result;
      }
      // The temporary file is put in place before the closing block is sent. If that fails, only
      // returncode records it and the sequence continues.
      bool placed = discard || commit_received(temp, local, td);
      r_data_close();
      print_transfer_rate(total, "received");
      if (!placed) {
        std::printf("can't open %s\n", shown(local).c_str());
        returncode = 3;
      }
    }
    copy_remote(path, remote_pattern);
    result = request(path, 4);
  }
  // A 5 here is the normal end of the sequence, so the caller sees success.
  return result == 5 ? 0 : result;
}

int dir(const char* heading, const char* pattern) {
  char path[PATH_BUFFER];
  if (!copy_remote(path, pattern)) return 5;
  int result = request(path, 3);
  if (result != 0) {
    returncode = 3;
    return result;
  }
  std::printf("\nDirectory of %s\n\n", heading);
  result = r_dir();
  if (result != 0) {
    std::printf("Error %i during receiving\n", result);
    returncode = 3;
    return result;
  }
  // After r_dir the shared total is a number of entries, not of bytes.
  std::printf("%9li File(s)\n", total);
  return 0;
}

int num(const char*, const char*) {
  char path[PATH_BUFFER] = {};
  int result = request(path, 6);
  if (result != 0) {
    returncode = 3;
    return result;
  }
  // The reply as the path buffer holds it: number structure, marker, subaddress structure.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(path);
  const int size = REQ_PATH_SIZE;
  // The length byte comes from the peer, so it is limited to the bytes that follow it in the path
  // field.
  int number_length = p[0] < size - 1 ? p[0] : size - 1;
  bool printed = false;
  std::printf("Calling Station: ");
  if (number_length > 0) {
    // A first byte with its top bit set is the only one before the digits; otherwise a second one
    // follows. The bytes 04 81 31 32 33 thus have length 4, skip 1 and show 123.
    int skip = (p[1] & 0x80) ? 1 : 2;
    if (number_length > skip) {
      const char* digits = reinterpret_cast<const char*>(p + 1 + skip);
      std::printf("%s", shown(digits, size_t(number_length - skip)).c_str());
      printed = true;
    }
  }
  // The marker follows the number structure directly: with a length of 4 it is at index 5, and the
  // subaddress length at index 6.
  int marker = 1 + number_length;
  if (marker + 1 < size && p[marker] == 0xFF && p[marker + 1] > 0) {
    const uint8_t* sub = p + marker + 1;
    int sub_length = sub[0] < size - marker - 2 ? sub[0] : size - marker - 2;
    int skip = (sub[1] & 0x80) ? 1 : 2;
    if (sub_length > 0) {
      size_t shown_length = size_t(sub_length > skip ? sub_length - skip : 0);
      std::printf("*%s", shown(reinterpret_cast<const char*>(sub + 1 + skip), shown_length).c_str());
      printed = true;
    }
  }
  if (!printed) std::printf("???");
  std::printf("\n");
  return 0;
}

int del(const char* pattern, const char*) {
  char path[PATH_BUFFER];
  if (!copy_remote(path, pattern)) return 5;
  int result = request(path, 7);
  // A refusal that names a file concerns one match only, so it enters the loop instead of ending
  // the operation.
  if (result != 0 && !refused_file[0]) {
    returncode = 3;
    return result;
  }
  for (;;) {
    if (result == 0) {
      std::printf("%s deleted\n", shown(path).c_str());
    } else if (result == 5 && refused_file[0]) {
      std::printf("%s could not be deleted\n", shown(refused_file).c_str());
      returncode = 3;
    } else {
      break;
    }
    copy_remote(path, pattern);
    result = request(path, 8);
  }
  if (result != 5) returncode = 3;
  return result;
}

namespace {
// The done text is used as a printf format and must contain exactly one %s, which receives the
// path as it stands after the request.
int directory_request(const char* remote, uint8_t code, const char* done) {
  char path[PATH_BUFFER];
  if (!copy_remote(path, remote)) return 5;
  int result = request(path, code);
  if (result != 0) {
    returncode = 3;
    return result;
  }
  std::printf(done, shown(path).c_str());
  return 0;
}
}  // namespace

int md(const char* path, const char*) { return directory_request(path, 9, "%s created\n"); }
int rd(const char* path, const char*) { return directory_request(path, 10, "%s removed\n"); }
