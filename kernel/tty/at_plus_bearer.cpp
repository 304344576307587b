/* +iSB, +iSL and +iU: the bearer capability and low layer compatibility a port dials with and
 * takes incoming calls for, given as hexadecimal text. */
#include <string.h>

#include "at.h"
#include "port.h"

constexpr int BC_OCTETS = 12;
constexpr int LLC_OCTETS = 18;

static int a2bin(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

/* `length` hexadecimal digits into a length byte and at most `capacity` octets; 0, or -1 with
 * the field cleared. */
static int string2bin(vorn_u8* out, const char* text, int capacity, int length) {
  memset(out, 0, capacity + 1);
  if (length % 2 || length > 2 * capacity)
    return -1;
  for (int i = 0; i < length; i += 2) {
    int high = a2bin(text[i]), low = a2bin(text[i + 1]);
    if (high < 0 || low < 0) {
      memset(out, 0, capacity + 1);
      return -1;
    }
    out[1 + i / 2] = (vorn_u8)(high << 4 | low);
  }
  out[0] = (vorn_u8)(length / 2);
  return 0;
}

/* +iSB"..." and +iSL"..." (an '=' before the quote is allowed); the cursor after "sb" or "sl". A
 * fault leaves the field empty. */
int atPlusIOctets(AtSettings* s, char which, const char** c) {
  int bc = which == 'b';
  vorn_u8* field = s->p + (bc ? P_BC : P_LLC);
  int capacity = bc ? BC_OCTETS : LLC_OCTETS;
  if (**c == '=')
    (*c)++;
  const char* end = **c == '"' ? str_chr(*c + 1, '"') : nullptr;
  if (!end) {
    memset(field, 0, capacity + 1);
    return AT_ERROR;
  }
  const char* text = *c + 1;
  *c = end + 1;
  return string2bin(field, text, capacity, (int)(end - text)) ? AT_ERROR : AT_OK;
}

/* +iU=<bc/llc>: both at once; a fault in either leaves both empty. */
int atPlusIU(AtSettings* s, const char** c) {
  memset(s->p + P_BC, 0, BC_OCTETS + 1);
  memset(s->p + P_LLC, 0, LLC_OCTETS + 1);
  const char* end = (*c)[0] == '=' && (*c)[1] == '<' ? str_chr(*c + 2, '>') : nullptr;
  if (!end)
    return AT_ERROR;
  const char* text = *c + 2;
  *c = end + 1;
  const char* slash = text;
  while (slash < end && *slash != '/')
    slash++;
  if (string2bin(s->p + P_BC, text, BC_OCTETS, (int)(slash - text)))
    return AT_ERROR;
  if (slash < end && string2bin(s->p + P_LLC, slash + 1, LLC_OCTETS, (int)(end - slash - 1))) {
    memset(s->p + P_BC, 0, BC_OCTETS + 1);
    return AT_ERROR;
  }
  return AT_OK;
}
