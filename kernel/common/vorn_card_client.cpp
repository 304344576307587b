/*
 * Sends requests to adapters and to the driver directory through their request functions. Each
 * request is a block on the stack that is cleared, given its code in Rc and passed to the
 * function; the answer is read from the same block when the call returns. The directory part keeps
 * the directory adapter in the global DAdapter, which vorn_didd_disconnect later uses to withdraw
 * the notification, so connecting has to come first.
 */
#include "vorn_card_client.h"

#include <string.h>

void vorn_sync_request(vorn_request_fn request, vorn_sync_req* req, vorn_u8 code) {
  memset(req, 0, sizeof(*req));
  req->hdr.Rc = code;
  request(&req->head);
}

void vorn_card_get_name(vorn_request_fn request, char* name, int size) {
  vorn_sync_req req;
  vorn_sync_request(request, &req, IDI_SYNC_REQ_GET_NAME);
  // Ends the name inside the block whatever the adapter wrote. The size must be at least 1, as
  // size - 1 bounds the copy and the terminator is always stored.
  req.GetName.name[sizeof(req.GetName.name) - 1] = 0;
  size_t length = strnlen(req.GetName.name, size - 1);
  memcpy(name, req.GetName.name, length);
  name[length] = 0;
}

vorn_u32 vorn_card_get_serial(vorn_request_fn request) {
  vorn_sync_req req;
  vorn_sync_request(request, &req, IDI_SYNC_REQ_GET_SERIAL);
  return req.GetSerial.serial;
}

vorn_u16 vorn_card_get_features(vorn_request_fn request) {
  vorn_sync_req req;
  vorn_sync_request(request, &req, IDI_SYNC_REQ_GET_FEATURES);
  return req.GetFeatures.features;
}

vorn_u32 vorn_card_get_card_type(vorn_request_fn request) {
  vorn_sync_req req;
  vorn_sync_request(request, &req, IDI_SYNC_REQ_GET_CARDTYPE);
  return req.GetCardType.cardtype;
}

vorn_u32 vorn_card_get_logical_nr(vorn_request_fn request, vorn_u32* controller, vorn_u32* controllers) {
  vorn_sync_req req;
  vorn_sync_request(request, &req, IDI_SYNC_REQ_GET_LOGICAL_ADAPTER_NR);
  if (controller)
    *controller = req.GetLogicalAdapterNr.controller;
  if (controllers)
    *controllers = req.GetLogicalAdapterNr.total_controllers;
  return req.GetLogicalAdapterNr.logical_adapter_number;
}

vorn_u8 vorn_card_get_extended_features(vorn_request_fn request) {
  vorn_u8 area[4] = {0, 0, 0, 0};
  vorn_sync_req req;
  // Built by hand because vorn_sync_request clears the block and would wipe the buffer pointer and
  // length that this request takes as input.
  memset(&req, 0, sizeof(req));
  req.hdr.Rc = IDI_SYNC_REQ_GET_EXTENDED_FEATURES;
  req.GetExtendedFeatures.buffer_length = sizeof(area);
  req.GetExtendedFeatures.buffer = area;
  request(&req.head);
  return area[0];
}

int vorn_didd_connect(const vorn_adapter_descriptor* directory, int count, vorn_didd_notify_fn notify,
                      void (*attach_maint)(const vorn_adapter_descriptor* maint), void** handle) {
  int connected = 0;
  for (int i = 0; i < count; i++) {
    if (!directory[i].request)
      continue;
    if (directory[i].type == IDI_DADAPTER) {
      DAdapter = directory[i];
      vorn_didd_req req;
      memset(&req, 0, sizeof(req));
      req.head.Rc = DIDD_REGISTER_NOTIFY;
      req.info.notify.callback = notify;
      req.info.notify.context = nullptr;
      DAdapter.request(&req.head);
      // Rc carries the request code in and the result out. On a refusal *handle is not written,
      // but DAdapter stays set.
      if (req.head.Rc != OK)
        return 0;
      *handle = req.info.notify.handle;
      connected = 1;
    } else if (directory[i].type == IDI_DIMAINT) {
      attach_maint(&directory[i]);
    }
  }
  return connected;
}

void vorn_didd_disconnect(void** handle) {
  // A null handle means nothing is registered, so a second call does nothing.
  if (!DAdapter.request || !*handle)
    return;
  vorn_didd_req req;
  memset(&req, 0, sizeof(req));
  req.head.Rc = DIDD_DEREGISTER_NOTIFY;
  req.info.notify.handle = *handle;
  DAdapter.request(&req.head);
  *handle = nullptr;
}
