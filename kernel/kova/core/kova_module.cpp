/* Module start and stop of vorn_kova. */
#include <linux24/kernel.h>
#include <linux24/module.h>
#include <linux24/sched.h>

#include "kova_didd.h"
#include "kova_mgmt.h"
#include "kova_os.h"
#include "kova_slots.h"
#include "vorn_dbg.h"

// The directory connection comes first, and the timer starts only once the management adapter
// exists. A failed management start gives up the debug and directory connections before returning.
int init_module(void) {
  if (!connect_didd()) {
    printk(KERN_ERR "%s: failed to connect to DIDD.\n", VORN_KOVA_MODULE_NAME);
    vorn_kova_disconnect_dbg();
    return -EIO;
  }
  int result = vorn_kova_mgnt_init();
  if (result) {
    DBG_FTL(("Failed to create KOVAMGNT adapter (%d)", result));
    DbgDeregister();
    disconnect_didd();
    return -ENOMEM;
  }
  vorn_kova_start_timer();
  DBG_LOG(("KOVAMGNT started"));
  return 0;
}

void cleanup_module(void) {
  vorn_kova_mgnt_finit();
  vorn_kova_stop_timer();
  vorn_os_sleep(100);
  // This line goes out before DbgDeregister because it still needs the debug connection; the final
  // printk does not.
  DBG_LOG(("KOVAMGNT terminated"));
  DbgDeregister();
  disconnect_didd();
  printk(KERN_INFO "%s: module unloaded.\n", VORN_KOVA_MODULE_NAME);
}
