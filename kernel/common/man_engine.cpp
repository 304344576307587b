/* The management engine: resolves paths in constant man_var trees and reads, writes and
 * executes what they name. No state between calls; no allocation. */
#include <string.h>

#include <linux24/kernel.h>

#include "vorn_man.h"

// Every handler access goes through here; `op` says what is wanted, and the meaning of `value` and
// of the returned pointer depends on it.
static void* call(const man_var* record, void* value, man_ctxt* context, int op, void* user) {
  return record->value.handler(value, context, op, user);
}

// Tables carry no count and no terminating entry: the last record is marked by this flag, and
// walking past it would read beyond the table.
static bool is_last(const man_var* record) { return record->flags & MAN_FLAG_LAST; }

// Number of bytes a value occupies, for both reads and writes. The fixed-size flag is tested first
// because such types take their length from the record; the others carry it in the value itself. A
// trace with bytes[4] = 0x10 and bytes[5] = 0x01 gives 272 + 8 = 280. Unknown types give 0.
int info_len(vorn_u8 type, vorn_u8 len, const void* value) {
  const vorn_u8* bytes = (const vorn_u8*)value;
  if (type & MIF_FIXED_SIZE)
    return len;
  switch (type) {
    case MIF_DIR:
    case MIF_ASCIIZ:
      return (int)strlen((const char*)value) + 1;
    case MIF_ASCII:
    case MIF_NUMBER:
      return bytes[0] + 1;
    case MIF_TRACE:
      return (bytes[4] | (bytes[5] << 8)) + 8;
    default:
      return 0;
  }
}

// Matches the first component of `path` against one record. Returns 0 for no match, 255 for a
// plain name, and the instance number for an enumerated one: with the name "Card" and a limit of
// 4, "Card3\State" gives 3, while "Card", "Card0" and "Card5" give 0.
int dir_compare(const man_var* record, const char* path) {
  size_t n = strlen(record->name);
  if (strncmp(record->name, path, n) != 0)
    return 0;
  const char* rest = path + n;
  int result = 255;
  if (record->flags & MAN_FLAG_ENUMERATED) {
    if (*rest < '0' || *rest > '9')
      return 0;
    long number = 0;
    while (*rest >= '0' && *rest <= '9') {
      // Once past 0x7FFFFFFF the number stops growing, so a long run of digits cannot overflow a
      // 64-bit long and still compares above the limit.
      if (number <= 0x7FFFFFFF)
        number = number * 10 + (*rest - '0');
      rest++;
    }
    // For enumerated records the argument points to the current instance count, so the valid range
    // can change at run time; for plain ones it holds an index instead.
    const vorn_i32* limit = (const vorn_i32*)record->argument.pointer;
    if (!limit || number == 0 || number > *limit)
      return 0;
    result = (int)number;
  }
  // The name must end where the component ends; otherwise "Info" would also match "Information".
  return *rest == 0 || *rest == '\\' ? result : 0;
}

/* A directory record's table: opened by its handler, or its value. */
static const man_var* open_dir(const man_var* record, man_ctxt* context, void* user) {
  if (record->flags & MAN_FLAG_HANDLER)
    return record->value.handler ? (const man_var*)call(record, nullptr, context, MAN_OP_OPEN_DIR, user) : nullptr;
  return record->value.table;
}

// Records which instance was reached, for the handlers: "Card3" gives number 3 and index 2. For a
// plain record `number` is not written, so it keeps the 0 of a context cleared beforehand, as
// man_decode_request does.
static void fill_context(man_ctxt* entry, const man_var* record, int number) {
  entry->name = record->name;
  entry->record = record;
  if (number) {
    entry->number = number;
    entry->index = number - 1;
  } else {
    entry->index = record->argument.number;
  }
}

