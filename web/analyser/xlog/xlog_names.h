// The formatter's name tables: {code, text} rows ended by a null text.
#pragma once

struct XlogName {
  unsigned code;
  const char* text;
};

// The row's text for code, or null.
const char* xlog_find_name(const XlogName* table, unsigned code);

extern const char* const ll_name[14];  // layer-2 events 1-13 (0 unused)
extern const char* const ns_name[13];  // network-layer messages, index (code - 1) & 15
extern const char* const l1_name[11];  // layer-1 states 0-10
extern const XlogName capi20_command[];
extern const XlogName capi20_subcommand[];
extern const XlogName capi11_command[];
extern const XlogName capi11_subcommand[];
extern const char* const hex_digit_table;
extern const char* const rev_hex_digit_table;

// The ns_name text of a network code byte, or null (its low four bits minus one select it).
const char* xlog_network_name(unsigned code);
// "DSIG_ID", "NL_ID" ... for an entity id, else null.
const char* xlog_entity_id_name(unsigned id);
