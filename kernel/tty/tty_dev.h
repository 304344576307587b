/* The driver's face towards the tty layer: two tty drivers whose devices are the ports and the
 * control tty, the device records and the write queue drained on the driver thread. */
#pragma once

#include <linux24/skbuff.h>
#include <linux24/tty.h>

#include "port.h"
#include "ppp.h"

struct ser_dev {
  int state; /* 1 open, 2 closed */
  int count;
  int index;
  Port* port;
  vorn_u8 msr_shadow;
  char phone[51];
  tty_struct* tty;
  int profile;
  int throttled;
  ppp_collector collect;
  int dcd_changes;
  int dtr_off;
  int rts_off;
  int dcd_detect;
  int last_dcd;
  termios saved_termios;
  vorn_u8 bounce[3000];
  sk_buff_head write_q;
  int queued;
  int writer_waiting;
  int write_ready;
};

enum { SER_OPEN = 1, SER_CLOSED = 2 };

#define VORN_TTY_CONTROL_IOCTL 0x3701
#define VORN_TTY_CONTROL_BUFFER 128

extern ser_dev* ser_devs;

int init_device_array(int count);
void free_device_array(void);
int quarn_tty_isdn_modem_init(int i, int count);
void unregister_tty_drivers(void);
void vorn_tty_process_write_dpc(void);
/* Drops every queued buffer of the device (interrupts off). */
void vorn_tty_channel_clear_write_q(ser_dev* device);
int process_control_tty_command(char* command, char* output, int output_size);
void vorn_setsignals(ser_dev* device, int dtr, int rts);
