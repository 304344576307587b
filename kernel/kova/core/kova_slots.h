/* The 64 request entry points of the virtual adapters, their publication in the driver
 * directory, and the 20 ms tick that marks them. */
#pragma once

#include <linux24/timer.h>

#include "kova_adapter.h"

#define KOVA_TICK_PENDING 0x2

struct vorn_kova_request_slot {
  vorn_u32 in_use;
  vorn_request_fn request; /* the slot's own entry point */
  vorn_kova_adapter* adapter;
  vorn_u32 flags;
};

extern vorn_kova_request_slot requests[KOVA_MAX_ADAPTERS];

/* True when the request function is one of the 64 slot entry points. */
int vorn_kova_is_own_request(vorn_request_fn request);

int vorn_kova_os_add_adapter_descriptor(vorn_kova_adapter* adapter);
int vorn_kova_os_remove_adapter_descriptor(vorn_kova_adapter* adapter, vorn_i32 slot);

extern timer_list vorn_timer_id;
extern int vorns_timer_running;
#define vorn_to 2

void vorn_timer_function(unsigned long data);
void vorn_kova_start_timer(void);
void vorn_kova_stop_timer(void);
int vorn_os_kova_20msec_timer_get_ticks(vorn_kova_adapter* adapter);
void vorn_kova_schedule_dpc(vorn_kova_adapter* adapter);
void vorn_kova_schedule_dpc_no_lock(vorn_kova_adapter* adapter);
