/* The management tree "TTY": version, global options, call filters, ports, fax statistics and
 * the debug switches; and the glue that serves the management adapter on the driver thread
 * under the global lock. */
#include <string.h>

#include "isdn.h"
#include "port.h"
#include "sys.h"
#include "tty_dev.h"
#include "tty_fax_stats.h"
#include "tty_module.h"
#include "vorn_dbg.h"
#include "vorn_man_drv.h"

#define RANGE 50
#define TTY_RANGES 11
#define FILTER_RANGES 4

static vorn_u32 MIFVer = 0x115;
static vorn_u32 n_call_filters = N_CALL_FILTERS;
static vorn_i32 kova_man_max_enums = 99;

/* Values handed back by read handlers; the adapter is served one request at a time. */
static vorn_u32 scratch_number;
static vorn_u8 scratch_byte;
static char scratch_text[128];

static void* number(vorn_u32 value) {
  scratch_number = value;
  return &scratch_number;
}
static void* byte(vorn_u8 value) {
  scratch_byte = value;
  return &scratch_byte;
}
static void* text(const char* value) {
  vorn_snprintf(scratch_text, sizeof(scratch_text), "%s", value);
  return scratch_text;
}

/* The handler's answer for a directory: its table when opened, present or absent when read. An
 * absent directory cannot be opened either, so nothing below it is found. */
static void* directory(int op, const man_var* table, int present) {
  if (!present)
    return nullptr;
  if (op == MAN_OP_OPEN_DIR)
    return (void*)table;
  return op == MAN_OP_READ ? (void*)"" : nullptr;
}

/* The enclosing enumerated entry (its number) and the range directory above it (its base). */
static int entry_number(man_ctxt* c, int up) { return c[up].number; }
static long range_base(man_ctxt* c, int up) { return c[up].index; }

static void* global_options_proc(void* value, man_ctxt* c, int op, void*) {
  vorn_u32 bit = (vorn_u32)c->record->argument.number;
  if (op == MAN_OP_READ)
    return byte(global_options & bit ? 1 : 0);
  if (op == MAN_OP_WRITE) {
    if (*static_cast<vorn_u8*>(value))
      global_options |= bit;
    else
      global_options &= ~bit;
  }
  return nullptr;
}

static void* cause_proc(void* value, man_ctxt*, int op, void*) {
  if (op == MAN_OP_READ)
    return &ports_unavailable_cause;
  if (op == MAN_OP_WRITE)
    ports_unavailable_cause = *static_cast<vorn_u8*>(value) & 0x7F;
  return nullptr;
}

static const man_var global_options_table[] = {
    {"GlobalOptionsRaw", MIF_HINT, MAN_ACCESS_WRITABLE, 0, 4, {.data = &global_options}},
    {"FAX_FORCE_ECM", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x01}},
    {"FAX_FORCE_V34", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x02}},
    {"FAX_FORCE_SEP_SUB_PWD", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x04}},
    {"VORN_FAX_ALLOW_V34_CODES", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x08}},
    {"VORN_FAX_ALLOW_HIRES", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x10}},
    {"VORN_ISDN_IGNORE_NUMBER_TYPE", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = global_options_proc}, {.number = 0x20}},
    {"TTY_INIT", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, 0, 64, {.data = vorn_tty_init_prm}},
    {"Cause", MIF_HINT, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 1, {.handler = cause_proc}},
    {"WaitSigDisc", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_LAST, 4, {.data = &vorns_tty_wait_sig_disc}},
};

/* Call filters. */
static vorn_call_filter_entry* filter_of(man_ctxt* c, int up) {
  long e = range_base(c, up + 1) + entry_number(c, up) - 1;
  return entry_number(c, up) <= RANGE && e >= 0 && e < N_CALL_FILTERS ? &vorn_tty_call_filter.entries[e] : nullptr;
}

