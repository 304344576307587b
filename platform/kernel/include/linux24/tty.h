/* The tty layer as a tty driver meets it: driver records, the tty of an open device, its line
 * discipline, termios and the driver operations. The stand-in keeps one line discipline
 * (raw input into a 4096-byte buffer that the device's reader empties). */
#pragma once

#include "sched.h"

#define NCCS 19
struct termios {
  unsigned int c_iflag;
  unsigned int c_oflag;
  unsigned int c_cflag;
  unsigned int c_lflag;
  unsigned char c_line;
  unsigned char c_cc[NCCS];
};

/* c_cflag bits */
#define CBAUD 0x100F
#define B0 0x0000
#define B9600 0x000D
#define CSIZE 0x0030
#define CS8 0x0030
#define CREAD 0x0080
#define HUPCL 0x0400
#define CLOCAL 0x0800

/* tty->flags bits */
#define TTY_THROTTLED 0
#define TTY_IO_ERROR 1
#define TTY_DO_WRITE_WAKEUP 5

#define TTY_DRIVER_MAGIC 0x5402
#define TTY_DRIVER_TYPE_SERIAL 0x0003
#define SERIAL_TYPE_NORMAL 1
#define TTY_DRIVER_REAL_RAW 0x0004

/* ioctl codes the serial drivers answer */
#define TIOCMGET 0x5415
#define TIOCMBIS 0x5416
#define TIOCMBIC 0x5417
#define TIOCMSET 0x5418
#define TIOCGSOFTCAR 0x5419
#define TIOCSSOFTCAR 0x541A
#define TIOCSERCONFIG 0x5453
#define TIOCSERGWILD 0x5454
#define TIOCSERSWILD 0x5455
#define TIOCM_DTR 0x002
#define TIOCM_RTS 0x004
#define TIOCM_CTS 0x020
#define TIOCM_CAR 0x040
#define TIOCM_DSR 0x100

#define CAP_SYS_ADMIN 21

typedef unsigned int kdev_t;
#define MAJOR(dev) ((unsigned int)(dev) >> 8)
#define MINOR(dev) ((unsigned int)(dev) & 0xFF)
#define MKDEV(major, minor) (((major) << 8) | (minor))

struct file {
  int hung_up; /* the tty was hung up under this open file */
  void* private_data;
};

struct tty_struct;

struct tty_ldisc {
  void (*flush_buffer)(struct tty_struct* tty);
  int (*receive_room)(struct tty_struct* tty);
  void (*receive_buf)(struct tty_struct* tty, const unsigned char* cp, char* fp, int count);
  void (*write_wakeup)(struct tty_struct* tty);
};

struct tty_driver {
  int magic;
  const char* driver_name;
  const char* name;
  int name_base;
  short major;
  short minor_start;
  short num;
  short type;
  short subtype;
  struct termios init_termios;
  int flags;
  int* refcount;
  struct tty_struct** table;
  struct termios** termios;
  struct termios** termios_locked;
  void* driver_state;

  int (*open)(struct tty_struct* tty, struct file* filp);
  void (*close)(struct tty_struct* tty, struct file* filp);
  int (*write)(struct tty_struct* tty, int from_user, const unsigned char* buf, int count);
  void (*put_char)(struct tty_struct* tty, unsigned char ch);
  void (*flush_chars)(struct tty_struct* tty);
  int (*write_room)(struct tty_struct* tty);
  int (*chars_in_buffer)(struct tty_struct* tty);
  int (*ioctl)(struct tty_struct* tty, struct file* file, unsigned int cmd, unsigned long arg);
  void (*set_termios)(struct tty_struct* tty, struct termios* old);
  void (*throttle)(struct tty_struct* tty);
  void (*unthrottle)(struct tty_struct* tty);
  void (*stop)(struct tty_struct* tty);
  void (*start)(struct tty_struct* tty);
  void (*hangup)(struct tty_struct* tty);
  void (*flush_buffer)(struct tty_struct* tty);
};

struct tty_struct {
  int magic;
  struct tty_driver driver;
  struct tty_ldisc ldisc;
  struct termios* termios;
  unsigned long flags;
  int count;
  kdev_t device;
  int closing;
  void* driver_data;
  wait_queue_head_t write_wait;
  wait_queue_head_t read_wait;
};

#pragma GCC visibility push(default)
extern "C" {
/* 0, or a negative error (-EBUSY when the major is taken). */
int tty_register_driver(struct tty_driver* driver);
int tty_unregister_driver(struct tty_driver* driver);
/* Hangs the tty up soon, in a context of its own: every open file of it is marked hung up,
 * the line discipline flushed and the driver's hangup operation called. */
void tty_hangup(struct tty_struct* tty);
int tty_hung_up_p(struct file* filp);
/* Waits until the driver holds no more output, at most `timeout` jiffies. */
void tty_wait_until_sent(struct tty_struct* tty, long timeout);
int capable(int capability);
}
#pragma GCC visibility pop
