#pragma once

#include "listen.h"

struct vorn_kova_ipc;
struct vorn_kova_xdi_adapter;

/* Listeners wanted on a member: its channels up to 10, else 14. */
#define KOVA_LISTENERS_SMALL 10
#define KOVA_LISTENERS_LARGE 14
/* Ticks between the last client's LSTN_DOWN and the shutdown of the listeners (5 s). */
#define KOVA_LISTEN_SHUTDOWN_DELAY 250

/* What Listen does with a message its state does not list: nothing. */
int lstn_ignore(vorn_u32 message, vorn_kova_adapter* adapter);

int lstn_add(vorn_u32 message, vorn_kova_adapter* adapter);
int lstn_down(vorn_u32 message, vorn_kova_adapter* adapter);
int lstn_restart_listeners(vorn_u32 message, vorn_kova_adapter* adapter);
int lstn_shutdown_listeners(vorn_u32 message, vorn_kova_adapter* adapter);
int lstn_ack_current(vorn_u32 message, vorn_kova_adapter* adapter);
int lstn_start_adapter_wathdog(vorn_u32 message, vorn_kova_adapter* adapter);
int lstn_start_to(vorn_u32 message, vorn_kova_adapter* adapter);
int lstn_stop_to(vorn_u32 message, vorn_kova_adapter* adapter);
/* Tests. */
int lstn_active(vorn_u32 message, vorn_kova_adapter* adapter);
int lstn_adapter_available(vorn_u32 message, vorn_kova_adapter* adapter);
int lstn_active_listeners_present(vorn_u32 message, vorn_kova_adapter* adapter);
/* Counts one tick of the delay; 1 at the 250th. */
int lstn_to(vorn_u32 message, vorn_kova_adapter* adapter);

/* The message entry points: SigUsr's LSTN_UP and LSTN_DOWN, listeners' reports, and the answer
 * to Listen's own shutdown of a listener. */
void vorn_kova_ipc_listener_ipc_input(vorn_kova_ipc* slot);
void vorn_kova_ipc_listener_ipc_ack_input(vorn_kova_ipc* slot);

int vorn_get_adapter_listener_count(vorn_kova_xdi_adapter* member);
void vorn_create_listener(vorn_kova_xdi_adapter* member);
/* Shuts the listeners of one member down one after the other (management Del). */
void vorn_kova_shutdown_adapter_listeners(vorn_kova_xdi_adapter* member);
