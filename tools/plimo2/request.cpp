/*
 * Sends a request block to the other end and reads its reply, and defines the state that transfers
 * share. A grant rewrites the caller's path and may replace td; a rejection may leave a file name
 * in refused_file. A lost connection gives 6, and a rejected or overlong request gives 5.
 */
#include <cstdio>
#include <cstring>

#include "call_control.h"
#include "capi20.h"
#include "dos.h"
#include "plimo2.h"
#include "transfer.h"

uint8_t req[REQ_SIZE];
uint32_t td = 0;
FILE* stream = nullptr;
uint8_t buffer[TRANSFER_BUFFER];
long total = 0;
time_t start_time = 0;
char refused_file[REQ_PATH_SIZE + 1];

int send_block(const void* data, int length, unsigned flags) {
  // Only the pointer is passed on, so the bytes must stay unchanged until DATA_B3_CONF arrives.
  put_data = static_cast<const uint8_t*>(data);
  return capi_sendf(appl_id, DATA_B3_REQ, NCCIcode, Number++, "dwww", 0u, unsigned(length), 0u, flags);
}

int refuse_long_path() {
  std::printf("Maximum length of filenames is %d characters!\n", REMOTE_PATH_MAX + 1);
  returncode = 1;
  return 5;
}

int request(char* path, uint8_t code) {
  refused_file[0] = '\0';
  // A path of 49 characters passes, one of 50 is refused.
  if (std::strlen(path) > REMOTE_PATH_MAX) return refuse_long_path();
  // A server that cleared the logical connection answers nothing on the call that remains.
  if (NCCIcode == 0) {
    returncode = 6;
    return 6;
  }
  unix_to_dos_pathname(path);
  req[0] = code;
  // td is sent low byte first: 0x5A216000 goes out as 00 60 21 5A.
  for (int i = 0; i < 4; ++i) req[REQ_TD + i] = uint8_t(td >> (8 * i));
  std::memset(req + REQ_PATH, 0, REQ_PATH_SIZE);
  std::memcpy(req + REQ_PATH, path, std::strlen(path));
  send_block(req, REQ_SIZE, 0);
  if (wait_for(DATA_B3_CONF, 0) != 0 || wait_for(DATA_B3_IND, 0) != 0) {
    returncode = 6;
    return 6;
  }
  int length = capi_word(get_msg + 16);
  const uint8_t* reply = get_data;
  bool granted = length >= 1 && reply[0] == 'G';
  if (granted) {
    // A shorter grant carries no complete stamp and leaves td as it was.
    if (length >= REQ_SIZE) td = capi_dword(reply + REQ_TD);
    int n = length - 1 < REQ_PATH_SIZE ? length - 1 : REQ_PATH_SIZE;
    // The caller's path array needs REQ_PATH_SIZE + 1 bytes; clearing all of them also terminates
    // the name.
    std::memset(path, 0, REQ_PATH_SIZE + 1);
    std::memcpy(path, reply + 1, size_t(n));
  } else if (length >= REQ_SIZE && reply[0] == 'R') {
    std::memcpy(refused_file, reply + 1, REQ_PATH_SIZE);
    refused_file[REQ_PATH_SIZE] = '\0';
  }
  // Everything needed has been copied out of the reply by now, since this response gives its
  // buffer back to CAPI.
  capi_sendf(appl_id, DATA_B3_RESP, NCCIcode, capi_word(get_msg + 6), "w", unsigned(capi_word(get_msg + 18)));
  if (granted) return 0;
  // A rejection naming a file refuses that file only; the caller reports it.
  if (code != 4 && code != 8 && refused_file[0] == '\0') {
    std::printf("Request rejected\n");
    returncode = 7;
  }
  return 5;
}
