/* Module start and stop: parameters, the driver thread, discovery of the adapters, the tty
 * drivers, the ports, the management adapter and the configuration values. */
#include <string.h>

#include <linux24/kernel.h>
#include <linux24/module.h>

#include "isdn.h"
#include "port.h"
#include "sys.h"
#include "tty_dev.h"
#include "tty_module.h"
#include "vorn_dbg.h"
#include "vorn_dbg_entry.h"
#include "vorn_man_drv.h"

// Plain integers for the "i" parameters; init_module copies them into the variables the driver
// works with, the minor count only if it is in range.
static int global_options_param = 0;
static int minors_per_major_init = 0;
static char* vorn_tty_init = nullptr;
/* The exported names of the parameters. */
#define global_options global_options_param
MODULE_PARM(global_options, "i");
#undef global_options
MODULE_PARM(minors_per_major_init, "i");
MODULE_PARM(vorn_tty_init, "s");

static const char* const build = "BUILD (104-421-Sep 17 2004-16:59:26)-UNI";


static void log_discovery_failure(const char* text) {
  DBG_ERR(("%s", text));
  printk(KERN_CRIT "%s\n", text);
}

// Decides which adapters supply channels. Once a KOVA adapter is detected, its type alone counts;
// otherwise any non-zero type below IDI_DRIVER_MANAGEMENT does. The detection flag must therefore
// be final before the first call.
static int used_at_load(const vorn_adapter_descriptor& d) {
  if (!d.channels || !d.request)
    return 0;
  return vorn_kova_adapter_detected ? d.type == IDI_KADAPTER : d.type < IDI_DRIVER_MANAGEMENT && d.type;
}

// Finds the adapters, sums their channels, sizes the device array by the sum and then publishes
// the chosen descriptors. init_module does not look at the result but at the initialised flag,
// which is set at the very end.
int QnSRinit(void) {
  static vorn_adapter_descriptor directory[VORN_TTY_MAX_DESCRIPTORS];
  initialised = 0;
  printk(KERN_INFO "QUARN TTYVS: %s\n", build);
  DBG_TRC(("QUARN TTYVS: %s", build));
  int length = 0;
  vorn_read_adapter_array(directory, &length);
  if (!length) {
    log_discovery_failure("VORN_TTY: NO ADAPTER ARRAY");
    disconnect_didd();
    return -1;
  }
  Channel_Count = Adapter_Count = 0;
  vorn_kova_adapter_detected = 0;
  // Detection needs a pass of its own: the KOVA adapter may stand last in the array, and entries
  // before it would otherwise be judged by the wrong rule.
  for (int i = 0; i < length; i++) {
    if (directory[i].type == IDI_KADAPTER) {
      DBG_LOG(("Detected KOVA adapter"));
      vorn_kova_adapter_detected = 1;
      vorn_get_extended_adapter_features(directory[i].request);
      break;
    }
  }
  for (int i = 0; i < length; i++) {
    if (!used_at_load(directory[i]))
      continue;
    if (vorn_kova_adapter_detected) {
      int count = vorn_tty_read_channel_count(&directory[i]);
      // The corrected count is stored in the directory, so the copy into flat_descriptor below
      // carries it too. It is capped at 255 to fit the byte, and a count of 0 or less keeps the
      // listed value.
      if (count > 0)
        directory[i].channels = (vorn_u8)(count > 255 ? 255 : count);
    }
    Adapter_Count++;
    Channel_Count += directory[i].channels;
  }
  if (!Channel_Count) {
    log_discovery_failure("VORN_TTY: NO ADAPTER WAS FOUND");
    disconnect_didd();
    return -1;
  }
  DBG_TRC(("VORN_TTY: %d Channels found", Channel_Count));
  if (!init_device_array(Channel_Count)) {
    disconnect_didd();
    return -1;
  }
  flat_descriptor_length = 0;
  for (int i = 0; i < length; i++) {
    // The same test as in the counting pass, so the published descriptors add up to Channel_Count.
    if (!used_at_load(directory[i]))
      continue;
    flat_descriptor[flat_descriptor_length++] = directory[i];
    DBG_TRC(("VORN_TTY: T(%02x) A(%02d), Ch:%02d, Req:%p", directory[i].type, i, directory[i].channels,
             (void*)directory[i].request));
    printk(KERN_INFO "VORN_TTY: T(%02x) A(%02d), Ch:%02d, Req:%p\n", directory[i].type, i, directory[i].channels,
           (void*)directory[i].request);
  }
  if (VoPort_Dynamic_Init(1, Channel_Count + 1) != 0)
    return -1;
  initialised = 1;
  return 0;
}

