/* The management tree of a virtual adapter: its root, configuration, statistics and debug
 * switches (the Info and Status views have files of their own). */
#include <string.h>

#include "kova_diag.h"
#include "kova_man.h"
#include "kova_man_members.h"
#include "kova_member.h"
#include "kova_mgmt.h"
#include "man_usr_actions.h"
#include "vorn_dbg.h"
#include "vorn_man_drv.h"
#include "vorn_man_serve.h"

const vorn_i32 kova_man_max_enums = 99;
static const vorn_u32 mif_version = KOVA_MIF_VERSION;
static char build[] = "KOVA " KOVA_RELEASE;


// The number is parked in the scratch word of the calling entity and its address is returned. The
// next number read through the same entity overwrites it, so the caller has to copy it out first.
void* kova_man_number(void* user, vorn_u32 value) {
  *kova_man_value_scratch(user) = value;
  return kova_man_value_scratch(user);
}

// Narrows the address to its low 32 bits: with a 64-bit long, 0x1122334455667788 becomes
// 0x55667788. That helps to tell objects apart in a listing but cannot be turned back into a
// pointer.
void* kova_man_ident(void* user, const void* object) {
  return kova_man_number(user, (vorn_u32)(unsigned long)object);
}

// Passes the scratch word of the entity to the field reader, so the result has the same short life
// as one from kova_man_number.
void* vorn_man_read_value_by_offset_raw(vorn_kova_usr_entity* user, void* base, long offset, const man_var* record) {
  return man_read_field(&user->man->value_scratch, base, offset, record, 1);
}

// Serves every row that maps straight onto an adapter field. context->index is used as the byte
// offset from the start of the adapter, and the record goes along to the reader and writer, so
// offset and record must describe the same field.
void* kova_adapter_rw(void* value, man_ctxt* context, int op, void* user) {
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  if (op == MAN_OP_READ)
    return vorn_man_read_value_by_offset_raw((vorn_kova_usr_entity*)user, adapter, context->index, context->record);
  if (op == MAN_OP_WRITE)
    vorn_man_write_value_by_offset(value, adapter, context->index, context->record);
  return nullptr;
}

/* Cfg\Adapters: members by logical number. */
static void* set_cur_adapter_nr(void* value, man_ctxt*, int op, void* user) {
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  // The read hands out the address of the adapter's own field, so no scratch word is involved.
  if (op == MAN_OP_READ)
    return &adapter->cfg_adapter_nr;
  if (op == MAN_OP_WRITE) {
    vorn_u32 number;
    // Copied bytewise because value is an untyped buffer that need not be aligned for a 32-bit
    // load.
    memcpy(&number, value, sizeof(number));
    // An adapter must not become its own member, so its own number is dropped silently and the
    // number staged before stays. Any other value, 0 included, is only staged here; Add or Del
    // acts on it later.
    if (number != adapter->logical_number)
      adapter->cfg_adapter_nr = number;
  }
  return nullptr;
}

// Zero marks a free slot in filter.numbers. The whole table is searched for a duplicate before a
// slot is taken, because deletions leave holes: with 5, 0, 7 in the first slots, adding 7 in a
// single pass would fill the hole and list 7 twice.
static void add_member_nr(vorn_kova_adapter* adapter, vorn_u32 number) {
  int number_of_adapter = (int)adapter->logical_number;
  vorn_u32* numbers = adapter->filter.numbers;
  for (int i = 0; i < KOVA_MAX_MEMBERS; i++) {
    if (numbers[i] == number) {
      DBG_FTL(("KOVA(%d) ignore XDI adapter nr:%d - already included", number_of_adapter, (int)number));
      return;
    }
  }
  for (int i = 0; i < KOVA_MAX_MEMBERS; i++) {
    if (!numbers[i]) {
      // The number enters the filter before the adapter is inserted, and it stays there whatever
      // the insertion does, as its outcome is not looked at.
      numbers[i] = number;
      vorn_kova_insert_xdi_adapter(adapter, number);
      DBG_LOG(("KOVA(%d) add XDI[%d]=%d", number_of_adapter, i, (int)number));
      return;
    }
  }
  DBG_FTL(("KOVA(%d) ignore XDI adapter nr:%d - too many adapters", number_of_adapter, (int)number));
}

