/* What a module needs as a client of adapters and of the driver directory: the synchronous
 * requests, answered in place, and the walk over the directory that connects a module to the
 * directory adapter and the maintenance driver. */
#pragma once

#include "vorn_xdi.h"

/* Sends the synchronous request `code` with an otherwise zeroed block; the answer is in `req`. */
void vorn_sync_request(vorn_request_fn request, vorn_sync_req* req, vorn_u8 code);

/* The adapter's name, NUL-terminated and cut to `size` bytes. */
void vorn_card_get_name(vorn_request_fn request, char* name, int size);
vorn_u32 vorn_card_get_serial(vorn_request_fn request);
vorn_u16 vorn_card_get_features(vorn_request_fn request);
vorn_u32 vorn_card_get_card_type(vorn_request_fn request);
/* The logical adapter number (0 = none); controller and controllers may be NULL. */
vorn_u32 vorn_card_get_logical_nr(vorn_request_fn request, vorn_u32* controller, vorn_u32* controllers);
/* Byte 0 of the extended features (VORN_EXTENDED_FEATURE_*); 0 when the adapter does not answer. */
vorn_u8 vorn_card_get_extended_features(vorn_request_fn request);

/* Walks `count` directory entries: the directory adapter becomes `DAdapter` and is asked to call
 * `notify` for every adapter that enters or leaves (its handle goes to `*handle`); each
 * maintenance driver entry goes to `attach_maint`. Entries without a request function are empty.
 * 1 when the notification was registered; 0 when there was no directory adapter or it refused
 * (the walk stops there). */
int vorn_didd_connect(const vorn_adapter_descriptor* directory, int count, vorn_didd_notify_fn notify,
                      void (*attach_maint)(const vorn_adapter_descriptor* maint), void** handle);
/* Withdraws the notification registered under `*handle`, if any, and clears it. */
void vorn_didd_disconnect(void** handle);
