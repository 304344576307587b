/* TTY of the management tree "TTY": the port counts and, in range directories of 50, every port
 * with its state and the data of its call; a port's DTR can be dropped from here. */
#include "isdn.h"
#include "port.h"
#include "sys.h"
#include "tty_dev.h"
#include "tty_mgmt.h"
#include "tty_module.h"
#include "vorn_dbg.h"

// Turns a numbered entry into a port number counted from 1, with 0 for no such port. Entry 3 of
// TTY51-100 is 50 + 3 = port 53, present if there are at least 53 channels. Entries above 50 are
// refused because they belong to the next range.
static int port_index(man_ctxt* c, int up) {
  int n = mgmt_entry_number(c, up);
  long p = mgmt_range_base(c, up + 1) + n;
  return n >= 1 && n <= MGMT_RANGE && p >= 1 && p <= Channel_Count ? (int)p : 0;
}

// These values travel as the argument of the records in port_entry_table and select the case in
// port_field_value, so a new field needs an entry in all three places.
enum port_field {
  PF_NR, PF_OPEN, PF_DCD, PF_CONNECTED, PF_SYSTEM_NAME, PF_INTERNAL_NAME, PF_PROTOCOL, PF_PROTOCOL_NAME, PF_PROFILE,
  PF_AT_INIT, PF_CID, PF_DID, PF_CHANNEL, PF_CHANNEL_ID, PF_MODE, PF_TX_SPEED, PF_RX_SPEED, PF_BAUD, PF_PORT_STATE,
  PF_CHANNEL_STATE, PF_DTR_DROP,
};

// Indexed by the protocol number of the connection, so the order matters; port_field_value checks
// for 16 and above before it looks here.
static const char* const protocol_names[16] = {"DETECTION", "X.75", "V.110SYNC", "V.110", "SYNCMODEM", "MODEM",
                                               "V.120", "FAX", "VOICE", "HDLC", "BTX", "EXT", "X.75v42bis",
                                               "PIAFS32K", "PIAFS64KFIX", "PIAFS64KVAR"};

// Runs under the global lock that port_value takes. The port may be null, in which case most
// fields still answer with a neutral value and the two names are left out. A true has_call implies
// a port, so cases that test it use the pointer without a further check.
static void* port_field_value(Port* p, int index, int field) {
  int has_call = p && p->at.call_data_valid;
  int protocol = has_call ? p->at.conn_info.protocol : 0;
  switch (field) {
    case PF_NR: return mgmt_number((vorn_u32)index);
    // Being open is asked separately: a port that ttyFindPort knows need not be one that
    // vorn_tty_get_port returns.
    case PF_OPEN: return mgmt_text(vorn_tty_get_port(index) ? "YES" : "NO");
    case PF_DCD: return mgmt_text(p && (*p->pMsr & MS_RLSD_ON) ? "ON" : "OFF");
    case PF_CONNECTED: return mgmt_text(p && p->at.call ? "YES" : "NO");
    case PF_SYSTEM_NAME:
      if (!p)
        return nullptr;
      vorn_snprintf(mgmt_scratch, sizeof(mgmt_scratch), "ttyvs%02d", index);
      return mgmt_scratch;
    case PF_INTERNAL_NAME: return p ? mgmt_text(p->name) : nullptr;
    case PF_PROTOCOL: return mgmt_byte((vorn_u8)protocol);
    case PF_PROTOCOL_NAME:
      return mgmt_text(!has_call ? "none" : protocol < 16 ? protocol_names[protocol] : "unknown");
    // 255 stands for no profile, and the AtInit field turns it into an empty text.
    case PF_PROFILE: return mgmt_byte(has_call ? (vorn_u8)atGetProfile(protocol) : 255);
    case PF_AT_INIT: {
      int profile = has_call ? atGetProfile(protocol) : 255;
      if (profile == 255)
        return mgmt_text("");
      vorn_snprintf(mgmt_scratch, sizeof(mgmt_scratch), "AT&F%d", profile);
      return mgmt_scratch;
    }
    case PF_CID: return mgmt_text(p ? p->at.cid_text : "");
    case PF_DID: return mgmt_text(p ? p->at.parms.called : "");
    // The channel fields depend on a call being attached, whereas rates, mode and protocol depend
    // on the call data being marked valid; the two conditions are tested apart.
    case PF_CHANNEL: return mgmt_number(p && p->at.call ? isdn_channel_number_of(p->at.call) : 0);
    case PF_CHANNEL_ID: return mgmt_text(p && p->at.call ? p->at.call->name : "");
    case PF_MODE: return mgmt_byte(has_call ? p->at.parms.port_mode : 255);
    case PF_TX_SPEED: return mgmt_number(has_call ? p->at.conn_info.tx_rate : 0);
    case PF_RX_SPEED: return mgmt_number(has_call ? p->at.conn_info.rx_rate : 0);
    case PF_BAUD: return mgmt_byte(has_call ? p->at.s.p[P_RATE] : 0);
    // Without a port, state 0 is shown. The number follows the name in brackets so that the raw
    // state can be read as well.
    case PF_PORT_STATE: {
      int state = p ? p->at.state : 0;
      vorn_snprintf(mgmt_scratch, sizeof(mgmt_scratch), "%s (%d)", atState(state), state);
      return mgmt_scratch;
    }
    case PF_CHANNEL_STATE: {
      int state = p && p->at.call ? p->at.call->state : 0;
      vorn_snprintf(mgmt_scratch, sizeof(mgmt_scratch), "%s (%d)", isdnStateName(state), state);
      return mgmt_scratch;
    }
    default: return nullptr;
  }
}

