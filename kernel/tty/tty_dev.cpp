/* The tty drivers: open, close, hang-up, the read path into the line discipline, the write
 * queue drained on the driver thread, the modem lines and the ioctls. */
#include <string.h>

#include <linux24/bitops.h>
#include <linux24/interrupt.h>
#include <linux24/uaccess.h>
#include <linux24/vmalloc.h>

#include "tty_dev.h"
#include "tty_module.h"
#include "vorn_dbg.h"

// Connects the tty layer to the AT ports through one ser_dev record per device, record 0 being the
// control tty, which has no port. Open creates a port and hooks its callbacks to the record:
// received bytes go straight into the line discipline, while written bytes wait in the record's
// queue for the driver thread. Carrier changes arrive as port events and can hang the tty up. The
// last close and a hang-up both clear the queue and detach the port, saving the termios for the
// next open. Changes to a record's state or port run under quarn_splimp.
ser_dev* ser_devs;
static int device_count;
static tty_driver quarn_tty_driver[2];
static int driver_registered[2];
static int tty_refcount[2];
static const char* const tty_isdnname[2] = {"Vorntty0", "Vorntty1"};

// Room is checked before a write is queued, not after, so the queue can pass WRITE_ROOM: with 1023
// bytes waiting, a write of 2048 is still taken whole and leaves 3071.
#define WRITE_ROOM 1024
#define WRITE_WAKE_BELOW 256
#define WRITE_MAX 2048

// The control flags include CLOCAL, so until a program clears it, loss of carrier does not hang
// the tty up.
static const termios vorn_deftermios = {
    0, 0, 0x0CBD, 0, 0, {3, 0x1C, 0x7F, 0x15, 4, 0, 1, 0, 0x11, 0x13, 0x1A, 0, 0x12, 0x0F, 0x17, 0x16, 0, 0, 0}};

// Allocates count + 1 records, because ports are numbered from 1 and index 0 is the control tty.
// Returns 1, or 0 when there is no memory. Each record starts closed, with the default termios
// that its first open hands to the tty.
int init_device_array(int count) {
  device_count = count;
  ser_devs = static_cast<ser_dev*>(sysHeapAlloc(sizeof(ser_dev) * (count + 1) + 512));
  if (!ser_devs)
    return 0;
  for (int i = 0; i <= count; i++) {
    ser_dev* d = &ser_devs[i];
    d->state = SER_CLOSED;
    d->index = i;
    d->profile = 5;
    d->saved_termios = vorn_deftermios;
    skb_queue_head_init(&d->write_q);
  }
  return 1;
}

// The queued buffers go first, since the queues that hold them live inside the records being
// freed.
void free_device_array(void) {
  for (int i = 0; ser_devs && i <= device_count; i++)
    vorn_tty_channel_clear_write_q(&ser_devs[i]);
  sysHeapFree(ser_devs);
  ser_devs = nullptr;
  device_count = 0;
}

// Turns the device number into a record index. Major 8 gives the minor itself, so 8/5 is record 5;
// major 9 continues minors_per_major further on. Returns null for an index outside the array,
// which callers must check.
static ser_dev* device_of(tty_struct* tty) {
  if (!tty || !ser_devs)
    return nullptr;
  int index = (int)MINOR(tty->device) + minors_per_major * ((int)MAJOR(tty->device) - 8);
  return index >= 0 && index <= device_count ? &ser_devs[index] : nullptr;
}

Port* vorn_tty_get_port(int index) {
  if (!ser_devs || index < 1 || index > device_count)
    return nullptr;
  return ser_devs[index].state == SER_OPEN ? ser_devs[index].port : nullptr;
}

// Moves received bytes from the port to the line discipline until the port is empty, the
// discipline is full or the tty is throttled. Whatever is not taken stays in the port.
static void tty_isdn_read(int index) {
  ser_dev* d = &ser_devs[index];
  tty_struct* tty = d->tty;
  if (d->state != SER_OPEN || !tty || tty->closing || !d->port)
    return;
  // The throttle flag is tested on each pass because receive_buf may itself call the driver's
  // throttle. A pass moves the least of what is waiting, the room and the bounce buffer: 5000
  // waiting with room for 4096 gives 3000.
  while (!d->throttled && PortReadSize(d->port) > 0) {
    int n = PortReadSize(d->port);
    int room = tty->ldisc.receive_room(tty);
    if (n > room)
      n = room;
    if (n > (int)sizeof(d->bounce))
      n = sizeof(d->bounce);
    if (n <= 0)
      break;
    int read = 0;
    PortRead(d->port, d->bounce, n, &read);
    if (read <= 0)
      break;
    tty->ldisc.receive_buf(tty, d->bounce, nullptr, read);
  }
}