// Frees the slot by zeroing it and leaves the others in place, so positions do not shift. The
// filter entry goes first, then the member itself is removed by number, with a null name.
static void del_member_nr(vorn_kova_adapter* adapter, vorn_u32 number) {
  for (int i = 0; i < KOVA_MAX_MEMBERS; i++) {
    if (adapter->filter.numbers[i] == number) {
      adapter->filter.numbers[i] = 0;
      DBG_LOG(("KOVA(%d) del XDI[%d]=%d", (int)adapter->logical_number, i, (int)number));
      vorn_kova_mgnt_remove_xdi_adapter(adapter, (vorn_i32)number, nullptr);
      return;
    }
  }
  DBG_FTL(("KOVA(%d) ignore XDI adapter nr:%d - not found", (int)adapter->logical_number, (int)number));
}

static void* add_remove_adapter(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  // A staged 0 has to stop here. Since 0 marks a free slot, add_member_nr would report it as
  // already included and del_member_nr would "find" the first hole and ask for the removal of
  // adapter 0.
  if (op != MAN_OP_EXECUTE || !adapter->cfg_adapter_nr)
    return nullptr;
  // The Add and Del rows share this handler; an argument starting with 'A' adds, and any other
  // deletes.
  if (((const char*)context->record->argument.pointer)[0] == 'A')
    add_member_nr(adapter, adapter->cfg_adapter_nr);
  else
    del_member_nr(adapter, adapter->cfg_adapter_nr);
  return nullptr;
}

// Counts occupied slots, not the highest one in use: 5, 0, 7 followed by zeros gives 2, which
// matches the number of entries list_adapter_nr can return.
static void* get_adapters_count(void*, man_ctxt*, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  vorn_u32* count = kova_man_value_scratch(user);
  *count = 0;
  for (int i = 0; i < KOVA_MAX_MEMBERS; i++)
    *count += kova_man_adapter(user)->filter.numbers[i] != 0;
  return count;
}

// Maps a dense index onto the sparse slots. With 5, 0, 7 in the table, index 0 gives 5 and index 1
// gives 7; index 2 runs off the end and gives null.
static void* list_adapter_nr(void*, man_ctxt* context, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  long wanted = context->index;
  for (int i = 0; i < KOVA_MAX_MEMBERS; i++) {
    vorn_u32 number = kova_man_adapter(user)->filter.numbers[i];
    // The order of the tests matters: wanted is decremented only for an occupied slot, so holes do
    // not use up an index.
    if (number && wanted-- == 0) {
      *kova_man_value_scratch(user) = number;
      return kova_man_value_scratch(user);
    }
  }
  return nullptr;
}

/* Cfg\AdaptersByName: members by name. */
static void* set_cur_adapter_name(void* value, man_ctxt*, int op, void* user) {
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  if (op == MAN_OP_READ)
    return adapter->cfg_adapter_name;
  if (op == MAN_OP_WRITE) {
    // strncpy writes no closing zero when the source has KOVA_MEMBER_NAME_LENGTH characters or
    // more, so the next line sets it. The field therefore needs one byte more than that length,
    // and longer names are cut.
    strncpy(adapter->cfg_adapter_name, (const char*)value, KOVA_MEMBER_NAME_LENGTH);
    adapter->cfg_adapter_name[KOVA_MEMBER_NAME_LENGTH] = 0;
  }
  return nullptr;
}

