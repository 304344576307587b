/* The member watchdog: a call object that polls its member's card for LAW and profile,
 * supported services and line status every 20 seconds, and removes a member that falls silent. */
#pragma once

#include "sig_xdi_actions.h"

struct vorn_kova_xdi_adapter;

/* Ticks without an answer before the member is declared dead, and between two polls. */
#define KOVA_WATHDOG_TICKS 1000

/* Creates the member's watchdog, starts its timer and sends its ASSIGN. */
void sig_xdi_create_xdi_adapter_wathdog(vorn_kova_xdi_adapter* member);

int sig_xdi_send_internal_law_req(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_get_supported_services(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_internal_status_request(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_internal_layer1_fty_req(vorn_u32 message, vorn_kova_xdi_entity* object);
/* The line status (layer 1, layer 2: two bytes) of the INFO_IND being handled, or NULL. */
const vorn_u8* sig_xdi_line_status_of_ind(vorn_kova_xdi_entity* object);
int sig_xdi_store_law_profile_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_store_supp_srv_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_clear_supp_srv_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_process_status_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_update_layer1_state(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_issue_internal_adapter_removed(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_issue_internal_adapter_removed_ok(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Tests. */
int sig_xdi_wathdog_timeout(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_layer1_state_change_requested(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_adapter_enabled(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_last_xdi_entity(vorn_u32 message, vorn_kova_xdi_entity* object);