static void PortReadReady(Port*, void* reference, int, vorn_u32) {
  tty_isdn_read((int)(intptr_t)reference);
}

// Only marks the record and wakes the driver thread; no data is written from within the port's
// callback.
static void PortWriteReady(Port*, void* reference, int, vorn_u32) {
  int index = (int)(intptr_t)reference;
  if (ser_devs && index <= device_count) {
    ser_devs[index].write_ready = 1;
    vorn_tty_start_dpc();
  }
}

// The event says only that carrier may have changed; the level comes from msr_shadow, the byte the
// port was given to keep its modem status in. Comparing it with last_dcd drops repeated events.
// Losing carrier discards input the reader has not taken yet, except in mode 2, and hangs up only
// if dcd_detect is set, that is, with CLOCAL clear.
static void vorn_EvNotifyProc(Port* port, void* reference, int code, vorn_u32 events) {
  ser_dev* d = static_cast<ser_dev*>(reference);
  if (code != CN_EVENT || !(events & EV_RLSD))
    return;
  int dcd = (d->msr_shadow & MS_RLSD_ON) ? 1 : 0;
  if (dcd == d->last_dcd)
    return;
  d->last_dcd = dcd;
  DBG_TRC(("[%p:%s] SET DCD %s (%d)", port, port->name, dcd ? "ON" : "OFF", d->dcd_detect));
  if (!dcd && port->at.mode != 2 && d->tty)
    d->tty->ldisc.flush_buffer(d->tty);
  d->dcd_changes++;
  if (!dcd && d->dcd_detect && d->tty)
    tty_hangup(d->tty);
}

/* Lets go of the port the way the last close and a hang-up do. */
static void detach_port(ser_dev* d) {
  // The record forgets the port first, so that code reached during the teardown finds none. The
  // callbacks are removed before atHangup, or the carrier drop it causes could come back as a tty
  // hang-up. The DPCs and the timer belong to the port and must be cancelled before PortClose.
  Port* p = d->port;
  d->port = nullptr;
  d->dcd_detect = 0;
  if (!p)
    return;
  PortEnableNotification(p, nullptr, nullptr);
  PortSetEventMask(p, 0, nullptr);
  PortSetReadCallBack(p, -1, nullptr, nullptr);
  PortSetWriteCallBack(p, 0, nullptr, nullptr);
  const char* none = "";
  atHangup(p, &none);
  sysCancelDpc(&p->rx_restart_dpc);
  sysCancelDpc(&p->tx_dpc);
  sysCancelTimer(&p->tx_notify_timer);
  PortPurge(p, 0);
  PortPurge(p, 1);
  PortSetModemStatusShadow(p, nullptr);
  PortClose(p);
}

// The first open builds the port; later ones only raise the counts and share it. The control tty
// needs no port and is not counted. A failed PortOpen leaves the record closed and both counts as
// they were.
static int tty_isdn_open(tty_struct* tty, file*) {
  if (!initialised)
    return -ENOMEM;
  ser_dev* d = device_of(tty);
  if (!d)
    return -ENODEV;
  if (d->index == 0)
    return 0;
  unsigned long saved = quarn_splimp();
  if (d->state == SER_OPEN) {
    d->count++;
    vorn_tty_use_count++;
    quarn_splx(saved);
    return 0;
  }
  d->state = 0;
  d->dtr_off = d->rts_off = d->dcd_changes = d->dcd_detect = d->last_dcd = 0;
  pppCollectInit(&d->collect);
  char name[16];
  vorn_snprintf(name, sizeof(name), "VoPort%d", d->index);
  int error = 0;
  Port* p = PortOpen(name, &error, d->phone, d->profile);
  if (error || !p) {
    d->port = nullptr;
    d->state = SER_CLOSED;
    quarn_splx(saved);
    return -EBUSY;
  }
  d->port = p;
  // Starts with DSR (0x20) and CTS (0x10) on and carrier (0x80) off, as TIOCMGET decodes them.
  d->msr_shadow = 0x30;
  PortSetModemStatusShadow(p, &d->msr_shadow);
  PortSetReadCallBack(p, 1, PortReadReady, (void*)(intptr_t)d->index);
  PortSetWriteCallBack(p, 1, PortWriteReady, (void*)(intptr_t)d->index);
  PortEnableNotification(p, nullptr, nullptr);
  PortSetEventMask(p, EV_RLSD, nullptr);
  PortEnableNotification(p, vorn_EvNotifyProc, d);
  d->tty = tty;
  tty->driver_data = d;
  // The state is set before the init line runs, because tty_isdn_read delivers nothing for a
  // record that is not open.
  d->state = SER_OPEN;
  d->count++;
  *tty->termios = d->saved_termios;
  d->dcd_detect = !(tty->termios->c_cflag & CLOCAL);
  vorn_tty_use_count++;
  // At most 62 characters of the init line are used: with the CR and the terminating zero that
  // makes 64 bytes, within the 66 of the buffer. internal_cmd is set only around atWrite, so the
  // program that opened the port sees no answer to it.
  if (vorn_tty_init_prm[0]) {
    char line[66];
    int n = vorn_snprintf(line, sizeof(line), "%.62s\r", vorn_tty_init_prm);
    DBG_TRC(("[%p:%s] TTY_INIT<%s>", p, p->name, vorn_tty_init_prm));
    p->internal_cmd = 1;
    p->result_word = -1;
    atWrite(p, reinterpret_cast<const vorn_u8*>(line), n);
    p->internal_cmd = 0;
  }
  quarn_splx(saved);
  return 0;
}