// Handles every record below one port, the DTR drop included. The answers are null or lie in the
// scratch values, never inside the port, so they can still be used once the lock is released.
static void* port_value(void*, man_ctxt* c, int op, void*) {
  int index = port_index(c, 1);
  if (!index)
    return nullptr;
  int field = (int)c->record->argument.number;
  // The lock is held from the lookup to the last use of the port, so that the pointer and the call
  // behind it stay consistent while the fields are read.
  unsigned long saved = quarn_splimp();
  Port* p = ttyFindPort(index);
  void* result = nullptr;
  // Tested before the read branch, so reading this record gives nothing, and executing it does
  // nothing when the port does not exist.
  if (field == PF_DTR_DROP) {
    if (op == MAN_OP_EXECUTE && p) {
      DBG_LOG(("[%p:%s] Management DTR DROP", p, p->name));
      atDtrOff(p);
    }
  } else if (op == MAN_OP_READ) {
    result = port_field_value(p, index, field);
  }
  quarn_splx(saved);
  return result;
}

// Builds a record without the writable flag; text fields pass length 0, numbers their size in
// bytes, which must agree with the mgmt_number or mgmt_byte answer of the field.
#define PORT_VALUE(name, type, len, field) \
  {name, type, 0, MAN_FLAG_HANDLER, len, {.handler = port_value}, {.number = field}}

