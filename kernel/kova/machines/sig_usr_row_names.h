/* Short names of the actions, guards and messages the SigUsr row tables share. */
#pragma once

/* Gives the row tables compact aliases by plain text replacement, so a table cell reads as a list
   of actions, a guard or a message. Most aliases stand for one name, while REMOVE_RC expands to
   two actions whose order counts: the Rc is delivered first, then the entity is freed, so
   REMOVE_RC has to end a row's action list. */
#define REMOVE_RC sig_usr_delivery_remove_rc_ok, sig_usr_free_entity
#define RC_OK sig_usr_delivery_rc_ok
#define RC_2 sig_usr_delivery_rc_wrong_state
#define SVC_OFF sig_usr_clear_in_service_mode
#define HUP_IND sig_usr_set_internal_hangup_ind
#define CUR_IND sig_usr_set_current_ind
#define CALL_IND_DATA sig_usr_set_call_ind_data
#define DELIVER sig_usr_delivery_ind
#define DELIVER_RNR sig_usr_deliver_or_queue
#define ACK sig_usr_ack_current_xdi_ipc
#define HU_ACK sig_usr_send_sig_xdi_hangup_user_ack
#define UNBIND sig_usr_unbind_from_xdi
#define REJECT sig_usr_hangup_xdi
#define TUNNEL sig_usr_tunnel_request
#define RESTART sig_usr_restart_request
#define ANSWERED SIG_USR_TUNNELING_REQ_ACK
#define ALWAYS KOVA_ALWAYS
#define NO_ALT KOVA_NO_ALT
#define RETRY sig_usr_retry
#define OWNER_ACK sig_usr_ack_pending_xdi_ipc
#define RNR_CLEAR sig_usr_clear_rnr_ind
#define RNR_STOP sig_usr_stop_rnr
#define ALLOW_NET sig_user_set_can_start_net_assign
#define START_NET sig_usr_start_net_assign
#define REJECT_NET sig_usr_reject_net_assign
#define ERASE_TRIGGER sig_usr_erase_trigger
#define LAW_IND sig_user_set_internal_law_ind
