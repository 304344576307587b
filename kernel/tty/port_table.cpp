/* The port layer's global: defaults, the table of port names and Port records, binding to the
 * ISDN layer, opening and closing ports, and the 10-second watchdog. */
#include <string.h>

#include "port.h"
#include "tty_module.h"
#include "vorn_dbg.h"

PortDriverRecord PortDriver;

// PortOpen copies this whole record into the port, so line settings changed during one opening do
// not carry over to the next.
static const Dcb MyDcb = {sizeof(Dcb), 115200, 1, 0xFFFF, 0xFFFF, 0, 8, 0, 0, 0x11, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Copies at most size - 1 characters and ends with a zero byte, so a name too long for the buffer
// is cut, not refused. Only the letters A to Z change.
static void to_lower(char* dst, const char* src, int size) {
  int i = 0;
  for (; src[i] && i < size - 1; i++)
    dst[i] = (char)(src[i] >= 'A' && src[i] <= 'Z' ? src[i] + 32 : src[i]);
  dst[i] = 0;
}

// The null test on s lets this run before the table exists and after it was freed; both give null.
static PortSlot* find_slot(const char* name) {
  for (PortSlot* s = PortDriver.start; s && s < PortDriver.end; s++)
    if (!str_i_cmp(s->name, name))
      return s;
  return nullptr;
}

// A name already in the table returns its slot, so a duplicate uses no second one. Null means the
// name is longer than PORT_NAME_MAX or the table is full.
static PortSlot* SavePort(const char* name) {
  if (str_len(name) > PORT_NAME_MAX)
    return nullptr;
  if (PortSlot* s = find_slot(name))
    return s;
  if (PortDriver.end >= PortDriver.limit)
    return nullptr;
  PortSlot* s = PortDriver.end++;
  str_cpy(s->name, name);
  return s;
}

static void portWatchdog(void*);

// Returns 0 on success and 1 on failure. With auto_complete 0 the ports are bound but neither
// listening nor watched until VoPort_Init_Complete is called separately.
int VoPort_Dynamic_Init(int auto_complete, int count) {
  PortDriver.auto_complete = (vorn_u8)auto_complete;
  PortDriver.default_profile = 5;
  PortDriver.rsp_delay = 0;
  PortDriver.fixes = 0x12;
  PortDriver.ring_on = 2000;
  PortDriver.ring_off = 4000;
  str_cpy(PortDriver.device_name, "VoPort");
  str_cpy(PortDriver.modem_id, "Quarn ISDN Modem");
  sysInitializeTimer(&PortDriver.watchdog, portWatchdog, nullptr);
  unsigned long bytes = sizeof(PortSlot) * (unsigned long)count;
  PortDriver.start = static_cast<PortSlot*>(sysHeapAlloc(bytes));
  if (!PortDriver.start) {
    DBG_TRC(("Init: out of memory (%d)", (int)bytes));
    return 1;
  }
  // The table starts empty: end moves up one slot with each name SavePort adds, while limit stays
  // one past the last slot allocated.
  PortDriver.end = PortDriver.start;
  PortDriver.limit = PortDriver.start + count;
  for (int i = 1; i <= count; i++) {
    char name[PORT_NAME_MAX + 8];
    vorn_snprintf(name, sizeof(name), "%s%d", PortDriver.device_name, i);
    SavePort(name);
  }
  if (auto_complete || PortDriver.end > PortDriver.start) {
    vorn_adapter_descriptor list[64];
    int length = sizeof(list);
    vorn_os_didd_read(list, &length);
    // A non-null requests also serves as the sign that the layer is bound; PortOpen refuses with
    // -10 without it.
    PortDriver.requests = isdnBind(&PortIndications, list, length);
    if (!PortDriver.requests) {
      DBG_ERR(("VORN_TTY: BIND FAILURE"));
      sysHeapFree(PortDriver.start);
      // All three pointers are cleared together, so that searches and table walks see an empty
      // table instead of freed memory.
      PortDriver.start = PortDriver.end = PortDriver.limit = nullptr;
      return 1;
    }
    if (auto_complete)
      VoPort_Init_Complete();
  }
  return 0;
}

// Uses requests without a test, so it may run only after a successful bind. The timer started here
// is the first of a chain: portWatchdog starts the next one itself.
void VoPort_Init_Complete(void) {
  unsigned long saved = quarn_splimp();
  PortDriver.requests->isdnListen(1);
  PortDriver.running = 1;
  sysStartTimer(&PortDriver.watchdog, 10000);
  quarn_splx(saved);
}

// Returns 1 if ports are still open or the unbinding fails, and keeps the table then. It frees the
// table but not the Port records; free_ports reaches those through the table and so has to run
// while it still exists.
int VoPort_Dynamic_Exit(void) {
  // Cleared before the cancel, so a watchdog call that still comes through returns at once and
  // does not start the timer again.
  PortDriver.running = 0;
  sysCancelTimer(&PortDriver.watchdog);
  if (PortDriver.open_ports)
    return 1;
  if (PortDriver.requests && isdnBind(nullptr, nullptr, 0))
    return 1;
  PortDriver.requests = nullptr;
  sysHeapFree(PortDriver.start);
  PortDriver.start = PortDriver.end = PortDriver.limit = nullptr;
  return 0;
}

// Used at opening and at closing: it forgets the callbacks and points pMsr, pEvents and pLastRx
// back at the port's own fields, so nothing set up by the previous user stays in the record.
static void SetPortDefaults(Port* p) {
  p->ev_fn = nullptr;
  p->rd_fn = nullptr;
  p->wr_fn = nullptr;
  p->pMsr = &p->msr;
  p->pEvents = &p->events;
  p->pLastRx = &p->last_rx_time;
  p->ev_mask = 0;
  p->rd_threshold = -1;
  p->wr_threshold = 0;
  p->state_bits = 0x0C00;
}

extern void portTxNotifyTimer(void* port);
extern void portRxNotifyTimer(void* port);
extern void portRxRestartRead(void* port);
extern void portTxRestartWrite(void* port);
extern void portTxDeferTimer(void* port);

// On failure returns null with *error -1 for an unknown name, -10 when not bound, -2 when the port
// is in use and -4 when memory runs out. A record left by an earlier PortClose is reused with its
// buffers.
Port* PortOpen(const char* name, int* error, const char* phone, int profile) {
  char lower[PORT_NAME_MAX + 1];
  to_lower(lower, name, sizeof(lower));
  PortSlot* slot = find_slot(lower);
  if (!slot) {
    *error = -1;
    return nullptr;
  }
  if (!PortDriver.requests) {
    *error = -10;
    return nullptr;
  }
  Port* p = slot->port;
  int fresh = 0;
  // PortClose leaves the record in AT_IDLE, so any other state means that the port is open.
  if (p && p->at.state != AT_IDLE) {
    *error = -2;
    return nullptr;
  }
  if (!p) {
    p = static_cast<Port*>(sysHeapAlloc(sizeof(Port)));
    if (!p) {
      *error = -4;
      return nullptr;
    }
    // A new record opens in command state; an existing one keeps its own reopen_state, which
    // atSetState applies below.
    p->reopen_state = AT_COMMAND;
    fresh = 1;
  }
  // These remember only what this call allocated, so a failure frees just that and leaves buffers
  // from an earlier opening in place.
  vorn_u8* rx_new = nullptr;
  vorn_u8* tx_new = nullptr;
  if (!p->rx_alloc)
    p->rx_alloc = rx_new = static_cast<vorn_u8*>(sysHeapAlloc(PORT_QIN_SIZE + 512));
  if (!p->tx_alloc)
    p->tx_alloc = tx_new = static_cast<vorn_u8*>(sysHeapAlloc(PORT_TX_RING_SIZE + 512));
  if (!p->rx_alloc || !p->tx_alloc) {
    if (rx_new) {
      sysHeapFree(rx_new);
      p->rx_alloc = nullptr;
    }
    if (tx_new) {
      sysHeapFree(tx_new);
      p->tx_alloc = nullptr;
    }
    // The slot does not point to a fresh record yet, so freeing it leaves nothing dangling.
    if (fresh)
      sysHeapFree(p);
    *error = -4;
    return nullptr;
  }
  str_cpy(p->name, lower);
  p->length = sizeof(Port);
  p->version = 1;
  p->constant = 19;
  p->last_error = p->events = p->errors = 0;
  p->msr = 0x30;
  p->tx_buffer = p->tx_alloc;
  p->tx_size = 4096;
  p->tx_count = 0;
  p->rx_buffer = p->rx_alloc;
  p->QInSize = PORT_QIN_SIZE;
  p->QInCount = p->rx_read = p->rx_write = 0;
  p->last_rx_time = 0;
  p->dcb = MyDcb;
  SetPortDefaults(p);
  memset(p->framing, 0, sizeof(p->framing));
  p->activity = p->dial_stamp = 0;
  p->guard = 0;
  // The message queue works in the same block as rx_buffer, just as tx_ring below shares its block
  // with tx_buffer.
  queueInit(&p->rx_msgs, p->rx_alloc, PORT_QIN_SIZE);
  sysInitializeTimer(&p->tx_notify_timer, portTxNotifyTimer, p);
  sysInitializeTimer(&p->rx_notify_timer, portRxNotifyTimer, p);
  sysInitializeDpc(&p->rx_restart_dpc, portRxRestartRead, p);
  sysInitializeDpc(&p->tx_dpc, portTxRestartWrite, p);
  p->timer_logic = p->tx_held = p->wr_armed = 0;
  queueInit(&p->tx_ring, p->tx_alloc, PORT_TX_RING_SIZE);
  p->pace_deadline = 0;
  sysInitializeTimer(&p->defer_timer, portTxDeferTimer, p);
  atInit(p, 1, phone, profile);
  slot->port = p;
  atSetState(p, (at_state)p->reopen_state);
  // Balanced by PortClose; VoPort_Dynamic_Exit refuses to finish while this is not zero.
  PortDriver.open_ports++;
  *error = 0;
  return p;
}

// Returns 1 when it closed the port, and 0 for null, for a record that its slot does not hold or
// for a port already closed. The record and its buffers stay allocated for the next PortOpen.
int PortClose(Port* p) {
  if (!p)
    return 0;
  sysCancelTimer(&p->tx_notify_timer);
  PortSlot* slot = find_slot(p->name);
  if (!slot || slot->port != p || p->at.state == AT_IDLE)
    return 0;
  atFinit(p, 1);
  atSetState(p, AT_IDLE);
  SetPortDefaults(p);
  PortPurge(p, 0);
  PortPurge(p, 1);
  sysCancelDpc(&p->tx_dpc);
  sysCancelDpc(&p->rx_restart_dpc);
  p->reopen_state = AT_COMMAND;
  PortDriver.open_ports--;
  return 1;
}

// Opens and closes each port once so that its record and buffers exist beforehand and a later
// PortOpen need not allocate them. A port that fails here is skipped.
void precreate_ports(void) {
  for (int j = 1; j <= Channel_Count; j++) {
    char name[PORT_NAME_MAX + 8];
    vorn_snprintf(name, sizeof(name), "VoPort%d", j);
    int error = 0;
    unsigned long saved = quarn_splimp();
    Port* p = PortOpen(name, &error, "", 5);
    if (p) {
      sysCancelTimer(&p->tx_notify_timer);
      PortClose(p);
    }
    quarn_splx(saved);
  }
}

void free_ports(void) {
  for (PortSlot* s = PortDriver.start; s && s < PortDriver.end; s++) {
    if (!s->port)
      continue;
    // The buffers go before the record, since the record holds the only pointers used to free
    // them.
    atFinit(s->port, 0);
    sysHeapFree(s->port->rx_alloc);
    sysHeapFree(s->port->tx_alloc);
    sysHeapFree(s->port);
    s->port = nullptr;
  }
}

const char* get_port_name(Port* p) { return p ? p->name : "?"; }

// Numbers start at 1. The result is null for an unknown number and for a port without a record,
// but it may be a port that is closed.
Port* ttyFindPort(int index) {
  char name[PORT_NAME_MAX + 8];
  vorn_snprintf(name, sizeof(name), "VoPort%d", index);
  PortSlot* s = find_slot(name);
  return s ? s->port : nullptr;
}

// One call is one tick of about 10 seconds, and dial_stamp and activity are compared in ticks.
// Returning while not running also ends the chain of timers.
static void portWatchdog(void*) {
  if (!PortDriver.running)
    return;
  PortDriver.watchdog_count++;
  for (PortSlot* s = PortDriver.start; s < PortDriver.end; s++) {
    Port* p = s->port;
    if (!p)
      continue;
    int st = p->at.state;
    // Values up to 9 are left out below because s7 / 10 would give a limit of zero ticks.
    vorn_u8 s7 = p->at.s.p[P_OPTIONS + O_S7];
    if (st == AT_DIALING && p->at.mode == 2 && s7 > 9) {
      // Zero means not stamped yet, so the time runs from the first tick that sees the dialing.
      // With s7 at 50 and a stamp of 100, 100 + 5 is below the count first at 106, so the drop
      // comes 60 seconds after the stamp.
      if (!p->dial_stamp) {
        p->dial_stamp = PortDriver.watchdog_count;
      } else if (p->dial_stamp + s7 / 10u < PortDriver.watchdog_count) {
        DBG_TRC(("[%p:%s] Outgoing call Watchdog: %d sec, drop", p, p->name,
                 (int)(PortDriver.watchdog_count - p->dial_stamp) * 10));
        atDrop(p, ISDN_DROPPED);
        atRsp(p, AT_NO_CARRIER);
      }
    } else if ((st == AT_CONNECTED || st == AT_DATA || st == AT_ESCAPE) && p->at.s.idle > 0 &&
               p->activity + p->at.s.idle < PortDriver.watchdog_count) {
      // The idle limit is in ticks and 0 turns it off. With activity 10 and idle 3 the drop comes
      // at tick 14.
      DBG_TRC(("[%s] Watchdog: %d sec idle, drop", p->name, (int)(PortDriver.watchdog_count - p->activity) * 10));
      atDrop(p, ISDN_DROPPED);
      atRsp(p, AT_NO_CARRIER);
    }
  }
  sysStartTimer(&PortDriver.watchdog, 10000);
}
