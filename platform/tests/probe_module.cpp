// A small kernel module that uses the stand-in the way the real modules do: it links to the
// driver directory, registers for debug output and adapter notifications, runs a worker thread
// woken by a 20 ms timer, and says what it sees through the debug channel.
#include <string.h>

#include <linux24/module.h>
#include <linux24/sched.h>
#include <linux24/semaphore.h>
#include <linux24/timer.h>

#include "vorn_dbg.h"
#include "vorn_dbg_entry.h"
#include "vorn_xdi.h"

static int period = 2;  // jiffies between ticks
MODULE_PARM(period, "i");
static int leave_published = 0;  // a faulty unload: the descriptor stays in the directory
MODULE_PARM(leave_published, "i");
static int levels = 0;  // at load, a line at each kernel log level and at the debug levels FTL, ERR, LOG
MODULE_PARM(levels, "i");
static int burst = 0;  // at load, this many numbered debug lines
MODULE_PARM(burst, "i");

static void probe_request(vorn_entity*) {}
static vorn_adapter_descriptor published = {IDI_DRIVER_MANAGEMENT, 0, 0, probe_request};

static void* notify_handle;
static timer_list tick_timer;
static semaphore worker_wake;
static semaphore worker_done;
static int worker_running;
static int ticks_seen;

static int didd_callback(void*, vorn_adapter_descriptor* descriptor, int removal) {
  if (descriptor->type == IDI_DIMAINT) {
    if (removal) {
      DbgDeregister();
      dprintf = no_printf;
    } else {
      dprintf = reinterpret_cast<vorn_dprintf_fn>(descriptor->request);
      DbgRegister("PROBE", "1.0", 0x117);
    }
    return 0;
  }
  DBG_LOG(("adapter type %02x with %d channels %s", descriptor->type, descriptor->channels,
           removal ? "left" : "arrived"));
  return 0;
}

static void tick(unsigned long) {
  up(&worker_wake);
  mod_timer(&tick_timer, jiffies + period);
}

static int worker(void*) {
  strcpy(current->comm, "probe_worker");
  for (;;) {
    down(&worker_wake);
    if (!worker_running)
      break;
    ticks_seen++;
    DBG_LOG(("tick %d at %lu", ticks_seen, jiffies));
  }
  up(&worker_done);
  return 0;
}

static void print_levels(void) {
  static const char* const prefixes[] = {KERN_EMERG, KERN_ALERT, KERN_CRIT, KERN_ERR,
                                         KERN_WARNING, KERN_NOTICE, KERN_INFO, KERN_DEBUG};
  for (int level = 0; level < 8; level++)
    printk("%sprobe: printk level %d\n", prefixes[level], level);
  printk("probe: printk without a level\n");
  DBG_FTL(("debug level FTL"));
  DBG_ERR(("debug level ERR"));
  DBG_LOG(("debug level LOG"));
}

int init_module(void) {
  vorn_adapter_descriptor table[VORN_DIDD_ENTRIES];
  VORN_DIDD_Read(table, sizeof(table));
  for (const auto& d : table) {
    if (d.type == IDI_DIMAINT && d.request) {
      dprintf = reinterpret_cast<vorn_dprintf_fn>(d.request);
      DbgRegister("PROBE", "1.0", 0x117);
    }
    if (d.type == IDI_DADAPTER)
      DAdapter = d;
  }
  if (!DAdapter.request) {
    printk(KERN_ERR "probe: no directory\n");
    return -5;
  }
  vorn_didd_req req;
  memset(&req, 0, sizeof(req));
  req.head.Rc = DIDD_REGISTER_NOTIFY;
  req.info.notify.callback = didd_callback;
  DAdapter.request(&req.head);
  if (req.head.Rc != OK)
    return -5;
  notify_handle = req.info.notify.handle;

  sema_init(&worker_wake, 0);
  sema_init(&worker_done, 0);
  worker_running = 1;
  kernel_thread(worker, nullptr, CLONE_FS | CLONE_FILES | CLONE_SIGHAND);
  init_timer(&tick_timer);
  tick_timer.function = tick;
  tick_timer.expires = jiffies + period;
  add_timer(&tick_timer);
  vorn_os_add_adapter_descriptor(&published, 1);
  if (levels)
    print_levels();
  for (int line = 1; line <= burst; line++)
    DBG_LOG(("burst line %d", line));
  printk(KERN_INFO "probe: loaded\n");
  return 0;
}

void cleanup_module(void) {
  del_timer(&tick_timer);
  worker_running = 0;
  up(&worker_wake);
  down(&worker_done);
  DBG_LOG(("ticks %d", ticks_seen));

  vorn_didd_req req;
  memset(&req, 0, sizeof(req));
  req.head.Rc = DIDD_DEREGISTER_NOTIFY;
  req.info.notify.handle = notify_handle;
  DAdapter.request(&req.head);
  if (!leave_published)
    vorn_os_add_adapter_descriptor(&published, 0);
  DbgDeregister();
  printk(KERN_INFO "probe: unloaded\n");
}
