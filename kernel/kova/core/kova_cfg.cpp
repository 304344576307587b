/* Configuration values of a virtual adapter, read through the directory's configuration service. */
#include <string.h>

#include "kova_diag.h"
#include "kova_didd.h"
#include "vorn_dbg.h"

#define KOVA_CFG_KIND 10

// One read as the fallback reader and the result trace see it. It holds pointers to the name and
// path, not copies.
struct kova_cfg_request {
  vorn_kova_adapter* adapter;
  vorn_u32 number;
  const char* name;
  int status;
  const char* path;
  int type;
  unsigned long size;
  void* destination;
};

// Swaps 1 with 2 and 3 with 4, so KOVA_CFG_TYPE_1 becomes 2. A type outside 0 to 4 gives -1, which
// keeps the caller from reading.
static int map_type(int type) {
  static const int mapped[] = {0, 2, 1, 4, 3};
  return type >= 0 && type <= 4 ? mapped[type] : -1;
}

// Asks the first directory adapter that has a request function and looks no further, even if it
// refuses. The buffer must hold VORN_DIDD_ENTRIES descriptors.
static vorn_cfg_interface* get_cfg_interface(vorn_adapter_descriptor* directory) {
  vorn_os_read_descriptor_array(directory, VORN_DIDD_ENTRIES * sizeof(vorn_adapter_descriptor));
  for (int i = 0; i < VORN_DIDD_ENTRIES; i++) {
    if (directory[i].type != IDI_DADAPTER || !directory[i].request)
      continue;
    vorn_didd_req req;
    memset(&req, 0, sizeof(req));
    // Rc carries the request code in and the result out; the interface pointer is used only when
    // it comes back as OK.
    req.head.Rc = DIDD_GET_CFG_INTERFACE;
    directory[i].request(&req.head);
    return req.head.Rc == OK ? req.info.get_cfg.cfg : nullptr;
  }
  return nullptr;
}

static void read_cfg_notify_proc(kova_cfg_request* request) {
  if (request->status)
    DBG_ERR(("KOVA(%d) failed to read %s configuration value", (int)request->number, request->path));
  else
    DBG_LOG(("KOVA(%d) read %s configuration value", (int)request->number, request->path));
}

void vorn_kova_retrieve_cfg_value(vorn_kova_adapter* adapter, const char* path, int type, unsigned long size,
                                  void* destination) {
  int number = (int)adapter->logical_number;
  unsigned long buffer_size = VORN_DIDD_ENTRIES * sizeof(vorn_adapter_descriptor);
  void* buffer = vorn_os_malloc(nullptr, buffer_size);
  if (!buffer) {
    DBG_ERR(("KOVA(%d) failed to read %s configuration value (no memory)", number, path));
    return;
  }
  vorn_cfg_interface* cfg = get_cfg_interface((vorn_adapter_descriptor*)buffer);
  int mapped = map_type(type);
  // With an unknown type the read block below is skipped, so the interface has to be released
  // here.
  if (cfg && mapped < 0)
    cfg->release(cfg);
  if (cfg && mapped >= 0) {
    unsigned long length = size;
    int result = cfg->read(cfg, KOVA_CFG_KIND, 0, adapter->name, (int)strlen(adapter->name), path, mapped,
                           &length, destination);
    if (result) {
      // The first read, by name, had the address of length and may have changed it; the second, by
      // number, needs the full size again.
      length = size;
      result = cfg->read(cfg, KOVA_CFG_KIND, (int)adapter->logical_number, nullptr, 0, path, mapped, &length,
                         destination);
    }
    cfg->release(cfg);
    if (result == 0) {
      DBG_LOG(("KOVA(%d) read %s configuration value, length=%lu", number, path, length));
      if (length)
        DBG_BLK((destination, length));
      vorn_os_free(nullptr, buffer);
      return;
    }
  }
  // The directory copy is no longer needed, so its buffer now holds the request record.
  kova_cfg_request* request = (kova_cfg_request*)buffer;
  *request = {adapter, adapter->logical_number, adapter->name, 0, path, type, size, destination};
  // This reader returns -1, so reaching this point ends in the error message.
  request->status = vorn_kova_read_cfg_value(request);
  read_cfg_notify_proc(request);
  vorn_os_free(nullptr, buffer);
}
