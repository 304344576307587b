/*
 * Turns the numeric codes in card log records into the text the formatter prints. Tables of {code,
 * text} rows are searched from the top by xlog_find_name, while the plain arrays are indexed
 * directly. Return codes, signalling requests and management requests have functions that write
 * the name to a buffer the caller supplies, or the code in hex when no row matches. The tables are
 * constant and no call leaves state behind, so calls may come in any order.
 */
#include "xlog_names.h"

#include <cstdio>

#include "xlog.h"

// A const object at namespace scope is private to its source file unless it was declared extern
// first, so including xlog_names.h above is what lets other files link to these tables.
const char* const hex_digit_table = "0123456789ABCDEF";
// Digit for a four-bit value with its bits in mirrored order: 1 (0001) gives 8 (1000) and 3 (0011)
// gives C (1100).
const char* const rev_hex_digit_table = "084C2A6E195D3B7F";

const char* const ll_name[14] = {"",      "LL_UDATA", "LL_ESTABLISH", "LL_RELEASE", "LL_DATA", "LL_LOCAL", "LL_REMOTE",
                                 "",      "LL_TEST",  "LL_MDATA",     "LL_BUDATA",  "",        "LL_XID",   "LL_XID_R"};

const char* const ns_name[13] = {"N-MDATA", "N-CONNECT", "N-CONNECT ACK", "N-DISC",     "N-DISC ACK",
                                 "N-RESET", "N-RESET ACK", "N-DATA",      "N-EDATA",    "N-UDATA",
                                 "N-BDATA", "N-DATA ACK",  "N-EDATA ACK"};

const char* const l1_name[11] = {"SYNC_LOST", "SYNC_GAINED", "L1_DOWN", "L1_UP",  "ACTIVATION_REQ", "PS1_DOWN",
                                 "PS1_UP",    "L1_FC1",      "L1_FC2",  "L1_FC3", "L1_FC4"};

const XlogName capi20_command[] = {
    {0x01, "ALERT"},          {0x02, "CONNECT"},      {0x03, "CONNECT_ACTIVE"},        {0x04, "DISCONNECT"},
    {0x05, "LISTEN"},         {0x08, "INFO"},         {0x41, "SELECT_B"},              {0x80, "FACILITY"},
    {0x82, "CONNECT_B3"},     {0x83, "CONNECT_B3_ACTIVE"}, {0x84, "DISCONNECT_B3"},    {0x86, "DATA_B3"},
    {0x87, "RESET_B3"},       {0x88, "CONNECT_B3_T90_ACTIVE"}, {0xD4, "PORTABILITY"}, {0xFF, "MANUFACTURER"},
    {0, nullptr}};
const XlogName capi20_subcommand[] = {{0x80, "REQ"}, {0x81, "CON"}, {0x82, "IND"}, {0x83, "RES"}, {0, nullptr}};

// Kept apart from the CAPI 2.0 rows because the same number can differ in meaning: 0x08 is DATA
// here and INFO there. The subcommands differ too, starting at 0x00 here and at 0x80 there.
const XlogName capi11_command[] = {
    {0x01, "RESET_B3"},     {0x02, "CONNECT"},      {0x03, "CONNECT_ACTIVE"},    {0x04, "DISCONNECT"},
    {0x05, "LISTEN"},       {0x06, "GET_PARMS"},    {0x07, "INFO"},              {0x08, "DATA"},
    {0x09, "CONNECT_INFO"}, {0x40, "SELECT_B2"},    {0x80, "SELECT_B3"},         {0x81, "LISTEN_B3"},
    {0x82, "CONNECT_B3"},   {0x83, "CONNECT_B3_ACTIVE"}, {0x84, "DISCONNECT_B3"}, {0x85, "GET_B3_PARMS"},
    {0x86, "DATA_B3"},      {0x87, "HANDSET"},      {0, nullptr}};
const XlogName capi11_subcommand[] = {{0x00, "REQ"}, {0x01, "CON"}, {0x02, "IND"}, {0x03, "RES"}, {0, nullptr}};

// A null text ends the search, not a code of 0, because 0 is a real code in capi11_subcommand and
// entity_ids. A table without that last row would be read past its end. If a code appeared twice,
// the first row would win.
const char* xlog_find_name(const XlogName* table, unsigned code) {
  for (; table->text != nullptr; table++)
    if (table->code == code) return table->text;
  return nullptr;
}

const char* xlog_network_name(unsigned code) {
  // Adding 15 modulo 16 subtracts 1 without going below zero. Code 0x02 gives 1, N-CONNECT, and so
  // does 0x12, since the high four bits drop out. Low bits of 0, 14 and 15 give 15, 13 and 14,
  // which lie past the table and return null.
  unsigned k = (code + 15) % 16;
  return k <= 12 ? ns_name[k] : nullptr;
}

static const XlogName entity_ids[] = {{0x00, "DSIG_ID"},  {0x20, "NL_ID"},  {0x60, "BLLC_ID"}, {0x80, "TASK_ID"},
                                      {0xA0, "TIMER_ID"}, {0xC0, "TEL_ID"}, {0xE0, "MAN_ID"},  {0, nullptr}};

const char* xlog_entity_id_name(unsigned id) { return xlog_find_name(entity_ids, id); }

