/* Decoding the management element of a request, before the engine is called. */
#include <string.h>

#include "vorn_dbg.h"
#include "vorn_ie.h"
#include "vorn_man.h"

int man_decode_request(const vorn_u8* data, int length, man_request* request) {
  /* Room for any length byte, so that one above 127 is seen as such and refused. */
  vorn_u8 element[2 + 255] = {0};
  ComParse(data, length, 1, COM_PARSE_CLEAR | COM_PARSE_ESCAPE(0x80), element, (int)sizeof(element));
  /* element: L, 0x80, type, access, status, S, P, path, value */
  int L = element[0], S = element[5], P = element[6];
  if (L < MAN_ELEMENT_LENGTH_MIN || L > MAN_ELEMENT_LENGTH_MAX || L != 6 + S + P || S > MAN_VALUE_MAX) {
    DBG_ERR(("MIF: got illegal info element(p0=0x%x,p5=0x%x,p6=0x%x,PS=0x%x,VS=0x%x)!", L, S, P, 0x81, 0x7A));
    return -1;
  }
  memset(request, 0, sizeof(*request));
  memcpy(request->path, element + 7, P);
  memcpy(request->value, element + 7 + P, S);
  request->depth = MAN_CTXT_TOP;
  return 0;
}
