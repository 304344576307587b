/* Module-wide values of the driver: what discovery found, the parameters and the options. */
#pragma once

#include "vorn_xdi.h"

struct Port;

extern int Channel_Count;
extern int Adapter_Count;
extern int vorn_kova_adapter_detected;
extern int initialised;
extern int minors_per_major;
extern vorn_u32 global_options;
extern char vorn_tty_init_prm[64];
extern vorn_u8 ports_unavailable_cause;
extern vorn_u32 vorns_tty_wait_sig_disc;
extern vorn_adapter_descriptor MAdapter;

#define VORN_TTY_MAX_DESCRIPTORS 140

/* The adapters discovery chose, in directory order. */
extern vorn_adapter_descriptor flat_descriptor[VORN_TTY_MAX_DESCRIPTORS];
extern vorn_u16 flat_descriptor_length;

int QnSRinit(void);
int vorn_read_adapter_array(vorn_adapter_descriptor* buffer, int* length);
int connect_didd(void);
void disconnect_didd(void);
void vorn_os_didd_read(vorn_adapter_descriptor* buffer, int* length);
int vorn_tty_read_channel_count(vorn_adapter_descriptor* descriptor);
int vorn_tty_read_cfg_value(int instance, const char* path, int type, void* destination, unsigned long size);
Port* vorn_tty_get_port(int index);
/* The module's use count: raised by every open of a tty, lowered by every close. */
extern int vorn_tty_use_count;
/* At unload: keeps the channel-count request blocks whose entity an adapter still holds. */
void vorn_tty_keep_abandoned_requests(void);
