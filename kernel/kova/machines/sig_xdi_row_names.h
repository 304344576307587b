/* Short names of the actions, guards and messages the SigXdi row tables share. */
#pragma once

/* Lets a table row fit on one line by giving long function names a short macro. The macros replace
   these words in all text after the include, so a file that includes this header cannot use REL,
   WAIT or DELETE for anything else. */
#define REL sig_xdi_ack_xdi_indication
#define DISCARD sig_xdi_set_discard_xdi_ind_flag
#define CLEANUP sig_xdi_move_to_cleanup_list
#define REMOVE sig_xdi_remove
#define ALWAYS KOVA_ALWAYS
#define NO_ALT KOVA_NO_ALT
#define WAIT sig_xdi_start_hangup_wait
#define WAITED sig_xdi_stop_hangup_wait
#define DELETE sig_xdi_delete
#define RESUME sig_xdi_resume_indication_processing
#define SUSPEND sig_xdi_suspend_indication_processing
#define SYNC sig_xdi_send_sync_ipc
#define ANSWER sig_xdi_ack_current_message
#define ACK_OWNER sig_xdi_ack_sent_request
#define NACK_OWNER sig_xdi_nack_sent_request
#define TELL_OWNER sig_xdi_disconnect_owner
#define LOST_HUP sig_xdi_set_internal_hangup_ind
#define DISC_NET sig_xdi_disc_net
#define REFUSE sig_xdi_nack_current_message
#define COUNT sig_xdi_notify_bcast_ack
#define WITHDRAW sig_xdi_broadcast_disconnect
/* Expands to two actions, the hang-up being created before it is sent, so it fits only inside a
   row's bracketed action list. */
#define HANGUP_INTERNAL sig_xdi_create_internal_hangup, sig_xdi_send_hangup
#define OWNER sig_xdi_set_call_owner
#define HANGUP_FROM_OWNER sig_xdi_send_internal_hangup_from_user_hangup