// Occupancy is held in the used flag, not in the text: a deleted slot keeps its old name, so used
// has to be tested before the comparison.
static vorn_kova_member_name* find_name(vorn_kova_adapter* adapter, const char* name) {
  for (int i = 0; i < KOVA_MAX_MEMBERS; i++) {
    vorn_kova_member_name* slot = &adapter->filter.names[i];
    if (slot->used && vorn_kova_member_name_matches(slot->name, name))
      return slot;
  }
  return nullptr;
}

static void add_member_name(vorn_kova_adapter* adapter, const char* name) {
  int number = (int)adapter->logical_number;
  // As with numbers, duplicates are ruled out over the whole table first, since a free slot may
  // come before the one that holds the name.
  if (find_name(adapter, name)) {
    DBG_FTL(("KOVA(%d) ignore XDI adapter <%s> - already included", number, name));
    return;
  }
  for (int i = 0; i < KOVA_MAX_MEMBERS; i++) {
    vorn_kova_member_name* slot = &adapter->filter.names[i];
    if (!slot->used) {
      slot->used = 1;
      // The copy has no bound of its own. It relies on the name coming from cfg_adapter_name,
      // which set_cur_adapter_name cuts to KOVA_MEMBER_NAME_LENGTH; a new caller has to keep that
      // limit.
      strcpy(slot->name, name);
      vorn_kova_insert_xdi_adapter_by_name(adapter, name);
      DBG_LOG(("KOVA(%d) add XDI[%d]=<%s>", number, i, name));
      return;
    }
  }
  DBG_FTL(("KOVA(%d) ignore XDI adapter <%s> - too many adapters", number, name));
}

static void del_member_name(vorn_kova_adapter* adapter, const char* name) {
  vorn_kova_member_name* slot = find_name(adapter, name);
  if (!slot) {
    DBG_FTL(("KOVA(%d) ignore XDI adapter <%s> - not found", (int)adapter->logical_number, name));
    return;
  }
  // Clearing the flag is enough to free the slot. The log line and the removal use the name passed
  // in, not the slot's text.
  slot->used = 0;
  DBG_LOG(("KOVA(%d) del XDI[%d]=<%s>", (int)adapter->logical_number, (int)(slot - adapter->filter.names), name));
  // A removal by name passes -1 as the number, the counterpart of the null name that del_member_nr
  // passes.
  vorn_kova_mgnt_remove_xdi_adapter(adapter, -1, name);
}

static void* add_remove_adapter_by_name(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  // An empty staged name makes both Add and Del do nothing, as a staged 0 does for numbers.
  if (op != MAN_OP_EXECUTE || !adapter->cfg_adapter_name[0])
    return nullptr;
  if (((const char*)context->record->argument.pointer)[0] == 'A')
    add_member_name(adapter, adapter->cfg_adapter_name);
  else
    del_member_name(adapter, adapter->cfg_adapter_name);
  return nullptr;
}

static void* get_adapters_count_by_name(void*, man_ctxt*, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  vorn_u32* count = kova_man_value_scratch(user);
  *count = 0;
  for (int i = 0; i < KOVA_MAX_MEMBERS; i++)
    *count += kova_man_adapter(user)->filter.names[i].used != 0;
  return count;
}

// Counts through the used slots like list_adapter_nr, but returns a pointer into the filter
// itself, so the text is that of the slot at the moment it is copied out.
static void* list_adapter_name(void*, man_ctxt* context, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  long wanted = context->index;
  for (int i = 0; i < KOVA_MAX_MEMBERS; i++) {
    vorn_kova_member_name* slot = &kova_man_adapter(user)->filter.names[i];
    if (slot->used && wanted-- == 0)
      return slot->name;
  }
  return nullptr;
}

