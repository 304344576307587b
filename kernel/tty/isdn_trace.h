/* Trace lines of the ISDN layer: "[%p:%s] " with the channel and its name; errors start "A: ". */
#pragma once

#include "isdn.h"
#include "vorn_dbg.h"

#define ISDN_TRC(args) DBG_TRC(args)
#define ISDN_ERR(args) DBG_ERR(args)
#define SIG_TRC(args)             \
  do {                            \
    if (vorns_tty_debug_sig)      \
      DBG_TRC(args);              \
  } while (0)
/* Network traces: DebugNet for all but N_DATA, DebugNetData for everything. */
#define NET_TRC(code, args)                                                                   \
  do {                                                                                        \
    if (vorns_tty_debug_net_data || (vorns_tty_debug_net && ((code) & N_CODE_MASK) != N_DATA)) \
      DBG_TRC(args);                                                                          \
  } while (0)

/* Channel helpers shared by the layer's files. */
static inline void isdn_set_state(isdn_channel* ch, isdn_channel_state state) { ch->state = (vorn_u8)state; }
static inline vorn_u32 isdn_channel_number(const isdn_channel* ch) { return (vorn_u32)(ch - Machine.channels) + 1; }
static inline isdn_channel* isdn_channel_of(vorn_u32 number) {
  return number >= 1 && (int)number <= Machine.channel_count ? &Machine.channels[number - 1] : nullptr;
}

/* The card's callbacks of a channel's signalling and network entity (isdn_callbacks.cpp). */
void isdnSigCallback(vorn_entity* e);
void isdnNetCallback(vorn_entity* e);

/* Finds element `code` (escape: inside an escape element) in a list; its content or null. */
const vorn_u8* isdn_find_ie(const vorn_u8* data, int length, vorn_u8 code, vorn_u8 escape, int* content_length);

/* One element findinfo looks for: codeset (0x7F for an escape element's sub-code) and code in,
 * length (ISDN_INFO_ABSENT when not found, ISDN_INFO_SINGLE for a single-octet element, whose
 * low four bits go to `order`), content (never null) and order out. */
struct isdn_info {
  vorn_u8 codeset;
  vorn_u8 code; /* 0 ends the table */
  vorn_u8 order;
  vorn_u8 length;
  const vorn_u8* content;
};
#define ISDN_INFO_ABSENT 0xFF
#define ISDN_INFO_SINGLE 0x80
/* Finds the table's elements in a list, each the first of its codeset and code, following the
 * codeset shifts (0x9n: n from here on, or with bit 0x08 for the next element only); returns the
 * number found. */
int findinfo(isdn_info* table, const vorn_u8* list, int length);
