/* The write queue of every device, drained on the driver thread into its port (or, for the
 * control tty, into the command language). */
#include <string.h>

#include <linux24/interrupt.h>
#include <linux24/sched.h>

#include "tty_dev.h"
#include "tty_module.h"
#include "vorn_dbg.h"

#define CONTROL_WRITE_MAX 512
#define WRITE_WAKE_BELOW 256

// Wakes writers in two ways: the line discipline gets its callback only when it set
// TTY_DO_WRITE_WAKEUP, while sleepers on write_wait are woken in both cases.
static void vorn_tty_wakeup_write(ser_dev* d) {
  tty_struct* tty = d->tty;
  if (!tty)
    return;
  if ((tty->flags & (1UL << TTY_DO_WRITE_WAKEUP)) && tty->ldisc.write_wakeup)
    tty->ldisc.write_wakeup(tty);
  wake_up_interruptible(&tty->write_wait);
}

/* Asynchronous PPP input goes to the port one whole frame at a time; the input bytes taken. */
static int collect_frames(ser_dev* d, const vorn_u8* data, int length) {
  int frame_length = 0;
  int taken = pppCollect(&d->collect, data, length, &frame_length);
  if (frame_length) {
    int written = 0;
    PortWrite(d->port, d->collect.buffer, frame_length, &written);
  }
  return taken;
}

static int __tty_isdn_write(ser_dev* d, const vorn_u8* data, int length) {
  if (d->index == 0) {
    char command[CONTROL_WRITE_MAX + 1];
    // A command is cut at 512 bytes and the spare byte takes the closing zero. Success still
    // reports the full length, so the drain does not queue the rest again.
    int n = length < CONTROL_WRITE_MAX ? length : CONTROL_WRITE_MAX;
    memcpy(command, data, n);
    command[n] = 0;
    return process_control_tty_command(command, nullptr, 0) == 0 ? length : -EIO;
  }
  Port* p = d->port;
  if (!p || !d->tty || d->tty->closing || d->state != SER_OPEN)
    return -EIO;
  // The drain reads 0 as "no room, keep the block" and a negative value as "drop the block".
  if (!PortWriteRoom(p, length))
    return 0;
  if (PortDoCollectAsync(p))
    return collect_frames(d, data, length);
  int written = 0;
  // A write of zero bytes becomes an error, since 0 would make the drain wait for room.
  if (!PortWrite(p, data, length, &written) || written == 0)
    return -EIO;
  return written;
}

void vorn_tty_channel_clear_write_q(ser_dev* d) {
  unsigned long flags;
  local_irq_save(flags);
  skb_queue_purge(&d->write_q);
  d->queued = 0;
  d->writer_waiting = 0;
  d->write_ready = 0;
  local_irq_restore(flags);
}

static void vorn_tty_process_channel_write(ser_dev* d) {
  unsigned long saved = quarn_splimp();
  // Device 0 takes commands without a tty; for the others a missing tty means nobody is left to
  // write for, so the queue is emptied.
  if (d->index != 0 && !d->tty) {
    vorn_tty_channel_clear_write_q(d);
    quarn_splx(saved);
    return;
  }
  for (;;) {
    unsigned long flags;
    local_irq_save(flags);
    sk_buff* skb = skb_dequeue(&d->write_q);
    local_irq_restore(flags);
    if (!skb)
      break;
    int r = __tty_isdn_write(d, skb->data, (int)skb->len);
    if (r == 0) {
      d->writer_waiting = 1;
      local_irq_save(flags);
      // Back at the head, not the tail, so that the byte order is kept.
      skb_queue_head(&d->write_q, skb);
      local_irq_restore(flags);
      break;
    }
    // With a 100-byte block and r = 60, queued falls by 60 and the other 40 bytes go back to the
    // head. An error counts the whole block as done.
    int done = r < 0 || r >= (int)skb->len ? (int)skb->len : r;
    d->queued -= done;
    if (r > 0 && r < (int)skb->len) {
      skb_pull(skb, r);
      local_irq_save(flags);
      skb_queue_head(&d->write_q, skb);
      local_irq_restore(flags);
    } else {
      kfree_skb(skb);
    }
  }
  // A waiting writer is woken only once fewer than 256 bytes are queued.
  if (d->writer_waiting && d->queued < WRITE_WAKE_BELOW) {
    d->writer_waiting = 0;
    vorn_tty_wakeup_write(d);
  }
  quarn_splx(saved);
}

void vorn_tty_process_write_dpc(void) {
  // The bound is inclusive because index 0 is the control tty and the channels follow it.
  for (int i = 0; ser_devs && i <= Channel_Count; i++) {
    ser_dev* d = &ser_devs[i];
    if (skb_queue_len(&d->write_q)) {
      vorn_tty_process_channel_write(d);
      continue;
    }
    unsigned long saved = quarn_splimp();
    // With nothing queued, write_ready alone is enough to wake the writer, and it is used up here.
    if (d->tty && d->write_ready) {
      d->writer_waiting = 0;
      d->write_ready = 0;
      vorn_tty_wakeup_write(d);
    }
    quarn_splx(saved);
  }
}