// Only the last close releases the port; earlier ones just lower the counts.
static void tty_isdn_close(tty_struct* tty, file* filp) {
  ser_dev* d = device_of(tty);
  if (!d || d->index == 0)
    return;
  // A hang-up has already detached the port and zeroed the record's count, but it left the module
  // use count alone. Each hung-up file gives back its own share here.
  if (tty_hung_up_p(filp)) {
    vorn_tty_use_count--;
    return;
  }
  // A close that follows a refused open ends here, without touching the counts.
  if (d->state != SER_OPEN || d->tty != tty)
    return;
  // The tty layer's count decides: if this is its last file, the record's count is forced to 1 so
  // that the port is released now.
  if (tty->count == 1 && d->count != 1)
    d->count = 1;
  if (--d->count > 0) {
    vorn_tty_use_count--;
    return;
  }
  // From here on writes fail with -EIO and received data no longer reaches the line discipline.
  // The wait may sleep, so it comes before quarn_splimp.
  tty->closing = 1;
  tty_wait_until_sent(tty, 3000);
  unsigned long saved = quarn_splimp();
  vorn_tty_channel_clear_write_q(d);
  detach_port(d);
  d->tty = nullptr;
  set_bit(TTY_IO_ERROR, &tty->flags);
  tty->ldisc.flush_buffer(tty);
  // Kept for the next open, which copies it back into the new tty.
  d->saved_termios = *tty->termios;
  d->throttled = 0;
  d->state = SER_CLOSED;
  pppCollectInit(&d->collect);
  tty->closing = 0;
  vorn_tty_use_count--;
  quarn_splx(saved);
}

// Detaches the port whatever the number of open files, hence the count of 0 rather than a
// decrement. A tty that is already closing is left to tty_isdn_close, so the port is not released
// twice.
static void tty_isdn_hangup(tty_struct* tty) {
  ser_dev* d = device_of(tty);
  if (!d || d->index == 0)
    return;
  unsigned long saved = quarn_splimp();
  if (d->state == SER_OPEN && d->port && d->tty == tty && !tty->closing) {
    vorn_tty_channel_clear_write_q(d);
    detach_port(d);
    set_bit(TTY_IO_ERROR, &tty->flags);
    tty->ldisc.flush_buffer(tty);
    d->tty = nullptr;
    d->saved_termios = *tty->termios;
    d->state = SER_CLOSED;
    d->throttled = 0;
    pppCollectInit(&d->collect);
    d->count = 0;
  }
  quarn_splx(saved);
}

// Queues one buffer and returns how many bytes were taken, which can be fewer than asked: 5000
// becomes 2048, and a full queue takes 0. The caller must offer the rest again.
static int tty_isdn_write(tty_struct* tty, int from_user, const unsigned char* buf, int count) {
  if (count == 0)
    return 0;
  ser_dev* d = device_of(tty);
  if (count < 0 || !tty || tty->closing || !d)
    return -EIO;
  if (count > WRITE_MAX)
    count = WRITE_MAX;
  if (d->queued >= WRITE_ROOM) {
    vorn_tty_start_dpc();
    return 0;
  }
  sk_buff* skb = alloc_skb(count + 16 > 528 ? count + 16 : 528, GFP_ATOMIC);
  if (!skb)
    return 0;
  unsigned char* to = skb_put(skb, count);
  // The copy from user space may fault and sleep, so it is done before interrupts go off and
  // before the buffer is visible in the queue.
  if (from_user) {
    if (copy_from_user(to, buf, count)) {
      kfree_skb(skb);
      return -EFAULT;
    }
  } else {
    memcpy(to, buf, count);
  }
  unsigned long flags;
  // The queue and its byte count change together with interrupts off, as the driver thread takes
  // buffers from the same queue.
  local_irq_save(flags);
  skb_queue_tail(&d->write_q, skb);
  d->queued += count;
  local_irq_restore(flags);
  vorn_tty_start_dpc();
  return count;
}

