/*
 * Hands an adapter descriptor to the entry held in DAdapter for publishing or withdrawal, and
 * turns the request's return code into 0 or -1.
 */
#include <string.h>

#include "vorn_xdi.h"

vorn_adapter_descriptor DAdapter;

int vorn_os_add_adapter_descriptor(vorn_adapter_descriptor* descriptor, int add) {
  vorn_didd_req req;
  memset(&req, 0, sizeof(req));
  if (!DAdapter.request)
    return -1;
  if (add) {
    req.head.Rc = DIDD_ADD_ADAPTER;
    req.info.add_adapter.descriptor = descriptor;
  } else {
    req.head.Rc = DIDD_REMOVE_ADAPTER;
    req.info.remove_adapter.request = descriptor->request;
  }
  DAdapter.request(&req.head);
  return req.head.Rc == OK ? 0 : -1;
}
