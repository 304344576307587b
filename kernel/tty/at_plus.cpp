/* The "+" commands: each family by its name, with one handler for each form it takes: the query
 * (+X?), the test (+X=?) and the set (+X=...). A family or form not listed is an ERROR. */
#include <string.h>

#include "at.h"
#include "port.h"
#include "vorn_dbg.h"

struct at_plus_family {
  const char* name;
  int (*query)(Port* port, AtSettings* settings);
  int (*test)(Port* port, AtSettings* settings);
  int (*set)(Port* port, AtSettings* settings, const char** cursor);
};

/* +MF: the character framing of the analogue modem, kept in the modem option block. */
static const char mf_parities[] = "emnos";
static const vorn_u8 mf_parity_flags[] = {0x05, 0x07, 0x00, 0x03, 0x01};

static int mf_query(Port* p, AtSettings* s) {
  const vorn_u8* o = s->p + P_OPTIONS;
  char text[32];
  if (!o[O_MF_ACTIVE])
    vorn_snprintf(text, sizeof(text), "\r\n8,n,1    ");
  else
    vorn_snprintf(text, sizeof(text), "\r\n%d,%c,%d    ", o[O_MF_DATA_BITS], o[O_MF_PARITY], o[O_MF_STOP_BITS]);
  atRspStr(p, text);
  return AT_OK;
}

static int mf_test(Port* p, AtSettings*) {
  atRspStr(p, "\r\n(8,7,5),(N,E,S,M),(1,2)");
  return AT_OK;
}

/* d,p,s: data bits 5..8, a parity letter after the next comma and right before a comma, stop
 * bits 1 or 2. 8,n,1 is the default and switches +MF off. */
static int mf_set(Port* p, AtSettings* s, const char** c) {
  int data_bits = atNumArg(c);
  if (data_bits < 5 || data_bits > 8)
    return AT_ERROR;
  const char* comma = str_chr(*c, ',');
  const char* parity = comma && comma[1] ? str_chr(mf_parities, comma[1]) : nullptr;
  if (!parity || comma[2] != ',')
    return AT_ERROR;
  *c = comma + 3;
  int stop_bits = atNumArg(c);
  if (stop_bits != 1 && stop_bits != 2)
    return AT_ERROR;
  vorn_u8* o = s->p + P_OPTIONS;
  if (data_bits == 8 && *parity == 'n' && stop_bits == 1) {
    o[O_MF_ACTIVE] = 0;
    mem_zero(o + O_MF_FLAGS, 4);
    return AT_OK;
  }
  static const vorn_u8 data_bit_flags[] = {0xC0, 0x80, 0x40, 0x00};
  o[O_MF_FLAGS] = (vorn_u8)(data_bit_flags[data_bits - 5] | mf_parity_flags[parity - mf_parities] |
                            (stop_bits == 2 ? 0x20 : 0));
  o[O_MF_DATA_BITS] = (vorn_u8)data_bits;
  o[O_MF_STOP_BITS] = (vorn_u8)stop_bits;
  o[O_MF_PARITY] = (vorn_u8)*parity;
  o[O_MF_ACTIVE] = 1;
  DBG_TRC(("[%p:%s] framing(%02x)", p, p->name, o[O_MF_FLAGS]));
  return AT_OK;
}

static const at_plus_family families[] = {
    {"mf", mf_query, mf_test, mf_set},
    {"ms", atPlusMSQuery, atPlusMSTest, atPlusMSSet},
};

int atPlus(Port* p, const char** c) {
  if (**c == 'i') {
    (*c)++;
    return atPlusI(p, &p->at.s, c);
  }
  if (**c == 'f') {
    (*c)++;
    return faxPlusF(p, c);
  }
  for (const at_plus_family& f : families) {
    int length = str_len(f.name);
    if (str_n_cmp(*c, f.name, length))
      continue;
    *c += length;
    if (**c == '?') {
      (*c)++;
      return f.query ? f.query(p, &p->at.s) : AT_ERROR;
    }
    if ((*c)[0] == '=' && (*c)[1] == '?') {
      *c += 2;
      return f.test ? f.test(p, &p->at.s) : AT_ERROR;
    }
    if (**c == '=') {
      (*c)++;
      return f.set ? f.set(p, &p->at.s, c) : AT_ERROR;
    }
    return AT_ERROR;
  }
  return AT_ERROR;
}
