/* The module's link to the driver directory: directory adapter, notifications, debug channel. */
#pragma once

#include "vorn_xdi.h"

extern vorn_adapter_descriptor MAdapter;
extern void* notify_handle;

int connect_didd(void);
void disconnect_didd(void);
int didd_callback(void* context, vorn_adapter_descriptor* descriptor, int removal);
void start_dbg(void);
void add_card_to_kova_adapter(const vorn_adapter_descriptor* descriptor);
void del_card_from_kova_adapter(const vorn_adapter_descriptor* descriptor);
void vorn_os_read_descriptor_array(vorn_adapter_descriptor* buffer, int size);
int vorn_kova_read_cfg_value(void* request);
void vorn_kova_disconnect_dbg(void);
