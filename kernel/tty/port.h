/* The port layer: each B channel as a serial port with receive and transmit queues, a device
 * control block, an event mask with notification, read and write notifications with
 * thresholds, escape functions for the modem lines and a modem status register. */
#pragma once

#include "at.h"
#include "isdn.h"
#include "queue.h"
#include "sys.h"

typedef void (*PortNotifyFn)(Port* port, void* reference, int code, vorn_u32 value);

struct Dcb {
  vorn_u32 length;
  vorn_u32 baud;
  vorn_u32 flags;
  vorn_u16 xon_limit;
  vorn_u16 xoff_limit;
  vorn_u16 reserved;
  vorn_u8 byte_size;
  vorn_u8 parity;
  vorn_u8 stop_bits;
  vorn_u8 xon_char;
  vorn_u8 xoff_char;
  vorn_u8 error_char;
  vorn_u8 eof_char;
  vorn_u8 event_char1;
  vorn_u8 event_char2;
  vorn_u8 reserved1;
  vorn_u32 rlsd_timeout;
  vorn_u32 cts_timeout;
  vorn_u32 dsr_timeout;
  vorn_u32 tx_delay;
};

/* Event bits. */
#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_RING 0x0100
#define EV_CTSS 0x0400
#define EV_DSRS 0x0800
#define EV_RLSDS 0x1000
#define EV_RINGTE 0x2000
#define EV_STATE_BITS 0x3C00
/* Notification codes. */
#define CN_RECEIVE 1
#define CN_TRANSMIT 2
#define CN_EVENT 4
/* Modem status register. */
#define MS_CTS_ON 0x10
#define MS_DSR_ON 0x20
#define MS_RING_ON 0x40
#define MS_RLSD_ON 0x80
/* Error word. */
#define CE_RXOVER 0x0001
#define CE_TXFULL 0x0100

#define PORT_QIN_SIZE 4096
#define PORT_TX_RING_SIZE 65536
#define PORT_NAME_MAX 15
/* Ticks of the pacing deadline per second. */
#define HZ_TICKS 100

struct Port {
  vorn_u16 length;
  vorn_u16 version;
  vorn_u32 constant;
  vorn_u32 last_error;
  vorn_u32 events;
  vorn_u32 errors;
  vorn_u8 msr;
  vorn_u8* rx_buffer;
  vorn_u32 QInSize;
  vorn_u8* tx_buffer;
  vorn_u32 tx_size;
  vorn_u32 QInCount;
  vorn_u32 rx_read;
  vorn_u32 rx_write;
  vorn_u32 tx_count;
  vorn_u32 last_rx_time;
  Dcb dcb;
  PortNotifyFn ev_fn;
  void* ev_ref;
  vorn_u32 ev_mask;
  PortNotifyFn rd_fn;
  void* rd_ref;
  int rd_threshold;
  PortNotifyFn wr_fn;
  void* wr_ref;
  int wr_threshold;
  vorn_u32* pEvents;
  vorn_u8* pMsr;
  vorn_u32* pLastRx;
  vorn_u32 state_bits;
  alignas(8) vorn_u8 framing[4196]; /* the mode's work area: fax keeps records with pointers here */
  char name[PORT_NAME_MAX + 1];
  vorn_u32 activity;
  vorn_u32 dial_stamp;
  vorn_u32 guard;
  vorn_u8* rx_alloc;
  vorn_msg_queue rx_msgs;
  sys_timer rx_notify_timer;
  sys_timer tx_notify_timer;
  sys_dpc rx_restart_dpc;
  sys_dpc tx_dpc;
  vorn_u8 timer_logic;
  vorn_u8 reopen_state;
  vorn_u8 tx_held;
  vorn_u8 wr_armed;
  vorn_u8* tx_alloc;
  vorn_msg_queue tx_ring;
  vorn_u32 pace_deadline;
  sys_timer defer_timer;
  /* values the AT layer sets for the port */
  vorn_u16 rd_delay;
  vorn_u16 rd_limit;
  vorn_u16 pace_rate;
  vorn_u16 max_frame;
  vorn_u32 pending;
  int internal_cmd; /* the input comes from the control tty or the TTY_INIT line */
  int result_word;
  AtContext at;
  vorn_u8 work[3200];
};

struct PortSlot {
  Port* port;
  char name[PORT_NAME_MAX + 1];
};

struct PortDriverRecord {
  Requests* requests;
  vorn_u8 running;
  vorn_u8 auto_complete;
  vorn_u8 default_profile;
  vorn_u8 rsp_delay;
  vorn_u32 fixes;
  vorn_u16 ring_on;
  vorn_u16 ring_off;
  char device_name[9];
  char modem_id[48];
  sys_timer watchdog;
  vorn_u32 watchdog_count;
  vorn_u32 call_count;
  vorn_u32 open_ports;
  PortSlot* start;
  PortSlot* end;
  PortSlot* limit;
};

extern PortDriverRecord PortDriver;

int VoPort_Dynamic_Init(int auto_complete, int count);
void VoPort_Init_Complete(void);
int VoPort_Dynamic_Exit(void);

Port* PortOpen(const char* name, int* error, const char* phone, int profile);
int PortClose(Port* port);
int PortRead(Port* port, vorn_u8* buffer, int length, int* read);
int PortReadSize(Port* port);
int PortWrite(Port* port, const vorn_u8* data, int length, int* written);
/* 1 when the transmit ring has room for all a write of `length` bytes becomes; else the writer
 * waits. */
int PortWriteRoom(Port* port, int length);
int PortSetCommState(Port* port, const Dcb* dcb, vorn_u32 mask);
int PortSetEventMask(Port* port, vorn_u32 mask, vorn_u32* word);
int PortEnableNotification(Port* port, PortNotifyFn function, void* reference);
int PortSetReadCallBack(Port* port, int threshold, PortNotifyFn function, void* reference);
int PortSetWriteCallBack(Port* port, int threshold, PortNotifyFn function, void* reference);
int PortSetModemStatusShadow(Port* port, vorn_u8* shadow);
int PortEscapeFunction(Port* port, int code, vorn_u32 argument, vorn_u32* out);
int PortPurge(Port* port, int receive);
int PortDoCollectAsync(Port* port);

void portRxEnqueue(Port* port, const vorn_u8* data, int length, int framed);
int portXmit(Port* port, const vorn_u8* data, int length, int code);
void portTxPurge(Port* port);
/* The oldest transmit unit of `length` bytes has gone to the ISDN layer. */
void portTxDeq(Port* port, vorn_u32 length);
void portSetMsr(Port* port, vorn_u8 line, vorn_u8 value);
void portEvNotify(Port* port);
void portRxNotify(Port* port);
void portTxFlow(Port* port, int stop);
void portFlowOutX(Port* port, int stop);
/* XON to the application when a fax page may be sent. */
void portFaxXon(Port* port);
void portUnTimeout(Port* port);
void portTxDeferTimer(void* port);
void vorn_port_add_pending_data(isdn_channel* channel, Port* port, int delta);
const char* get_port_name(Port* port);
Port* ttyFindPort(int index);
/* Frees every Port of the table with its buffers (at unload). */
void free_ports(void);
/* Opens and closes every port once at load so that the records exist. */
void precreate_ports(void);
/* The port layer's Indications table. */
extern Indications PortIndications;
