/* How an application hands a request to its own virtual adapter, as a client would. */
#pragma once

#include "kova_adapter.h"
#include "kova_ie.h"

/* `data` (may already be `list`'s own) becomes the request's one transmit buffer, kept in `list`
 * until the adapter has taken it; then `e` goes to the adapter's request entry. */
void vorn_kova_appl_request(vorn_kova_adapter* adapter, vorn_entity* e, vorn_buffer_descr* descr,
                            vorn_kova_ie_list* list, vorn_u8 code, const vorn_u8* data, int length);