static void* filter_value(void* value, man_ctxt* c, int op, void*) {
  vorn_call_filter_entry* f = filter_of(c, 1);
  if (!f)
    return nullptr;
  switch (c->record->argument.number) {
    case 0:
      return op == MAN_OP_READ ? number((vorn_u32)(f - vorn_tty_call_filter.entries) + 1) : nullptr;
    case 1:
      if (op == MAN_OP_READ)
        return f->number;
      if (op == MAN_OP_WRITE) {
        const char* v = static_cast<const char*>(value);
        if (!f->number[0] && v[0])
          vorn_tty_call_filter.count++;
        else if (f->number[0] && !v[0] && vorn_tty_call_filter.count > 0)
          vorn_tty_call_filter.count--;
        vorn_snprintf(f->number, 46, "%s", v);
      }
      return nullptr;
    case 2:
      if (op == MAN_OP_READ) {
        const char* name = vorn_tty_isdn_get_protocol_name(f->protocol_index);
        if (!name || !name[0])
          f->protocol_index = 0;
        return text(vorn_tty_isdn_get_protocol_name(f->protocol_index));
      }
      if (op == MAN_OP_WRITE) {
        const char* name;
        for (int i = 0; (name = vorn_tty_isdn_get_protocol_name(i)); i++) {
          if (name[0] && !str_i_cmp(name, static_cast<const char*>(value))) {
            f->protocol_index = (vorn_u8)i;
            break;
          }
        }
      }
      return nullptr;
    default:
      if (op == MAN_OP_EXECUTE) {
        if (f->number[0] && vorn_tty_call_filter.count > 0)
          vorn_tty_call_filter.count--;
        f->number[0] = 0;
        f->protocol_index = 0;
      }
      return nullptr;
  }
}

static const man_var filter_entry_table[] = {
    {"Nr", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = filter_value}, {.number = 0}},
    {"Number", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 46, {.handler = filter_value}, {.number = 1}},
    {"Protocol", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 24, {.handler = filter_value}, {.number = 2}},
    {"Reset", MIF_EXECUTE, 0, MAN_FLAG_LAST, 0, {.handler = filter_value}, {.number = 3}},
};

static void* filter_dir(void*, man_ctxt* c, int op, void*) {
  return directory(op, filter_entry_table, filter_of(c, 0) != nullptr);
}

static const man_var filter_range_table[] = {
    {"F", MIF_DIR, 0, MAN_FLAG_HANDLER | MAN_FLAG_ENUMERATED | MAN_FLAG_LAST, 0, {.handler = filter_dir},
     {.pointer = &kova_man_max_enums}},
};

static void* filter_range(void*, man_ctxt* c, int op, void*) {
  return directory(op, filter_range_table, c->index < N_CALL_FILTERS);
}

static void* filter_info(void*, man_ctxt* c, int op, void*) {
  if (op != MAN_OP_READ)
    return nullptr;
  if (c->record->argument.number == 0)
    return number(vorn_tty_call_filter.count);
  scratch_text[0] = 0;
  int n = 0;
  for (int i = 0; vorn_tty_isdn_get_protocol_name(i); i++) {
    const char* name = vorn_tty_isdn_get_protocol_name(i);
    if (name[0])
      n += vorn_snprintf(scratch_text + n, (int)sizeof(scratch_text) - n, "%s%s", n ? ", " : "", name);
  }
  return scratch_text;
}

static void* reset_filters(void*, man_ctxt*, int op, void*) {
  if (op == MAN_OP_EXECUTE) {
    unsigned long saved = quarn_splimp();
    memset(&vorn_tty_call_filter, 0, sizeof(vorn_tty_call_filter));
    quarn_splx(saved);
  }
  return nullptr;
}

static const man_var call_filter_table[] = {
    {"TotalFilters", MIF_UINT, 0, 0, 4, {.data = &n_call_filters}},
    {"ActiveFilters", MIF_INT, 0, MAN_FLAG_HANDLER, 4, {.handler = filter_info}, {.number = 0}},
    {"AvailableProtocols", MIF_ASCIIZ, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_info}, {.number = 1}},
    {"F1-50", MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_range}, {.number = 0}},
    {"F51-100", MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_range}, {.number = 50}},
    {"F101-150", MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_range}, {.number = 100}},
    {"F151-200", MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = filter_range}, {.number = 150}},
    {"Reset", MIF_EXECUTE, 0, MAN_FLAG_LAST, 0, {.handler = reset_filters}},
};

/* Ports. */
static int port_index(man_ctxt* c, int up) {
  int n = entry_number(c, up);
  long p = range_base(c, up + 1) + n;
  return n >= 1 && n <= RANGE && p >= 1 && p <= Channel_Count ? (int)p : 0;
}

