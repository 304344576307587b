// What reaches plimo2 from outside: a frame of the CAPI device, names and masks of peers and
// users, and the ISDN number text of the command line.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "call_control.h"
#include "capi20.h"
#include "dos.h"
#include "transfer.h"

namespace {

// Takes at most max bytes and cuts at the first zero byte, so that c_str() shows the called code
// the whole string. The bytes 'a', 0, 'b' give "a".
std::string text_of(const uint8_t* data, size_t size, size_t max) {
  std::string s(reinterpret_cast<const char*>(data), std::min(size, max));
  s.erase(std::find(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int sv[2];
  // A SOCK_SEQPACKET pair keeps record boundaries, so one send arrives as one frame, as from the
  // device. Empty input and input beyond the read buffer skip this part and still reach the name
  // functions below.
  if (size > 0 && size <= CAPI_READ_BUFFER && socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) == 0) {
    capi_fd = sv[0];
    if (send(sv[1], data, size, 0) == ssize_t(size)) {
      uint8_t* msg = nullptr;
      if (VORN_CAPI_GET_MESSAGE(0, &msg) == 0 && get_data) {
        // Reads the last byte that the length word at offset 16 claims, so that a sanitizer
        // reports a length reaching past the frame. volatile keeps the compiler from dropping the
        // read.
        volatile uint8_t last = get_data[capi_word(msg + 16) - 1];
        (void)last;
      }
    }
    // Both ends are closed for each input, or a long run would use up the descriptors.
    close(sv[0]);
    close(sv[1]);
    capi_fd = -1;
  }

  std::string name = text_of(data, size, DOS_PATH_MAX);
  size_t half = size / 2;
  std::string other = text_of(data + half, size - half, DOS_PATH_MAX);
  char folded[16];
  unix_to_dos_fname(folded, name.c_str());
  wildmatch(name.c_str(), other.c_str());
  char target[PATH_BUFFER];
  fname(text_of(data, size, REQ_PATH_SIZE).c_str(), text_of(data + half, size - half, size).c_str(), target, sizeof target);
  called_party party;
  parse_called_party(uint16_t(size), text_of(data, size, 51).c_str(), &party);
  return 0;
}
