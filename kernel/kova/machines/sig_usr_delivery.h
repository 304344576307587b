/* How SigUsr talks to its client: return codes, the two-phase indication with receive-not-ready
 * and its retry, the HANGUP indication the adapter makes up, service mode, the end of an entity;
 * and the answers a virtual adapter gives itself (LAW/profile, supported services, layer 1). */
#pragma once

#include "sig_usr.h"

struct vorn_kova_ipc;

/* The cause of a HANGUP indication the adapter makes up when no card HANGUP is at hand. */
extern const vorn_u8 vorn_normal_disc_cause[6];

int sig_usr_delivery_rc_ok(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_delivery_rc_wrong_state(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_delivery_rc_wrong_request(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_delivery_remove_rc_ok(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_free_entity(vorn_u32 message, vorn_kova_usr_entity* user);
/* 1 when the client answered RNR 1 (the indication is still pending), else 0. */
int sig_usr_delivery_ind_w_rnr(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_delivery_ind(vorn_u32 message, vorn_kova_usr_entity* user);

/* deliver-RNR: a refused indication stays pending, kept for the retry with the entity on the
 * timer list, and the row ends at its alternative. */
int sig_usr_deliver_or_queue(vorn_u32 message, vorn_kova_usr_entity* user);
/* retry (the tick): delivered goes on with the row, refused again ends it at its alternative. */
int sig_usr_retry(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_save_rnr_ind(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_set_rnr_ind(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_clear_rnr_ind(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_rnr(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_stop_rnr(vorn_u32 message, vorn_kova_usr_entity* user);

/* Runs the client's held request again, as a message to the entity itself. */
int sig_usr_restart_request(vorn_u32 message, vorn_kova_usr_entity* user);
/* A request held while the call was let go: a HANGUP or REJECT is answered Rc OK (the caller gives
 * the one HANGUP indication), any other runs again. */
int sig_usr_answer_hangup_or_restart(vorn_u32 message, vorn_kova_usr_entity* user);

int sig_usr_set_normal_disconnect_cause(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_create_last_hup_ind_from_hangup_request(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_set_internal_hangup_ind(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_set_in_service_mode(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_clear_in_service_mode(vorn_u32 message, vorn_kova_usr_entity* user);

/* The local answers. */
int sig_user_set_internal_law_ind(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_user_set_get_supp_services_ind(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_is_sig_layer1_ctrl(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_process_sig_ctrl(vorn_u32 message, vorn_kova_usr_entity* user);

/* Listening, through the adapter's Listen machine. */
int sig_usr_ipc_listen_on(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_ipc_listen_off(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_set_listening(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_clear_listening(vorn_u32 message, vorn_kova_usr_entity* user);
void vorn_kova_sig_usr_ipc_input(vorn_kova_ipc* slot);
void vorn_kova_ipc_sig_usr_ipc_ack(vorn_kova_ipc* slot);