enum port_field {
  PF_NR, PF_OPEN, PF_DCD, PF_CONNECTED, PF_SYSTEM_NAME, PF_INTERNAL_NAME, PF_PROTOCOL, PF_PROTOCOL_NAME, PF_PROFILE,
  PF_AT_INIT, PF_CID, PF_DID, PF_CHANNEL, PF_CHANNEL_ID, PF_MODE, PF_TX_SPEED, PF_RX_SPEED, PF_BAUD, PF_PORT_STATE,
  PF_CHANNEL_STATE, PF_DTR_DROP,
};

static const char* const protocol_names[16] = {"DETECTION", "X.75", "V.110SYNC", "V.110", "SYNCMODEM", "MODEM",
                                               "V.120", "FAX", "VOICE", "HDLC", "BTX", "EXT", "X.75v42bis",
                                               "PIAFS32K", "PIAFS64KFIX", "PIAFS64KVAR"};

static void* port_field_value(Port* p, int index, int field) {
  int has_call = p && p->at.call_data_valid;
  int protocol = has_call ? p->at.conn_info.protocol : 0;
  switch (field) {
    case PF_NR: return number((vorn_u32)index);
    case PF_OPEN: return text(vorn_tty_get_port(index) ? "YES" : "NO");
    case PF_DCD: return text(p && (*p->pMsr & MS_RLSD_ON) ? "ON" : "OFF");
    case PF_CONNECTED: return text(p && p->at.call ? "YES" : "NO");
    case PF_SYSTEM_NAME:
      if (!p)
        return nullptr;
      vorn_snprintf(scratch_text, sizeof(scratch_text), "ttyvs%02d", index);
      return scratch_text;
    case PF_INTERNAL_NAME: return p ? text(p->name) : nullptr;
    case PF_PROTOCOL: return byte((vorn_u8)protocol);
    case PF_PROTOCOL_NAME:
      return text(!has_call ? "none" : protocol < 16 ? protocol_names[protocol] : "unknown");
    case PF_PROFILE: return byte(has_call ? (vorn_u8)atGetProfile(protocol) : 255);
    case PF_AT_INIT: {
      int profile = has_call ? atGetProfile(protocol) : 255;
      if (profile == 255)
        return text("");
      vorn_snprintf(scratch_text, sizeof(scratch_text), "AT&F%d", profile);
      return scratch_text;
    }
    case PF_CID: return text(p ? p->at.cid_text : "");
    case PF_DID: return text(p ? p->at.parms.called : "");
    case PF_CHANNEL: return number(p && p->at.call ? isdn_channel_number_of(p->at.call) : 0);
    case PF_CHANNEL_ID: return text(p && p->at.call ? p->at.call->name : "");
    case PF_MODE: return byte(has_call ? p->at.parms.port_mode : 255);
    case PF_TX_SPEED: return number(has_call ? p->at.conn_info.tx_rate : 0);
    case PF_RX_SPEED: return number(has_call ? p->at.conn_info.rx_rate : 0);
    case PF_BAUD: return byte(has_call ? p->at.s.p[P_RATE] : 0);
    case PF_PORT_STATE: {
      int state = p ? p->at.state : 0;
      vorn_snprintf(scratch_text, sizeof(scratch_text), "%s (%d)", atState(state), state);
      return scratch_text;
    }
    case PF_CHANNEL_STATE: {
      int state = p && p->at.call ? p->at.call->state : 0;
      vorn_snprintf(scratch_text, sizeof(scratch_text), "%s (%d)", isdnStateName(state), state);
      return scratch_text;
    }
    default: return nullptr;
  }
}

static void* port_value(void*, man_ctxt* c, int op, void*) {
  int index = port_index(c, 1);
  if (!index)
    return nullptr;
  int field = (int)c->record->argument.number;
  unsigned long saved = quarn_splimp();
  Port* p = ttyFindPort(index);
  void* result = nullptr;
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
  return directory(op, port_entry_table, port_index(c, 0) != 0);
}

static const man_var port_range_table[] = {
    {"T", MIF_DIR, 0, MAN_FLAG_HANDLER | MAN_FLAG_ENUMERATED | MAN_FLAG_LAST, 0, {.handler = port_dir},
     {.pointer = &kova_man_max_enums}},
};

static void* port_range(void*, man_ctxt* c, int op, void*) {
  return directory(op, port_range_table, c->index < Channel_Count);
}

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
        n += p && p->at.call;
      }
      break;
  }
  quarn_splx(saved);
  if (c->record->argument.number == 0 && !n)
    return nullptr;
  return number(n);
}