static const XlogName return_codes[] = {
    {0xFF, "OK"},          {0xFE, "TIMER_INT"},     {0xFD, "READY_INT"}, {0xFC, "OK_FC"},    {0xEF, "ASSIGN_OK"},
    {0x01, "UNKNOWN_COMMAND"}, {0x02, "WRONG_COMMAND"}, {0x03, "WRONG_ID"}, {0x04, "WRONG_CH"}, {0x05, "UNKNOWN_IE"},
    {0x06, "WRONG_IE"},    {0x07, "OUT_OF_RESOURCES"}, {0x10, "N_FLOW_CONTROL"}, {0, nullptr}};

// The name of a return code, or the code as "%02x".
static void returnCodeName(unsigned code, char* destination) {
  const char* name = xlog_find_name(return_codes, code);
  if (name != nullptr)
    snprintf(destination, vornXlogNameSize, "%s", name);
  else
    snprintf(destination, vornXlogNameSize, "%02x", code & 0xFF);
}

// The destination must have room for vornXlogNameSize characters, the bound every snprintf on this
// path is given. Bits of code above the low byte are ignored.
void rc2str(unsigned code, char* destination) {
  code &= 0xFF;
  if (code != 0xE0) {
    returnCodeName(code, destination);
    return;
  }
  // The low five bits named like the codes below 0x20; none set shows the code itself.
  unsigned bits = code & 0x1F;
  const char* name = xlog_find_name(return_codes, bits);
  if (bits != 0 && name != nullptr)
    snprintf(destination, vornXlogNameSize, "ASSIGN_RC | %s", name);
  else
    snprintf(destination, vornXlogNameSize, "ASSIGN_RC | %02x", bits == 0 ? code : bits);
}

struct XlogRequestName {
  unsigned code;
  const char* request;
  const char* indication;  // null: the request's name
};

static const XlogRequestName signalling[] = {
    {1, "CALL_REQ", "CALL_CON"},   {2, "LISTEN_REQ", "CALL_IND"}, {3, "HANGUP", nullptr},
    {4, "SUSPEND", nullptr},       {5, "RESUME", nullptr},        {6, "SUSPEND_REJ", nullptr},
    {8, "USER_DATA", nullptr},     {9, "CONGESTION", nullptr},    {10, "INDICATE_REQ", "INDICATE_IND"},
    {11, "CALL_RES", nullptr},     {12, "CALL_ALERT", nullptr},   {13, "INFO_REQ", "INFO_IND"},
    {14, "REJECT", nullptr},       {15, "RESOURCES", nullptr},    {16, "TEL_CTRL", nullptr},
    {17, "STATUS_REQ", nullptr},   {18, "FAC_REG_REQ", nullptr},  {19, "FAC_REG_ACK", nullptr},
    {20, "FAC_REG_REJ", nullptr},  {21, "CALL_COMPLETE", nullptr}, {25, "FACILITY_REQ", nullptr},
    {26, "FACILITY_IND", nullptr}, {29, "SIG_CTRL", nullptr},     {30, "DSP_CTRL", nullptr},
    {31, "LAW_REQ", nullptr},      {41, "S_SERVICE", nullptr},    {42, "S_SERVICE_REJ", nullptr},
    {43, "S_SUPPORTED", nullptr},  {44, "STATUS_ENQ", nullptr},   {48, "SSEXT_REQ", nullptr},
    {49, "SSEXT_IND", nullptr},    {65, "VSWITCH_REQ", nullptr},  {66, "VSWITCH_IND", nullptr},
    {67, "MWI_POLL", nullptr},     {68, "CALL_PEND_NOTIFY", nullptr}, {254, "UREMOVE", nullptr},
    {255, "REMOVE", nullptr},      {0, nullptr, nullptr}};

static const XlogRequestName management[] = {
    {1, "ASSIGN", nullptr},        {2, "MAN_READ", "MAN_INFO_IND"}, {3, "MAN_WRITE", "MAN_EVENT_IND"},
    {4, "MAN_EXECUTE", "MAN_TRACE_IND"}, {5, "MAN_EVENT_ON", nullptr}, {6, "MAN_EVENT_OFF", nullptr},
    {7, "MAN_LOCK", nullptr},      {8, "MAN_UNLOCK", nullptr},    {254, "UREMOVE", nullptr},
    {255, "REMOVE", nullptr},      {0, nullptr, nullptr}};

static void requestName(const XlogRequestName* table, const char* prefix, unsigned code, char* destination,
                        int request) {
  code &= 0xFF;
  for (; table->request != nullptr; table++) {
    if (table->code != code) continue;
    // Signalling code 2 reads LISTEN_REQ as a request and CALL_IND as an indication; code 3 reads
    // HANGUP both ways, since its indication is null.
    const char* name = request == 0 && table->indication != nullptr ? table->indication : table->request;
    snprintf(destination, vornXlogNameSize, "%s%s", prefix, name);
    return;
  }
  // Reached when no row matches: signalling code 7 comes out as "S-UNKNOWN(07)".
  snprintf(destination, vornXlogNameSize, "%sUNKNOWN(%02x)", prefix, code);
}

void encode_sig_req(unsigned code, char* destination, int request) {
  requestName(signalling, "S-", code, destination, request);
}

void encode_man_req(unsigned code, char* destination, int request) {
  requestName(management, "M-", code, destination, request);
}
