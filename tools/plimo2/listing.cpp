/*
 * Sends and receives directory listings, one entry in each data block. x_dir runs the search and
 * sends the blocks, and r_dir prints them; the flag value 2 tells the receiver that another block
 * follows. After the last block r_dir sends "OK", and x_dir waits for a data block before it
 * returns. Both give 6 when the logical connection is gone or a wait fails.
 */
#include <cstdio>
#include <cstring>

#include "call_control.h"
#include "capi20.h"
#include "dos.h"
#include "peer_name.h"
#include "plimo2.h"
#include "server.h"
#include "transfer.h"

namespace {

// The next entry a listing shows: inside the served directory, and on a protected server no
// subdirectory except "." and "..".
dos_find_record* listed(dos_find_record* entry) {
  for (; entry; entry = find_n()) {
    // The check reads the search's current real name, so it must come before find_n moves on.
    if (!served_entry(dos_info.path, dos_info.real_name)) continue;
    if (security_enabled && (entry->attrib & 0x10) && entry->name[0] != '.') continue;
    return entry;
  }
  return nullptr;
}

}  // namespace

int x_dir(const char* pattern) {
  uint8_t block[DIR_ENTRY_SIZE];
  dos_find_record* entry = listed(find_f(pattern, 0x10));
  do {
    // An empty name stands for "nothing found"; the record is copied before the search moves on.
    std::memset(block, 0, sizeof block);
    if (entry) {
      dos_entry_bytes(entry, block);
      // A size of all ones marks a directory; r_dir prints <DIR> for it.
      if (entry->attrib & 0x10) std::memset(block + 4, 0xFF, 4);
    }
    // Looked up before sending, because the flags of this block must already say whether another
    // one follows.
    dos_find_record* next = entry ? listed(find_n()) : nullptr;
    if (NCCIcode == 0) {
      returncode = 6;
      return 6;
    }
    send_block(block, DIR_ENTRY_SIZE, d_bit | (next ? 2u : 0u));
    if (wait_for(DATA_B3_CONF, 0) != 0) return 6;
    // With no match at all the loop still runs once, so the receiver gets one empty block without
    // the flag and can finish.
    entry = next;
  } while (entry);
  if (wait_for(DATA_B3_IND, 0) != 0) return 6;
  capi_sendf(appl_id, DATA_B3_RESP, NCCIcode, capi_word(get_msg + 6), "w", unsigned(capi_word(get_msg + 18)));
  return 0;
}

int r_dir() {
  total = 0;
  for (;;) {
    if (NCCIcode == 0) {
      returncode = 6;
      return 6;
    }
    if (wait_for(DATA_B3_IND, 0) != 0) return 6;
    int length = capi_word(get_msg + 16);
    const uint8_t* e = get_data;
    // A short block or an empty name is neither printed nor counted, but it is still acknowledged
    // below.
    if (length > 20 && e[8] != 0) {
      char name[17] = {};
      // At most 16 bytes go into the 17 zeroed ones, so the name is terminated even if the block
      // holds no NUL.
      std::memcpy(name, e + 8, size_t(length - 8 < 16 ? length - 8 : 16));
      char base[17] = {}, ext[17] = {};
      // The first dot or space divides the name: "README.TXT" gives "README" and "TXT".
      size_t split = std::strcspn(name, ". ");
      std::memcpy(base, name, split);
      if (name[split]) std::strcpy(ext, name + split + 1);
      uint16_t time = capi_word(e), date = capi_word(e + 2);
      uint32_t size = capi_dword(e + 4);
      // The date 0x5A21 gives day 1, month 1 and 45 years after 1980, shown as 01.01.2025.
      int day = date & 0x1F, month = date >> 5 & 0x0F, year = 1980 + (date >> 9);
      int hour = time >> 11, minute = time >> 5 & 0x3F;
      // The columns are cut before the escaping, which may widen them.
      std::string base_shown = shown(base, 9), ext_shown = shown(ext, 3);
      if (size == 0xFFFFFFFF) {
        std::printf("%-9s    <DIR>     %2.2i.%2.2i.%4.4i  %2.2i.%2.2i\n", base_shown.c_str(), day, month, year, hour,
                    minute);
      } else {
        std::printf("%-9s%-3s %8li  %2.2i.%2.2i.%4.4i  %2.2i.%2.2i\n", base_shown.c_str(), ext_shown.c_str(),
                    long(size), day, month, year, hour, minute);
      }
      ++total;
    }
    bool more = capi_word(get_msg + 20) & 2;
    // Answered only after the entry is printed, since the response gives the data buffer back to
    // CAPI.
    capi_sendf(appl_id, DATA_B3_RESP, NCCIcode, capi_word(get_msg + 6), "w", unsigned(capi_word(get_msg + 18)));
    if (!more) {
      send_block("OK", 2, d_bit);
      return wait_for(DATA_B3_CONF, 0) == 0 ? 0 : 6;
    }
  }
}