// Walks one table per path component. `*depth` counts down from the top slot, and each table
// entered, by directory or by link, uses one slot; at 0 the walk fails instead of leaving the
// array. For "Info\Card2" starting at depth d, "Info" fills context[d] and "Card2" fills context[d
// - 1]. On success `*depth` is the slot of the returned record, which callers pass to its handler.
const man_var* find_path(const man_var* table, const char* path, man_ctxt* context, vorn_u8* depth, void* user) {
  const man_var* record = table;
  while (record) {
    // A link continues the same component in another table, so `path` does not advance. Records
    // after a link in its table are not reached.
    if (record->type == MIF_LINK) {
      context[*depth].name = record->name;
      context[*depth].record = record;
      if (*depth == 0)
        return nullptr;
      (*depth)--;
      record = record->value.table;
      continue;
    }
    int match = dir_compare(record, path);
    if (!match) {
      if (is_last(record))
        return nullptr;
      record++;
      continue;
    }
    // This must precede open_dir, whose handler receives this slot and may need the instance
    // number to choose the table.
    fill_context(&context[*depth], record, record->flags & MAN_FLAG_ENUMERATED ? match : 0);
    const char* rest = strchr(path, '\\');
    if (!rest)
      return record;
    // The first matching record decides: there is no return to later records when it turns out not
    // to be a directory.
    if (record->type != MIF_DIR)
      return nullptr;
    const man_var* next = open_dir(record, &context[*depth], user);
    if (!next || *depth == 0)
      return nullptr;
    (*depth)--;
    path = rest + 1;
    record = next;
  }
  return nullptr;
}

/* Builds the element of one record and hands it to the emitter (`number` 0 for a plain name). */
static void add_p(const man_var* record, man_emitter emit, void* ignored, void* user, man_ctxt* context,
                  vorn_u8 level, const char* request_path, int listing, int number) {
  // Directories and traces do not expose their data in an element: the one carries this zero byte,
  // the other eight zero bytes.
  static const char empty_dir_value[1] = {0};
  const void* value;
  const vorn_u8* notify;
  if (record->flags & MAN_FLAG_HANDLER) {
    value = call(record, nullptr, &context[level], MAN_OP_READ, user);  /* NULL: absent */
    notify = (const vorn_u8*)call(record, nullptr, &context[level], MAN_OP_NOTIFY, user);
  } else {
    value = record->value.data;
    notify = (const vorn_u8*)&record->notify;
  }
  if (!value)
    return;
  if (record->type == MIF_DIR)
    value = empty_dir_value; /* a directory element carries one zero byte */

  static const vorn_u8 trace_zeros[8] = {0};
  int value_length = record->type == MIF_DIR ? 1 : info_len(record->type, record->len, value);
  if (record->type == MIF_TRACE) {
    value = trace_zeros;
    value_length = 8;
  }

  vorn_u8 element[MAN_ELEMENT_MAX];
  char* path = (char*)element + sizeof(_vorn_man_var_header);
  size_t room = sizeof(element) - sizeof(_vorn_man_var_header);
  int path_length;
  if (!listing)
    path_length = snprintf(path, room, "%s", request_path);
  else if (number)
    path_length = snprintf(path, room, "%s%s%s%d", request_path, *request_path ? "\\" : "", record->name, number);
  else
    path_length = snprintf(path, room, "%s%s%s", request_path, *request_path ? "\\" : "", record->name);
  // snprintf returns the length the full path would have had, so a truncated path is caught here
  // too, before the value is copied.
  if (path_length < 0 || (size_t)(path_length + value_length) > room)
    return; /* longer than one element may be */

  _vorn_man_var_header* header = (_vorn_man_var_header*)element;
  header->escape = 0x7F;
  // The 6 covers the header bytes that follow the length byte, the same sum man_decode_request
  // checks: a 10-character path with a 4-byte value gives 20.
  header->length = (vorn_u8)(6 + path_length + value_length);
  header->id = 0x80;
  header->type = record->type;
  header->attribute = record->access;
  // The status is set only for writable records whose notify byte is nonzero; a handler may return
  // NULL for no notify byte.
  header->status = notify && (record->access & MAN_ACCESS_WRITABLE) && notify[0] ? 1 : 0;
  // This is the record's declared length, which for a string can differ from the bytes carried;
  // `length` counts the latter.
  header->value_length = record->len;
  header->path_length = (vorn_u8)path_length;
  // The value overwrites the terminator snprintf left, so the path in an element is delimited by
  // path_length alone.
  memcpy(path + path_length, value, value_length);
  // In a root listing, links may have moved the walk to a lower slot; the top slot is updated so
  // that the emitter finds the current record there.
  if (!*request_path) {
    context[MAN_CTXT_TOP].name = record->name;
    context[MAN_CTXT_TOP].record = record;
  }
  emit(element, ignored, user);
}