/* Cfg\Ctrl\DOut: the call-out switches, selected by the argument's first byte. */
static void* kova_dialout_ctrl(void* value, man_ctxt* context, int op, void* user) {
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  // Selectors 1 to 3 index this array as selector - 1, so its order has to match the argument
  // bytes in ctrl_dout. Selectors 4 and 5 both stand for Strategy and must not reach the array.
  vorn_u8* flags[] = {&adapter->IgnoreSetupAck, &adapter->IgnoreCallProceeding, &adapter->IgnoreProgress};
  int selector = ((const char*)context->record->argument.pointer)[0];
  vorn_u32* scratch = kova_man_value_scratch(user);
  // Selector 5 is the readable form of selector 4 and cannot be written. It has to return before
  // the code below, where it would index flags[4] in an array of three.
  if (selector == 5)
    return op == MAN_OP_READ ? (void*)(adapter->Strategy ? "By usage" : "First best") : nullptr;
  if (op == MAN_OP_READ) {
    *scratch = selector == 4 ? adapter->Strategy != 0 : *flags[selector - 1] != 0;
    return scratch;
  }
  if (op == MAN_OP_WRITE) {
    // Only the first byte of the written value is looked at, and anything but 0 is stored as 1.
    vorn_u8 first = ((const vorn_u8*)value)[0];
    if (selector == 4)
      adapter->Strategy = first ? 1 : 0;
    else
      *flags[selector - 1] = first ? 1 : 0;
  }
  return nullptr;
}

/* Debug\AutoDumpToSec: periods below 10 seconds are raised to 10. */
static void* kova_auto_dump(void* value, man_ctxt*, int op, void* user) {
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  if (op == MAN_OP_READ) {
    *kova_man_value_scratch(user) = adapter->AutoDumpToSec;
    return kova_man_value_scratch(user);
  }
  if (op == MAN_OP_WRITE) {
    vorn_u16 seconds;
    memcpy(&seconds, value, sizeof(seconds));
    // Zero is exempt from the minimum and stored as it is, so 0 stays 0, 5 becomes 10 and 30 stays
    // 30.
    if (seconds && seconds < 10)
      seconds = 10;
    adapter->AutoDumpToSec = seconds;
    // The countdown restarts with each write, so a new period counts from now and not from what
    // was left of the old one. It is kept in ticks: a written 5 gives 10 * KOVA_TICKS_PER_SECOND.
    adapter->auto_dump_countdown = seconds * KOVA_TICKS_PER_SECOND;
  }
  return nullptr;
}

static void* kova_control_dump_status(void*, man_ctxt*, int op, void* user) {
  if (op == MAN_OP_EXECUTE)
    vorn_kova_view_status(kova_man_adapter(user));
  return nullptr;
}

static void* kova_control_test_xcpt(void*, man_ctxt*, int op, void* user) {
  if (op != MAN_OP_EXECUTE)
    return nullptr;
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  // The core exception is the first one and must survive, so the test entry is set only while none
  // is recorded. The saved exception below is exercised on each run.
  if (!adapter->exception.file)
    vorn_kova_set_exception(adapter, "Test", "Message", 1, "TestXcpt", user);
  vorn_kova_save_exception(adapter, "TestXcpt", "LastState", "PrevState", "LastMessage", "PrevMessage", user, 2);
  return nullptr;
}

static void* kova_control_explunge(void*, man_ctxt* context, int op, void* user) {
  if (op != MAN_OP_EXECUTE)
    return nullptr;
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  // 'U' picks the user side and any other argument the XDI side. The status is dumped afterwards
  // in both cases, so the log shows what is left.
  if (((const char*)context->record->argument.pointer)[0] == 'U')
    vorn_kova_explunge_user(adapter);
  else
    vorn_kova_explunge_xdi(adapter);
  vorn_kova_view_status(adapter);
  return nullptr;
}

// Fills the argument of a row served by kova_adapter_rw, which takes its place in the adapter from
// there. The size column of the row has to fit the field named.
#define KOVA_FIELD(name) KOVA_AT(vorn_kova_adapter, name)