static const man_var port_entry_table[] = {
    PORT_VALUE("Nr", MIF_UINT, 4, PF_NR),
    PORT_VALUE("Open", MIF_ASCIIZ, 0, PF_OPEN),
    PORT_VALUE("DCD", MIF_ASCIIZ, 0, PF_DCD),
    PORT_VALUE("Connected", MIF_ASCIIZ, 0, PF_CONNECTED),
    PORT_VALUE("SystemName", MIF_ASCIIZ, 0, PF_SYSTEM_NAME),
    PORT_VALUE("InternalName", MIF_ASCIIZ, 0, PF_INTERNAL_NAME),
    PORT_VALUE("Protocol", MIF_UINT, 1, PF_PROTOCOL),
    PORT_VALUE("ProtocolName", MIF_ASCIIZ, 0, PF_PROTOCOL_NAME),
    PORT_VALUE("Profile", MIF_UINT, 1, PF_PROFILE),
    PORT_VALUE("AtInit", MIF_ASCIIZ, 0, PF_AT_INIT),
    PORT_VALUE("CID", MIF_ASCIIZ, 0, PF_CID),
    PORT_VALUE("DID", MIF_ASCIIZ, 0, PF_DID),
    PORT_VALUE("Channel", MIF_HINT, 4, PF_CHANNEL),
    PORT_VALUE("ChannelId", MIF_ASCIIZ, 0, PF_CHANNEL_ID),
    PORT_VALUE("Mode", MIF_UINT, 1, PF_MODE),
    PORT_VALUE("TxSpeed", MIF_UINT, 4, PF_TX_SPEED),
    PORT_VALUE("RxSpeed", MIF_UINT, 4, PF_RX_SPEED),
    PORT_VALUE("Baud", MIF_UINT, 1, PF_BAUD),
    PORT_VALUE("PortState", MIF_ASCIIZ, 0, PF_PORT_STATE),
    PORT_VALUE("ChannelState", MIF_ASCIIZ, 0, PF_CHANNEL_STATE),
    {"DTR drop", MIF_EXECUTE, 0, MAN_FLAG_LAST, 0, {.handler = port_value}, {.number = PF_DTR_DROP}},
};

static void* port_dir(void*, man_ctxt* c, int op, void*) {
  return mgmt_directory(op, port_entry_table, port_index(c, 0) != 0);
}

static const man_var port_range_table[] = {
    {"T", MIF_DIR, 0, MAN_FLAG_HANDLER | MAN_FLAG_ENUMERATED | MAN_FLAG_LAST, 0, {.handler = port_dir},
     {.pointer = &kova_man_max_enums}},
};

static void* port_range(void*, man_ctxt* c, int op, void*) {
  // A range appears if at least its first port exists: with 60 channels the bases 0 and 50 are
  // shown and 100 is not.
  return mgmt_directory(op, port_range_table, c->index < Channel_Count);
}

// The argument selects the count: 0 all channels, 1 the open ports, anything else the open ports
// with a call attached. The cases leave through break, so the lock is released in one place.
static void* tty_counts(void*, man_ctxt* c, int op, void*) {
  if (op != MAN_OP_READ)
    return nullptr;
  unsigned long saved = quarn_splimp();
  vorn_u32 n = 0;
  switch (c->record->argument.number) {
    case 0: n = (vorn_u32)Channel_Count; break;
    case 1:
      for (int i = 1; i <= Channel_Count; i++)
        n += vorn_tty_get_port(i) != nullptr;
      break;
    default:
      for (int i = 1; i <= Channel_Count; i++) {
        Port* p = vorn_tty_get_port(i);
        // The condition adds 1 or 0, and a port that is not open is skipped before its call is
        // looked at.
        n += p && p->at.call;
      }
      break;
  }
  quarn_splx(saved);
  // A zero hides the Count record alone; Open and Connected are shown as 0.
  if (c->record->argument.number == 0 && !n)
    return nullptr;
  return mgmt_number(n);
}

#define PORT_RANGE(name, base) {name, MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = port_range}, {.number = base}}

// The ranges reach to port 550 whatever is installed, as port_range hides those that start beyond
// the channel count.
const man_var tty_table[] = {
    {"Count", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = tty_counts}, {.number = 0}},
    {"Open", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = tty_counts}, {.number = 1}},
    {"Connected", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = tty_counts}, {.number = 2}},
    PORT_RANGE("TTY1-50", 0), PORT_RANGE("TTY51-100", 50), PORT_RANGE("TTY101-150", 100),
    PORT_RANGE("TTY151-200", 150), PORT_RANGE("TTY201-250", 200), PORT_RANGE("TTY251-300", 250),
    PORT_RANGE("TTY301-350", 300), PORT_RANGE("TTY351-400", 350), PORT_RANGE("TTY401-450", 400),
    PORT_RANGE("TTY451-500", 450),
    {"TTY501-550", MIF_DIR, 0, MAN_FLAG_HANDLER | MAN_FLAG_LAST, 0, {.handler = port_range}, {.number = 500}},
};