#define PORT_RANGE(name, base) {name, MIF_DIR, 0, MAN_FLAG_HANDLER, 0, {.handler = port_range}, {.number = base}}

static const man_var tty_table[] = {
    {"Count", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = tty_counts}, {.number = 0}},
    {"Open", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = tty_counts}, {.number = 1}},
    {"Connected", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = tty_counts}, {.number = 2}},
    PORT_RANGE("TTY1-50", 0), PORT_RANGE("TTY51-100", 50), PORT_RANGE("TTY101-150", 100),
    PORT_RANGE("TTY151-200", 150), PORT_RANGE("TTY201-250", 200), PORT_RANGE("TTY251-300", 250),
    PORT_RANGE("TTY301-350", 300), PORT_RANGE("TTY351-400", 350), PORT_RANGE("TTY401-450", 400),
    PORT_RANGE("TTY451-500", 450),
    {"TTY501-550", MIF_DIR, 0, MAN_FLAG_HANDLER | MAN_FLAG_LAST, 0, {.handler = port_range}, {.number = 500}},
};

/* Fax statistics: every counter record names its speed or code through its argument. */
enum { FAX_TOTAL = -1, FAX_OTHER = -2 };

static void* fax_speed(void*, man_ctxt* c, int op, void*) {
  if (op != MAN_OP_READ)
    return nullptr;
  long speed = c->record->argument.number;
  int percent = c->record->len == 1;
  vorn_u32 value = speed == FAX_TOTAL ? vorn_get_fax_speed_statistics_total(-1)
                   : percent          ? vorn_get_fax_speed_statistics_percent((int)speed)
                                      : vorn_get_fax_speed_statistics_total((int)speed);
  if (speed != FAX_TOTAL && !value)
    return nullptr;
  return percent && speed != FAX_TOTAL ? byte((vorn_u8)value) : number(value);
}

static void* fax_fhng(void*, man_ctxt* c, int op, void*) {
  if (op != MAN_OP_READ)
    return nullptr;
  long code = c->record->argument.number;
  int percent = c->record->len == 1;
  vorn_u32 which = code == FAX_OTHER ? 0xFFFF : (vorn_u32)code;
  vorn_u32 value = code == FAX_TOTAL ? vorn_get_fax_speed_statistics_total(-1)
                   : percent         ? vorn_fax_get_fax_cls2_err_statistics_percent(which)
                                     : vorn_fax_get_fax_cls2_err_statistics_total(which);
  if (code != FAX_TOTAL && !value)
    return nullptr;
  return percent && code != FAX_TOTAL ? byte((vorn_u8)value) : number(value);
}

static void* fax_clear(void*, man_ctxt*, int op, void*) {
  if (op == MAN_OP_EXECUTE)
    vorn_clear_fax_speed_statistics();
  return nullptr;
}

static const int fax_speeds[FAX_SPEED_CLASSES] = {33600, 31200, 28800, 26400, 24000, 21600, 19200, 16800,
                                                  14400, 12000, 9600,  7200,  4800,  2400,  0};
#define FAX_RECORDS (1 + FAX_FHNG_CODES + 1 + 1)
static char fax_names[2][FAX_RECORDS][16];
static man_var speed_tables[2][1 + FAX_SPEED_CLASSES + 1];
static man_var fhng_tables[2][FAX_RECORDS];

