/* SigUsr and the adapter's applications: the redirector started by the network's trigger on a
 * connected call, the trigger given back to the card when it fails (the internal request), the
 * hold a peer's transfer asks for, and the transfer emulation. */
#pragma once

#include "sig_usr.h"

struct vorn_kova_xdi_adapter;

/* The redirector (sig_usr_appl_actions.cpp). */
int sig_usr_can_start_application(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_save_trigger_indication(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_erase_trigger(vorn_u32 message, vorn_kova_usr_entity* user);
/* 1 when the saved trigger started a redirector. */
int sig_usr_start_application_from_trigger(vorn_u32 message, vorn_kova_usr_entity* user);
/* trigger test: a saved trigger starts the redirector (the row goes on), else the row ends at
 * its alternative; the trigger is spent either way. */
int sig_usr_trigger_test(vorn_u32 message, vorn_kova_usr_entity* user);
/* STOP_APPLICATION unless one is unanswered. */
int sig_usr_stop_appl(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_release_application(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_free_appl_ipc(vorn_u32 message, vorn_kova_usr_entity* user);
/* The trigger goes back to the card as request 49 through the call object. */
int sig_usr_send_appl_error(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_set_internal_req_flag(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_clear_internal_req_flag(vorn_u32 message, vorn_kova_usr_entity* user);

/* Hold (sig_usr_appl_actions.cpp). */
int sig_usr_is_application_idle(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_save_ipc_message(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_ack_saved_ipc_message(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_nack_saved_ipc_message(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_send_suspend_to_xdi(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_send_suspend_to_peer(vorn_u32 message, vorn_kova_usr_entity* user);

/* The transfer emulation (sig_usr_transfer_actions.cpp). */
int sig_usr_ect_emulation_active(vorn_u32 message, vorn_kova_usr_entity* user);
/* The client's S_SERVICE asks to join its call with a peer's; records the peer. */
int sig_usr_is_ect_request(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_check_li_supported(vorn_kova_xdi_adapter* const* members, int count);
int sig_usr_create_ect_application(vorn_u32 message, vorn_kova_usr_entity* user);
/* 1 when both suspended calls are still there to be joined. */
int sig_usr_ect_calls_held(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_start_ect_application(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_clear_ect_data(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_create_internal_ect_complete_ind(vorn_u32 message, vorn_kova_usr_entity* user);
