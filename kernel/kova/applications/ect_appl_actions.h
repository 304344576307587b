/* The actions and guards of EctAppl (int action(message, application), KOVA_GO_ON or
 * KOVA_DIVERT; a guard answers 1 when its row applies). */
#pragma once

#include "ect_appl.h"

/* Another name for the machine's own context type, so these functions fit its tables without a
   cast. */
typedef ect_application ect_appl;

/* Guards. */
int ect_appl_assign_ok(vorn_u32 message, ect_appl* application);
/* The exact opposite of ect_appl_assign_ok; both read the return code being delivered, so they fit
   only rows for return codes. */
int ect_appl_assign_bad(vorn_u32 message, ect_appl* application);
int ect_appl_one_call_held(vorn_u32 message, ect_appl* application);
int ect_appl_both_calls_held(vorn_u32 message, ect_appl* application);
/* Joins two tests in one guard. If the assign went well and no call is held, neither this nor the
   next guard applies. */
int ect_appl_assign_ok_one_held(vorn_u32 message, ect_appl* application);
int ect_appl_assign_ok_both_held(vorn_u32 message, ect_appl* application);
/* As a guard it keeps a row from being chosen; ect_appl_need_both_endpoints instead diverts a row
   that is already running. */
int ect_appl_both_endpoints(vorn_u32 message, ect_appl* application);
int ect_appl_both_li_results(vorn_u32 message, ect_appl* application);
int ect_appl_both_mixer_results(vorn_u32 message, ect_appl* application);
int ect_appl_retrieve_acknowledged(vorn_u32 message, ect_appl* application);
int ect_appl_retrieve_rejected(vorn_u32 message, ect_appl* application);
/* Still true after the acknowledging indication is over, since it reads the parties' flags and not
   the current indication. */
int ect_appl_any_retrieve_acknowledged(vorn_u32 message, ect_appl* application);
int ect_appl_is_disconnect_requested(vorn_u32 message, ect_appl* application);
/* True only if a request was kept when the application was created. */
int ect_appl_has_saved_request(vorn_u32 message, ect_appl* application);

/* Actions that divert while their condition does not hold yet. */
int ect_appl_need_both_endpoints(vorn_u32 message, ect_appl* application);
/* Counts answers, not successes, so a failed activation does not hold the row back. */
int ect_appl_need_both_li_results(vorn_u32 message, ect_appl* application);
int ect_appl_need_both_mixer_results(vorn_u32 message, ect_appl* application);

/* Actions. */
int ect_appl_exception(vorn_u32 message, ect_appl* application);
/* Records the same site as ect_appl_exception, but always lets the row go on. */
int ect_appl_note_exception(vorn_u32 message, ect_appl* application);
int ect_appl_note_both_held(vorn_u32 message, ect_appl* application);
/* Nothing among these actions switches indications on again. */
int ect_appl_disable(vorn_u32 message, ect_appl* application);
int ect_appl_set_idle(vorn_u32 message, ect_appl* application);
int ect_appl_clear_idle(vorn_u32 message, ect_appl* application);
/* Belongs at the end of the application's life, as the adapter's list no longer holds it
   afterwards. */
int ect_appl_free(vorn_u32 message, ect_appl* application);
int ect_appl_send_sig_assign(vorn_u32 message, ect_appl* application);
/* Run it once both signalling entities have ids. */
int ect_appl_move_sig_usr_to_connected_state(vorn_u32 message, ect_appl* application);
int ect_appl_change_resources(vorn_u32 message, ect_appl* application);
int ect_appl_change_resources_for_active_sig_xdi(vorn_u32 message, ect_appl* application);
int ect_appl_send_retrieve_to_sig_xdi(vorn_u32 message, ect_appl* application);
/* Diverges from the active-call variant in its choice: it takes the first party whose retrieve was
   acknowledged. */
int ect_appl_change_resources_for_retrieved_sig_xdi(vorn_u32 message, ect_appl* application);
int ect_appl_mark_retrieve(vorn_u32 message, ect_appl* application);
int ect_appl_net_assign(vorn_u32 message, ect_appl* application);
/* Spelt with ech_ in the definition as well, so tables must use that spelling. */
int ech_appl_get_line_interconnect_endpoints(vorn_u32 message, ect_appl* application);
/* Needs both endpoints saved first. */
int ect_appl_activate_li(vorn_u32 message, ect_appl* application);
int ect_appl_send_set_mixer_coefficients(vorn_u32 message, ect_appl* application);
int ect_appl_save_li_endpoint_info(vorn_u32 message, ect_appl* application);
int ect_appl_set_li_return_code(vorn_u32 message, ect_appl* application);
int ect_appl_set_mixer_return_code(vorn_u32 message, ect_appl* application);
int ect_appl_net_remove(vorn_u32 message, ect_appl* application);
int ect_appl_sig_remove(vorn_u32 message, ect_appl* application);
/* Has no effect when no entity is calling back, as with a management message; ect_appl_net_remove
   addresses both parties regardless. */
int ect_appl_send_net_remove_to_current_instance(vorn_u32 message, ect_appl* application);
int ect_appl_send_sig_remove_to_current_instance(vorn_u32 message, ect_appl* application);
int ect_appl_send_net_remove_to_peer_instance(vorn_u32 message, ect_appl* application);
int ect_appl_send_sig_remove_to_peer_instance(vorn_u32 message, ect_appl* application);
/* Hangs up both calls but removes no entity; that takes the remove actions. */
int ect_appl_send_disconnect(vorn_u32 message, ect_appl* application);
int ect_appl_activate_vswitch(vorn_u32 message, ect_appl* application);
int ect_appl_deactivate_vswitch(vorn_u32 message, ect_appl* application);
int ect_appl_start_ect_request(vorn_u32 message, ect_appl* application);