// A stored value overrides the load parameter in both directions, clearing the bit as well as
// setting it; if the read fails, the bit stays as it was.
static void read_global_option(const char* path, vorn_u32 bit) {
  vorn_u8 value = 0;
  if (vorn_tty_read_cfg_value(0, path, 0, &value, 1) != 0)
    return;
  if (value)
    global_options |= bit;
  else
    global_options &= ~bit;
}

static void read_configuration(void) {
  read_global_option("GlobalOptions\\FAX_FORCE_ECM", 0x01);
  read_global_option("GlobalOptions\\FAX_FORCE_V34", 0x02);
  read_global_option("GlobalOptions\\VORN_FAX_ALLOW_V34_CODES", 0x08);
  read_global_option("GlobalOptions\\VORN_FAX_ALLOW_HIRES", 0x10);
  read_global_option("GlobalOptions\\FAX_FORCE_SEP_SUB_PWD", 0x04);
  read_global_option("GlobalOptions\\VORN_ISDN_IGNORE_NUMBER_TYPE", 0x20);
  // These values are read straight into their variables, so the size passed must be that of the
  // variable: 1 for the cause, 4 for the switches.
  vorn_tty_read_cfg_value(0, "GlobalOptions\\Cause", 2, &ports_unavailable_cause, 1);
  vorn_tty_read_cfg_value(0, "GlobalOptions\\WaitSigDisc", 0, &vorns_tty_wait_sig_disc, 4);
  vorn_tty_read_cfg_value(0, "Debug\\DebugSig", 0, &vorns_tty_debug_sig, 4);
  vorn_tty_read_cfg_value(0, "Debug\\DebugNet", 0, &vorns_tty_debug_net, 4);
  vorn_tty_read_cfg_value(0, "Debug\\DebugNetData", 0, &vorns_tty_debug_net_data, 4);
}

/* Gives back what the load took: the adapters' entities first, then the thread, the tty
 * drivers and the memory, and last the directory link. */
static void release_module(void) {
  do_adapter_shutdown();
  vorn_shutdown_main_dpc();
  unregister_tty_drivers();
  free_ports();
  VoPort_Dynamic_Exit();
  free_device_array();
  isdn_free_layer();
  vorn_tty_keep_abandoned_requests();
  DBG_TRC(("TTY: UNLOAD COMPLETE"));
  disconnect_didd();
}

// Starts the driver thread, then discovery, then the tty drivers, the ports and management.
// Without usable adapters the load still succeeds, but no tty driver is set up and no port is
// created.
int init_module(void) {
  global_options = (vorn_u32)global_options_param;
  if (vorn_tty_init) {
    // strncpy adds no terminator when the text fills the limit, so one is set by hand after at
    // most 62 characters.
    strncpy(vorn_tty_init_prm, vorn_tty_init, 62);
    vorn_tty_init_prm[62] = 0;
  }
  // The default of 0 falls outside the range and keeps 255; the check also protects the division
  // below.
  if (minors_per_major_init >= 1 && minors_per_major_init <= 255)
    minors_per_major = minors_per_major_init;
  DBG_TRC(("I: com_port initialization begin ...\n"));
  if (vorn_start_main_dpc() != 0) {
    DBG_FTL(("A: Can't start system DPC"));
    return -5;
  }
  QnSRinit();
  dpc_init_complete = 1;
  // Rounded up: 300 channels at 255 minors need (300 + 254) / 255 = 2 majors. The value is only
  // logged.
  int needed = (Channel_Count + minors_per_major - 1) / minors_per_major;
  DBG_LOG(("MINORS_PER_MAJOR=%d", minors_per_major));
  DBG_LOG(("MAX MAJORS      =%d", 2));
  DBG_LOG(("NEED MAJORS     =%d", needed));
  int remaining = initialised ? Channel_Count : 0;
  // Spreads the channels over at most two majors: 300 of them become 255 on the first and 45 on
  // the second.
  for (int i = 0; i < 2 && remaining > 0; i++) {
    int count = remaining < minors_per_major ? remaining : minors_per_major;
    DBG_LOG(("Allocate MAJOR[%d]=%d for %d Minors", i, 8 + i, count));
    if (quarn_tty_isdn_modem_init(i, count) != 0) {
      DBG_FTL(("Failed to allocate MAJOR[%d]=%d", i, 8 + i));
      // Undoes everything, including a first major that was already set up, since a failed load
      // gets no cleanup_module call.
      release_module();
      return -5;
    }
    remaining -= count;
  }
  DBG_TRC(("VORN_TTY: com_port initialization complete"));
  if (initialised)
    precreate_ports();
  vorn_start_management(1001);
  // Comes after global_options was set from the load parameter, so that stored options win over
  // it.
  read_configuration();
  return 0;
}

void cleanup_module(void) {
  // Management goes first, because its handlers read the ports and tables that release_module
  // frees.
  vorn_stop_management();
  release_module();
}