static int tty_isdn_write_room(tty_struct* tty) {
  ser_dev* d = device_of(tty);
  if (!d || tty->closing)
    return 0;
  // The queue may hold more than WRITE_ROOM, so the result is held at 0 instead of going negative.
  return d->queued < WRITE_ROOM ? WRITE_ROOM - d->queued : 0;
}

static int tty_isdn_chars_in_buffer(tty_struct* tty) {
  ser_dev* d = device_of(tty);
  return !d || tty->closing ? 0 : d->queued;
}

static void tty_isdn_throttle(tty_struct* tty) {
  ser_dev* d = device_of(tty);
  if (!d || !d->port)
    return;
  d->throttled = 1;
  sysCancelDpc(&d->port->rx_restart_dpc);
}

// Bytes held back while throttled raise no new event by themselves, so the restart DPC is
// scheduled to get reception going again.
static void tty_isdn_unthrottle(tty_struct* tty) {
  ser_dev* d = device_of(tty);
  if (!d || !d->port)
    return;
  d->throttled = 0;
  sysScheduleDpc(&d->port->rx_restart_dpc);
}

void vorn_setsignals(ser_dev* d, int dtr, int rts) {
  Port* p = d->port;
  if (!p || !d->tty || d->tty->closing)
    return;
  vorn_u32 out = 0;
  if (dtr == 0) {
    DBG_TRC(("[%p:%s] DTR OFF", p, p->name));
    PortEscapeFunction(p, 6, 0, &out);
    d->dtr_off = 1;
  } else if (dtr == 1) {
    DBG_TRC(("[%p:%s] DTR ON", p, p->name));
    PortEscapeFunction(p, 5, 0, &out);
    d->dtr_off = 0;
  }
  if (rts == 0 || rts == 1) {
    PortEscapeFunction(p, rts ? 3 : 4, 0, &out);
    d->rts_off = !rts;
  }
}

// Acts only when the control flags changed, or when no old settings are given. CLOCAL switches
// hang-up on carrier loss off, and speed B0 drops DTR and RTS.
static void tty_isdn_set_termios(tty_struct* tty, termios* old) {
  ser_dev* d = device_of(tty);
  if (!d || !d->port || (old && old->c_cflag == tty->termios->c_cflag))
    return;
  unsigned long saved = quarn_splimp();
  int clocal = (tty->termios->c_cflag & CLOCAL) != 0;
  d->dcd_detect = !clocal;
  DBG_TRC(("[%p:%s] DCD DETECT %s, CLOCAL %s", d->port, d->port->name, clocal ? "OFF" : "ON",
           clocal ? "SET" : "CLEAN"));
  if ((tty->termios->c_cflag & CBAUD) == B0) {
    DBG_TRC(("[%p:%s] CBAUD == B0", d->port, d->port->name));
    vorn_setsignals(d, 0, 0);
  }
  quarn_splx(saved);
}

// The same buffer carries the command in and the answer out. Commands end at 63 characters. A
// positive result is the length of an answer text, copied back as the whole 128 bytes; 0 means
// success with nothing to return.
static int control_ioctl(unsigned long argument) {
  char buffer[VORN_TTY_CONTROL_BUFFER];
  void* user = reinterpret_cast<void*>(argument);
  if (copy_from_user(buffer, user, sizeof(buffer)))
    return -EFAULT;
  buffer[63] = 0;
  unsigned long saved = quarn_splimp();
  int result = process_control_tty_command(buffer, buffer, 127);
  quarn_splx(saved);
  if (result < 0)
    return -EIO;
  if (result > 0 && copy_to_user(user, buffer, sizeof(buffer)))
    return -EFAULT;
  return result;
}