// Changing the members takes two steps: write Adapter to stage a number, then execute Add or Del.
// The staged number is kept afterwards, so a Del can directly follow an Add.
static const man_var cfg_adapters[] = {
    {"Adapter", MIF_UINT, KOVA_WRITABLE, KOVA_HANDLER, 4, {.handler = set_cur_adapter_nr}, {0}, 0, 0},
    {"Add", MIF_EXECUTE, 0, 0, 0, {.handler = add_remove_adapter}, KOVA_SELECT("A"), 0, 0},
    {"Del", MIF_EXECUTE, 0, 0, 0, {.handler = add_remove_adapter}, KOVA_SELECT("D"), 0, 0},
    {"Count", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = get_adapters_count}, {0}, 0, 0},
    {"N", MIF_UINT, 0, KOVA_HANDLER | KOVA_ENUM | KOVA_LAST, 4, {.handler = list_adapter_nr}, KOVA_ENUMS, 0, 0},
};

// Same two steps as the table by number, but with a staged name and a filter list of its own; an
// entry made here does not show up under Adapters.
static const man_var cfg_adapters_by_name[] = {
    {"Adapter", MIF_ASCIIZ, KOVA_WRITABLE, KOVA_HANDLER, KOVA_MEMBER_NAME_LENGTH, {.handler = set_cur_adapter_name}, {0}, 0, 0},
    {"Add", MIF_EXECUTE, 0, 0, 0, {.handler = add_remove_adapter_by_name}, KOVA_SELECT("A"), 0, 0},
    {"Del", MIF_EXECUTE, 0, 0, 0, {.handler = add_remove_adapter_by_name}, KOVA_SELECT("D"), 0, 0},
    {"Count", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = get_adapters_count_by_name}, {0}, 0, 0},
    {"N", MIF_ASCIIZ, 0, KOVA_HANDLER | KOVA_ENUM | KOVA_LAST, 0, {.handler = list_adapter_name}, KOVA_ENUMS, 0, 0},
};

// The arguments are the byte values 1 to 5, not the digits '1' to '5', because kova_dialout_ctrl
// computes with them.
static const man_var ctrl_dout[] = {
    {"IgnoreSetupAck", MIF_BOOLEAN, KOVA_WRITABLE, KOVA_HANDLER, 1, {.handler = kova_dialout_ctrl}, KOVA_SELECT("\1"), 0, 0},
    {"IgnoreCallProceeding", MIF_BOOLEAN, KOVA_WRITABLE, KOVA_HANDLER, 1, {.handler = kova_dialout_ctrl}, KOVA_SELECT("\2"), 0, 0},
    {"IgnoreProgress", MIF_BOOLEAN, KOVA_WRITABLE, KOVA_HANDLER, 1, {.handler = kova_dialout_ctrl}, KOVA_SELECT("\3"), 0, 0},
    {"Strategy", MIF_UINT, KOVA_WRITABLE, KOVA_HANDLER, 4, {.handler = kova_dialout_ctrl}, KOVA_SELECT("\4"), 0, 0},
    {"CurrentStrategy", MIF_ASCIIZ, 0, KOVA_HANDLER | KOVA_LAST, 0, {.handler = kova_dialout_ctrl}, KOVA_SELECT("\5"), 0, 0},
};

static const man_var ctrl_net_xdi[] = {
    {"CombiInd", MIF_BOOLEAN, KOVA_WRITABLE, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(CombiInd), 0, 0},
    {"DisableBusMaster", MIF_BOOLEAN, KOVA_WRITABLE, KOVA_HANDLER | KOVA_LAST, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(DisableBusMaster), 0, 0},
};

// Emulation is declared one byte wide, unlike the four-byte switches of ctrl_net_xdi, although the
// same handler serves both.
static const man_var ctrl_ect[] = {
    {"Emulation", MIF_UINT, KOVA_WRITABLE, KOVA_HANDLER | KOVA_LAST, 1, {.handler = kova_adapter_rw}, KOVA_FIELD(Emulation), 0, 0},
};

