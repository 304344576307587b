/*
 * Sends an application's request to its adapter, with the data in storage the caller provides.
 */
#include "appl_request.h"

#include <string.h>

void vorn_kova_appl_request(vorn_kova_adapter* adapter, vorn_entity* e, vorn_buffer_descr* descr,
                            vorn_kova_ie_list* list, vorn_u8 code, const vorn_u8* data, int length) {
  if (length > KOVA_IE_LIST_SIZE)
    length = KOVA_IE_LIST_SIZE;
  // Data already built in the list stays there, as memcpy must not get overlapping areas.
  if (length && data != list->data)
    memcpy(list->data, data, length);
  list->length = (vorn_u16)length;
  descr->length = (vorn_u16)length;
  descr->data = list->data;
  e->Req = code;
  e->ReqCh = 0;
  e->XNum = 1;
  e->X = descr;
  vorn_kova_user_request(adapter, e);
}