static int tty_isdn_ioctl(tty_struct* tty, file*, unsigned int code, unsigned long argument) {
  ser_dev* d = device_of(tty);
  if (!d)
    return -EIO;
  if (code == VORN_TTY_CONTROL_IOCTL)
    return d->index == 0 ? control_ioctl(argument) : -ENOIOCTLCMD;
  // These requests read or change a port's lines or carrier handling, so they fail with -EIO on
  // the control tty and on a device without a port.
  int addressed = code == TIOCMGET || code == TIOCMBIS || code == TIOCMBIC || code == TIOCMSET ||
                  code == TIOCGSOFTCAR || code == TIOCSSOFTCAR;
  if (addressed && (d->index == 0 || !d->port))
    return -EIO;
  unsigned int* word = reinterpret_cast<unsigned int*>(argument);
  unsigned int value = 0;
  int result = 0;
  unsigned long saved = quarn_splimp();
  switch (code) {
    case TIOCMGET:
      value = (d->dtr_off ? 0 : TIOCM_DTR) | (d->rts_off ? 0 : TIOCM_RTS) | (d->msr_shadow & 0x80 ? TIOCM_CAR : 0) |
              (d->msr_shadow & 0x20 ? TIOCM_DSR : 0) | (d->msr_shadow & 0x10 ? TIOCM_CTS : 0);
      result = put_user(value, word);
      break;
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCMSET:
      if (get_user(value, word)) {
        result = -EFAULT;
        break;
      }
      // TIOCMSET gives both lines a definite value, while TIOCMBIS and TIOCMBIC pass -1 for a line
      // the caller did not name: TIOCMBIC with only TIOCM_RTS calls with -1 and 0.
      if (code == TIOCMSET)
        vorn_setsignals(d, (value & TIOCM_DTR) ? 1 : 0, (value & TIOCM_RTS) ? 1 : 0);
      else
        vorn_setsignals(d, (value & TIOCM_DTR) ? code == TIOCMBIS : -1, (value & TIOCM_RTS) ? code == TIOCMBIS : -1);
      break;
    case TIOCGSOFTCAR:
      result = put_user((tty->termios->c_cflag & CLOCAL) ? 1u : 0u, word);
      break;
    case TIOCSSOFTCAR:
      if (get_user(value, word)) {
        result = -EFAULT;
        break;
      }
      tty->termios->c_cflag = (tty->termios->c_cflag & ~CLOCAL) | (value ? CLOCAL : 0);
      // The flag is changed directly here, without passing through tty_isdn_set_termios, so
      // dcd_detect has to be brought into line as well.
      d->dcd_detect = !value;
      break;
    case TIOCSERCONFIG:
      break;
    case TIOCSERGWILD:
      result = put_user(0u, word);
      break;
    case TIOCSERSWILD:
      result = capable(CAP_SYS_ADMIN) ? 0 : -EPERM;
      break;
    default:
      // Tells the tty layer to offer the request to the line discipline; if that does not know it
      // either, the program gets -EINVAL.
      result = -ENOIOCTLCMD;
      break;
  }
  quarn_splx(saved);
  return result;
}

// Registers driver i on major 8 + i. The first has one device more, for the control tty at minor
// 0. Returns -1 on failure, leaving driver_registered clear so that unregister_tty_drivers passes
// over it.
int quarn_tty_isdn_modem_init(int i, int count) {
  tty_driver* t = &quarn_tty_driver[i];
  memset(t, 0, sizeof(*t));
  t->magic = TTY_DRIVER_MAGIC;
  t->driver_name = tty_isdnname[i];
  t->name = tty_isdnname[i];
  t->major = (short)(8 + i);
  t->minor_start = (short)i;
  t->num = (short)(i == 0 ? count + 1 : count);
  t->type = TTY_DRIVER_TYPE_SERIAL;
  t->subtype = SERIAL_TYPE_NORMAL;
  t->init_termios = vorn_deftermios;
  t->flags = TTY_DRIVER_REAL_RAW;
  t->refcount = &tty_refcount[i];
  t->open = tty_isdn_open;
  t->close = tty_isdn_close;
  t->write = tty_isdn_write;
  t->write_room = tty_isdn_write_room;
  t->chars_in_buffer = tty_isdn_chars_in_buffer;
  t->ioctl = tty_isdn_ioctl;
  t->set_termios = tty_isdn_set_termios;
  t->throttle = tty_isdn_throttle;
  t->unthrottle = tty_isdn_unthrottle;
  t->hangup = tty_isdn_hangup;
  if (tty_register_driver(t))
    return -1;
  driver_registered[i] = 1;
  return 0;
}

void unregister_tty_drivers(void) {
  for (int i = 0; i < 2; i++) {
    if (driver_registered[i])
      tty_unregister_driver(&quarn_tty_driver[i]);
    driver_registered[i] = 0;
  }
}
