// Management requests from outside: decoding the request element and running it through the
// engine over a small tree of every kind of record. The first byte chooses read, write or
// execute; the rest is the request's data.
#include <stdlib.h>
#include <string.h>

#include "vorn_man.h"
#include "vorn_man_serve.h"

namespace {

char name[] = "FUZZ";
vorn_u32 count = 7;
vorn_u8 on = 1;
char text[16] = "text";
vorn_i32 port_limit = 5;
vorn_u32 port_value;
vorn_u8 answer[4096];
int answer_length;

void* port_handler(void*, man_ctxt* context, int op, void*) {
  if (op != MAN_OP_READ || context->number < 1 || context->number > 3)
    return nullptr;
  port_value = (vorn_u32)context->number;
  return &port_value;
}

void* execute_handler(void*, man_ctxt*, int, void*) { return nullptr; }

const man_var leaf[] = {{"Leaf", MIF_UINT, 0, MAN_FLAG_LAST, 4, {.data = &count}}};
const man_var ports[] = {{"Port", MIF_UINT, 0, MAN_FLAG_HANDLER | MAN_FLAG_ENUMERATED | MAN_FLAG_LAST, 4,
                          {.handler = port_handler}, {.pointer = &port_limit}}};
const man_var tree[] = {
    {"Name", MIF_ASCIIZ, 0, 0, 0, {.data = name}},
    {"Count", MIF_UINT, MAN_ACCESS_WRITABLE, 0, 4, {.data = &count}},
    {"On", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, 0, 1, {.data = &on}},
    {"Text", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, 0, sizeof(text), {.data = text}},
    {"Reset", MIF_EXECUTE, 0, 0, 0, {.handler = execute_handler}},
    {"Ports", MIF_DIR, 0, 0, 0, {.table = ports}},
    {"Link", MIF_LINK, 0, 0, 0, {.table = leaf}},
    {"Dir", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = leaf}},
};

int collect(const vorn_u8* element, void*, void*) {
  int n = element[1] + 2;
  if (n > MAN_ELEMENT_MAX || answer_length + n > (int)sizeof(answer))
    return 0;
  memcpy(answer + answer_length, element, n);
  answer_length += n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const vorn_u8* input, size_t size) {
  if (size < 1 || size > 1 + MAN_REQUEST_AREA)
    return 0;
  static const vorn_u8 codes[] = {MAN_READ, MAN_WRITE, MAN_EXECUTE};
  vorn_u8 req = codes[input[0] % 3];
  // The request data in two pieces of exactly their sizes, as a client may hand them.
  size_t length = size - 1;
  size_t first = length / 2;
  vorn_u8* a = static_cast<vorn_u8*>(malloc(first ? first : 1));
  vorn_u8* b = static_cast<vorn_u8*>(malloc(length - first ? length - first : 1));
  memcpy(a, input + 1, first);
  memcpy(b, input + 1 + first, length - first);
  vorn_buffer_descr pieces[2] = {{(vorn_u16)first, 0, a}, {(vorn_u16)(length - first), 0, b}};
  vorn_entity e{};
  e.Req = req;
  e.XNum = 2;
  e.X = pieces;

  vorn_u8 area[MAN_REQUEST_AREA];
  int gathered = 0;
  man_request decoded;
  answer_length = 0;
  man_run_request(tree, req, &e, area, (int)sizeof(area), &gathered, &decoded, collect, nullptr);
  if (strnlen(text, sizeof(text)) == sizeof(text))
    abort();  // a write left the string without its end
  free(a);
  free(b);
  return 0;
}
