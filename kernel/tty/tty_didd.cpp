/* The driver's link to the driver directory: the directory adapter (notifications and the
 * configuration service) and the maintenance driver (debug output). */
#include <string.h>

#include "isdn.h"
#include "tty_module.h"
#include "vorn_card_client.h"
#include "vorn_dbg.h"
#include "vorn_dbg_entry.h"

// Links the driver to the directory of adapters. Reading the adapter array comes first: it fills
// the caller's list, then connects for notifications. From then on the callback reports cards that
// come and go, and switches debug output to the maintenance driver or back to no_printf.
// Configuration values are fetched separately, through the directory adapter's own request
// function.
vorn_adapter_descriptor MAdapter;
static void* notify_handle;
// Set by vorn_read_adapter_array; until then connect_didd does nothing and returns 0.
static int didd_read_available;

// The maintenance driver's request pointer is really its print function, hence the cast. dprintf
// is set before DbgRegister.
static void attach_maint(const vorn_adapter_descriptor* d) {
  MAdapter = *d;
  dprintf = reinterpret_cast<vorn_dprintf_fn>(d->request);
  DbgRegister("TTY", "local-tty", 0x117);
}

static int didd_callback(void*, vorn_adapter_descriptor* d, int removed) {
  switch (d->type) {
    case IDI_KADAPTER:
      if (removed)
        DBG_ERR(("Notification about IDI_KADAPTER change ! Oops."));
      break;
    case IDI_DADAPTER:
      DBG_ERR(("Notification about IDI_DADAPTER change ! Oops."));
      break;
    case IDI_DIMAINT:
      if (removed) {
        // Deregistration comes first, while the maintenance driver is still attached; afterwards
        // dprintf must no longer point into it.
        DbgDeregister();
        memset(&MAdapter, 0, sizeof(MAdapter));
        dprintf = no_printf;
      } else {
        attach_maint(d);
      }
      break;
    default:
      // Types 1 to 15 are treated as cards: the change is passed on as 1 for added and 0 for
      // removed, unless vorn_kova_adapter_detected is set.
      if (d->type >= 1 && d->type <= 15 && !vorn_kova_adapter_detected)
        vorn_adapter_change(d->request, removed ? 0 : 1);
      break;
  }
  return 0;
}

int connect_didd(void) {
  static vorn_adapter_descriptor table[VORN_TTY_MAX_DESCRIPTORS];
  if (!didd_read_available)
    return 0;
  VORN_DIDD_Read(table, sizeof(table));
  return vorn_didd_connect(table, VORN_TTY_MAX_DESCRIPTORS, didd_callback, attach_maint, &notify_handle);
}

void disconnect_didd(void) {
  vorn_didd_disconnect(&notify_handle);
  DbgDeregister();
  dprintf = no_printf;
}

// The buffer must hold VORN_TTY_MAX_DESCRIPTORS entries. It is zeroed first because the first
// entry without a request function ends the list; length receives the number of entries, not
// bytes.
int vorn_read_adapter_array(vorn_adapter_descriptor* buffer, int* length) {
  memset(buffer, 0, VORN_TTY_MAX_DESCRIPTORS * sizeof(*buffer));
  didd_read_available = 1;
  VORN_DIDD_Read(buffer, VORN_TTY_MAX_DESCRIPTORS * sizeof(*buffer));
  int n = 0;
  while (n < VORN_TTY_MAX_DESCRIPTORS && buffer[n].request)
    n++;
  *length = n;
  return connect_didd();
}

// Returns 0 or -1. The directory answers in the request block itself: Rc carries the request code
// in and the result out. An interface obtained this way is released whether or not the read
// succeeds.
int vorn_tty_read_cfg_value(int instance, const char* path, int type, void* destination, unsigned long size) {
  int result = -1;
  if (DAdapter.request) {
    vorn_didd_req req;
    memset(&req, 0, sizeof(req));
    req.head.Rc = DIDD_GET_CFG_INTERFACE;
    DAdapter.request(&req.head);
    vorn_cfg_interface* cfg = req.info.get_cfg.cfg;
    if (req.head.Rc == OK && cfg) {
      unsigned long length = size;
      if (cfg->read(cfg, 6, instance, nullptr, 0, path, type, &length, destination) == 0)
        result = 0;
      cfg->release(cfg);
    }
  }
  if (result == 0)
    DBG_LOG(("TTY(%d) read %s configuration value", instance, path));
  else
    DBG_ERR(("TTY(%d) failed to read %s configuration value", instance, path));
  return result;
}