// Emits each record of one table, with the context slot filled before add_p because handlers read
// their instance from it. A link is followed by recursion one slot lower and ends the table it
// stands in.
static void list_table(const man_var* table, man_emitter emit, void* ignored, void* user, man_ctxt* context,
                       vorn_u8* depth, const char* request_path) {
  for (const man_var* record = table; record; record++) {
    man_ctxt* entry = &context[*depth];
    if (record->type == MIF_LINK) {
      entry->name = record->name;
      entry->record = record;
      if (*depth == 0)
        return;
      (*depth)--;
      list_table(record->value.table, emit, ignored, user, context, depth, request_path);
      return;
    }
    if (record->flags & MAN_FLAG_ENUMERATED) {
      const vorn_i32* limit = (const vorn_i32*)record->argument.pointer;
      // A missing limit or one of 0 lists no instances. The limit is read again on each pass, so a
      // count that a handler changes takes effect at once.
      for (vorn_i32 i = 0; limit && i < *limit; i++) {
        entry->name = record->name;
        entry->record = record;
        entry->index = i;
        entry->number = i + 1;
        add_p(record, emit, ignored, user, context, *depth, request_path, 1, i + 1);
      }
    } else {
      entry->name = record->name;
      entry->record = record;
      entry->index = record->argument.number;
      entry->number = 0;
      add_p(record, emit, ignored, user, context, *depth, request_path, 1, 0);
    }
    if (is_last(record))
      return;
  }
}

// An empty path lists the root, a directory lists its contents, and a leaf gives its own element.
// The result 1 means the path was resolved, not that something was emitted: add_p drops absent
// values and elements that are too long.
int man_read(const man_var* root, const char* path, man_emitter emit, void* ignored, void* user, man_ctxt* context,
             vorn_u8* depth) {
  if (!*path) {
    list_table(root, emit, ignored, user, context, depth, path);
    return 1;
  }
  const man_var* record = find_path(root, path, context, depth, user);
  if (!record || !record->value.data)
    return 0;
  if (record->type != MIF_DIR) {
    add_p(record, emit, ignored, user, context, *depth, path, 0, context[*depth].number);
    return 1;
  }
  // find_path returns the last component without opening it, so the directory is opened here, and
  // its contents need a slot of their own below it.
  const man_var* table = open_dir(record, &context[*depth], user);
  if (!table || *depth == 0)
    return 0;
  (*depth)--;
  list_table(table, emit, ignored, user, context, depth, path);
  return 1;
}

// Returns the number of bytes of the value, or 0 for a refusal. The length comes from the value,
// so a string shorter than the record is accepted and one longer than `len` is refused before any
// handler runs.
int man_write(const man_var* root, const char* path, const void* value, void*, void* user, man_ctxt* context,
              vorn_u8* depth) {
  const man_var* record = find_path(root, path, context, depth, user);
  if (!record || !(record->access & MAN_ACCESS_WRITABLE))
    return 0;
  int n = info_len(record->type, record->len, value);
  if (n > record->len)
    return 0;
  void* destination;
  if (record->flags & MAN_FLAG_HANDLER) {
    call(record, nullptr, &context[*depth], MAN_OP_NOTIFY, user);
    destination = call(record, (void*)value, &context[*depth], MAN_OP_WRITE, user);
  } else {
    destination = record->value.data;
  }
  // A write handler either returns where the value is to be copied or returns NULL when no copy is
  // wanted.
  if (destination)
    memcpy(destination, value, n);
  return n;
}

// Has no result: an unknown path or a record of another type is passed over silently, and
// man_run_request answers OK in either case.
void man_execute(const man_var* root, const char* path, void*, void* user, man_ctxt* context, vorn_u8* depth) {
  const man_var* record = find_path(root, path, context, depth, user);
  if (record && record->type == MIF_EXECUTE && record->value.handler)
    call(record, nullptr, &context[*depth], MAN_OP_EXECUTE, user);
}