static const man_var cfg_ctrl[] = {
    {"DOut", MIF_DIR, 0, 0, 0, {.table = ctrl_dout}, {0}, 0, 0},
    {"NetXDI", MIF_DIR, 0, 0, 0, {.table = ctrl_net_xdi}, {0}, 0, 0},
    {"ECT", MIF_DIR, 0, KOVA_LAST, 0, {.table = ctrl_ect}, {0}, 0, 0},
};

static const man_var cfg[] = {
    {"Adapters", MIF_DIR, 0, 0, 0, {.table = cfg_adapters}, {0}, 0, 0},
    {"AdaptersByName", MIF_DIR, 0, 0, 0, {.table = cfg_adapters_by_name}, {0}, 0, 0},
    {"Ctrl", MIF_DIR, 0, KOVA_LAST, 0, {.table = cfg_ctrl}, {0}, 0, 0},
};

// The counters share kova_adapter_rw with the switches, and that handler does store on a write.
// What marks them as read-only is the missing KOVA_WRITABLE.
static const man_var statistics[] = {
    {"CallRedirected", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(CallRedirected), 0, 0},
    {"CallLost", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(CallLost), 0, 0},
    {"AdapterInserted", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(AdapterInserted), 0, 0},
    {"AdapterRejected", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(AdapterRejected), 0, 0},
    {"AdapterRemoved", MIF_UINT, 0, KOVA_HANDLER | KOVA_LAST, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(AdapterRemoved), 0, 0},
};

// AutoDumpToSec has a handler of its own because a write must also apply the minimum and restart
// the countdown, which a plain field write through kova_adapter_rw would not do.
static const man_var debug[] = {
    {"FsmTrace", MIF_BOOLEAN, KOVA_WRITABLE, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(FsmTrace), 0, 0},
    {"VSwitchTrace", MIF_BOOLEAN, KOVA_WRITABLE, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(VSwitchTrace), 0, 0},
    {"AutoDumpToSec", MIF_UINT, KOVA_WRITABLE, KOVA_HANDLER, 2, {.handler = kova_auto_dump}, {0}, 0, 0},
    {"DisableWatchdog", MIF_BOOLEAN, KOVA_WRITABLE, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(DisableWatchdog), 0, 0},
    {"ORFeatures", MIF_BOOLEAN, KOVA_WRITABLE, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, KOVA_FIELD(ORFeatures), 0, 0},
    {"TestXcpt", MIF_EXECUTE, 0, 0, 0, {.handler = kova_control_test_xcpt}, {0}, 0, 0},
    {"ExplungeUser", MIF_EXECUTE, 0, 0, 0, {.handler = kova_control_explunge}, KOVA_SELECT("U"), 0, 0},
    {"ExplungeXdi", MIF_EXECUTE, 0, 0, 0, {.handler = kova_control_explunge}, KOVA_SELECT("X"), 0, 0},
    {"DumpStatus", MIF_EXECUTE, 0, KOVA_LAST, 0, {.handler = kova_control_dump_status}, {0}, 0, 0},
};

// The starting point that man_usr_process_req hands to the engine for each client request. The
// first two rows have no handler and point straight at constant data; the rest are directories.
extern const man_var root[] = {
    {"MIF Version", MIF_HINT, 0, 0, 4, {.data = (void*)&mif_version}, {0}, 0, 0},
    {"Build", MIF_ASCIIZ, 0, 0, 0, {.data = build}, {0}, 0, 0},
    {"Info", MIF_DIR, 0, 0, 0, {.table = kova_man_info}, {0}, 0, 0},
    {"Status", MIF_DIR, 0, 0, 0, {.table = kova_man_status}, {0}, 0, 0},
    {"Cfg", MIF_DIR, 0, 0, 0, {.table = cfg}, {0}, 0, 0},
    {"Statistics", MIF_DIR, 0, 0, 0, {.table = statistics}, {0}, 0, 0},
    {"Debug", MIF_DIR, 0, KOVA_LAST, 0, {.table = debug}, {0}, 0, 0},
};