/* Builds the statistic tables whose names are numbers. */
static void build_fax_tables(void) {
  for (int percent = 0; percent < 2; percent++) {
    vorn_u8 len = percent ? 1 : 4;
    const char* suffix = percent ? " (%)" : "";
    man_var* s = speed_tables[percent];
    s[0] = {"Total", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = fax_speed}, {.number = FAX_TOTAL}};
    man_var* f = fhng_tables[percent];
    f[0] = {"Total", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = fax_fhng}, {.number = FAX_TOTAL}};
    for (int i = 0; i < FAX_SPEED_CLASSES; i++) {
      char* name = fax_names[percent][i];
      vorn_snprintf(name, 16, "%d%s", fax_speeds[i], suffix);
      s[1 + i] = {name, MIF_UINT, 0, MAN_FLAG_HANDLER, len, {.handler = fax_speed}, {.number = fax_speeds[i]}};
    }
    s[1 + FAX_SPEED_CLASSES] = {"Clear", MIF_EXECUTE, 0, MAN_FLAG_LAST, 0, {.handler = fax_clear}};
    static char code_names[2][FAX_FHNG_CODES][16];
    for (int code = 0; code < FAX_FHNG_CODES; code++) {
      vorn_snprintf(code_names[percent][code], 16, "%d%s", code, suffix);
      f[1 + code] = {code_names[percent][code], MIF_UINT, 0, MAN_FLAG_HANDLER, len, {.handler = fax_fhng}, {.number = code}};
    }
    f[1 + FAX_FHNG_CODES] = {percent ? "unknown (%)" : "unknown", MIF_UINT, 0, MAN_FLAG_HANDLER, len,
                             {.handler = fax_fhng}, {.number = FAX_OTHER}};
    f[2 + FAX_FHNG_CODES] = {"Clear", MIF_EXECUTE, 0, MAN_FLAG_LAST, 0, {.handler = fax_clear}};
  }
}

static const man_var fax_speed_table[] = {
    {"Total", MIF_DIR, 0, 0, 0, {.table = speed_tables[0]}},
    {"Percent", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = speed_tables[1]}},
};
static const man_var fax_fhng_table[] = {
    {"Total", MIF_DIR, 0, 0, 0, {.table = fhng_tables[0]}},
    {"Percent", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = fhng_tables[1]}},
};
static const man_var fax_table[] = {
    {"Speed", MIF_DIR, 0, 0, 0, {.table = fax_speed_table}},
    {"FHNG", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = fax_fhng_table}},
};
static const man_var statistics_table[] = {
    {"FAX", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = fax_table}},
};

static void* vorn_tty_dump_status(void*, man_ctxt*, int op, void*) {
  if (op == MAN_OP_EXECUTE) {
    unsigned long saved = quarn_splimp();
    print_adapter_status();
    quarn_splx(saved);
  }
  return nullptr;
}

static const man_var debug_table[] = {
    {"DumpStatus", MIF_EXECUTE, 0, 0, 0, {.handler = vorn_tty_dump_status}},
    {"DebugSig", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, 0, 4, {.data = &vorns_tty_debug_sig}},
    {"DebugNet", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, 0, 4, {.data = &vorns_tty_debug_net}},
    {"DebugNetData", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, MAN_FLAG_LAST, 4, {.data = &vorns_tty_debug_net_data}},
};

static const man_var root_table[] = {
    {"MIF Version", MIF_HINT, 0, 0, 4, {.data = &MIFVer}},
    {"Build", MIF_ASCIIZ, 0, 0, 0, {.data = (void*)"104-421"}},
    {"GlobalOptions", MIF_DIR, 0, 0, 0, {.table = global_options_table}},
    {"CallFilter", MIF_DIR, 0, 0, 0, {.table = call_filter_table}},
    {"Statistics", MIF_DIR, 0, 0, 0, {.table = statistics_table}},
    {"TTY", MIF_DIR, 0, 0, 0, {.table = tty_table}},
    {"Debug", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = debug_table}},
};

const man_var* drv_man_get_driver_root(void) {
  if (!speed_tables[0][0].name)
    build_fax_tables();
  return root_table;
}

const char* drv_man_get_driver_name(void) { return "TTY"; }

/* The adapter's lock is the driver's global lock; its worker a deferred procedure. */
static unsigned long lock_saved[8];
static int lock_depth;

void vorn_man_drv_enter_lock(const char*) {
  unsigned long saved = quarn_splimp();
  if (lock_depth < 8)
    lock_saved[lock_depth] = saved;
  lock_depth++;
}

void vorn_man_drv_leave_lock(const char*) {
  lock_depth--;
  quarn_splx(lock_depth < 8 ? lock_saved[lock_depth] : 0);
}

static sys_dpc man_dpc;
static void (*man_body)(void);

static void man_drv_sys_callback(void*) {
  if (man_body)
    man_body();
}

int vorn_man_drv_init_worker(void (*body)(void)) {
  man_body = body;
  sysInitializeDpc(&man_dpc, man_drv_sys_callback, nullptr);
  return 0;
}

void vorn_man_drv_schedule_worker(void) { sysScheduleDpc(&man_dpc); }

void vorn_man_drv_remove_worker(void) {
  sysCancelDpc(&man_dpc);
  man_body = nullptr;
}
