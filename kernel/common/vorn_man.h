/* Management variables: the constant trees a driver publishes, the engine that resolves paths
 * and reads, writes and executes variables, and the element that carries a variable on the wire. */
#pragma once

#include "vorn_types.h"

enum vorn_man_var_type {
  MIF_DIR = 0x01,
  MIF_EXECUTE = 0x02,
  MIF_ASCIIZ = 0x03,
  MIF_ASCII = 0x04,
  MIF_NUMBER = 0x05,
  MIF_TRACE = 0x06,
  MIF_INT = 0x81,
  MIF_UINT = 0x82,
  MIF_HINT = 0x83,
  MIF_HSTR = 0x84,
  MIF_BOOLEAN = 0x85,
  MIF_IP = 0x86,
  MIF_BITFLD = 0x87,
  MIF_SPID_STATE = 0x88,
  MIF_LINK = 0xFF,
  MIF_FIXED_SIZE = 0x80, /* bit of every type whose value is `len` bytes */
};

enum man_handler_op {
  MAN_OP_READ = 0,
  MAN_OP_WRITE = 1,
  MAN_OP_OPEN_DIR = 2,
  MAN_OP_NOTIFY = 4,
  MAN_OP_EXECUTE = 5,
};

/* man_var flags */
#define MAN_FLAG_LAST 0x01       /* last record of its table */
#define MAN_FLAG_HANDLER 0x02    /* the value is reached through the handler */
#define MAN_FLAG_ENUMERATED 0x04 /* the name is followed by a number 1..limit */

/* man_var access */
#define MAN_ACCESS_WRITABLE 0x01

struct man_var;
struct man_ctxt;

/* handler(value, context, op, user context): see man_handler_op for what it returns. */
typedef void* (*man_handler)(void* value, man_ctxt* context, int op, void* user);

union man_value {
  void* data;            /* a plain record's value */
  const man_var* table;  /* a plain directory's sub-table, a link's target */
  man_handler handler;   /* handler records and executable records */
};

union man_argument {
  long number;           /* an offset or selector handed to the handler */
  const void* pointer;   /* a selector string, or an enumerated record's limit (vorn_i32) */
};

struct man_var {
  const char* name;
  vorn_u8 type;
  vorn_u8 access;
  vorn_u8 flags;
  vorn_u8 len; /* value width of fixed-size types; room of a writable string, NUL included */
  man_value value;
  man_argument argument;
  vorn_u32 notify;
  vorn_u32 spare;
};

/* One level of a resolved path. A request uses MAN_CTXT_LEVELS entries, the first component in
 * the highest; a handler finds its enclosing directories directly above its own entry. */
struct man_ctxt {
  const char* name;
  vorn_i32 number; /* 1-based number of an enumerated name, 0 for a plain record */
  long index;      /* 0-based index of an enumerated name, else the record's argument */
  const man_var* record;
};

#define MAN_CTXT_LEVELS 7
#define MAN_CTXT_TOP (MAN_CTXT_LEVELS - 1)

/* The management element: an escape element with sub-code 0x80. */
struct _vorn_man_var_header {
  vorn_u8 escape;      /* 0x7F */
  vorn_u8 length;      /* 6 + path length + value length */
  vorn_u8 id;          /* 0x80 */
  vorn_u8 type;
  vorn_u8 attribute;   /* access bits */
  vorn_u8 status;      /* 1: a notification is pending */
  vorn_u8 value_length; /* requests: the value's length; answers: the variable's declared size */
  vorn_u8 path_length;
  /* path, then value */
};
static_assert(sizeof(_vorn_man_var_header) == 8, "the element header is 8 bytes on the wire");

#define MAN_ELEMENT_MAX 128     /* header, path and value of one element */
#define MAN_ELEMENT_LENGTH_MIN 6
#define MAN_ELEMENT_LENGTH_MAX 127
#define MAN_VALUE_MAX 121
#define MAN_REQUEST_AREA 270    /* the gathered transmit data of one request */

/* Appends an element to the server's answer; returns its length or 0. */
typedef int (*man_emitter)(const vorn_u8* element, void* ignored, void* user);

int man_read(const man_var* root, const char* path, man_emitter emit, void* ignored, void* user,
             man_ctxt* context, vorn_u8* depth);
int man_write(const man_var* root, const char* path, const void* value, void* ignored, void* user,
              man_ctxt* context, vorn_u8* depth);
void man_execute(const man_var* root, const char* path, void* ignored, void* user, man_ctxt* context,
                 vorn_u8* depth);
const man_var* find_path(const man_var* table, const char* path, man_ctxt* context, vorn_u8* depth,
                         void* user);
int dir_compare(const man_var* record, const char* path);
int info_len(vorn_u8 type, vorn_u8 len, const void* value);

/* A decoded request element: the path NUL-terminated, the value in a zeroed area. */
struct man_request {
  char path[MAN_ELEMENT_MAX];
  vorn_u8 value[MAN_VALUE_MAX + 1];
  man_ctxt context[MAN_CTXT_LEVELS];
  vorn_u8 depth;
};

/* Finds and checks the management element in a request's data and prepares `request` for the
 * engine. 0 on success; -1 (after logging the illegal element) when there is none or it breaks
 * the element rules. */
int man_decode_request(const vorn_u8* data, int length, man_request* request);
