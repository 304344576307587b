/* The worker pass of a virtual adapter and the dispatch of client requests to the machines. */
#include "kova_adapter.h"
#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_xdi_entity.h"
#include "kova_slots.h"
#include "kova_usr_entity.h"
#include "net_usr_actions.h"
#include "sig_usr_actions.h"
#include "vorn_dbg.h"

static void auto_dump_tick(vorn_kova_adapter* adapter) {
  if (!adapter->AutoDumpToSec)
    return;
  if (adapter->auto_dump_countdown-- == 0) {
    adapter->auto_dump_countdown = adapter->AutoDumpToSec * KOVA_TICKS_PER_SECOND;
    vorn_kova_view_status(adapter);
  }
}

void vorn_kova_adapter_dpc(vorn_os_soft_isr*, void* context) {
  vorn_kova_adapter* adapter = (vorn_kova_adapter*)context;
  do {
    adapter->reschedule = 0;
    vorn_kova_dpc_process_ipc(adapter);
    if (vorn_os_kova_20msec_timer_get_ticks(adapter)) {
      auto_dump_tick(adapter);
      vorn_kova_dpc_process_to(adapter);
      vorn_kova_dpc_process_ipc(adapter);
      if (adapter->profile_notification_pending) {
        adapter->profile_notification_pending = 0;
        vorn_kova_notify_usr_profile_change(adapter, nullptr);
      }
    }
    vorn_kova_dpc_process_adapter_insertion(adapter);
    vorn_kova_dpc_process_ipc(adapter);
    vorn_kova_dpc_process_user_request(adapter);
    vorn_kova_dpc_process_ipc(adapter);
    vorn_kova_dpc_process_adapter_removal(adapter);
    vorn_kova_dpc_process_ipc(adapter);
    if (adapter->graceful_shutdown > 0) {
      vorn_kova_process_wathdog_shutdown(adapter);
      vorn_kova_dpc_process_ipc(adapter);
    }
    if (vorn_q_get_head(&adapter->appl_callbacks)) {
      vorn_kova_process_application_callback(adapter);
      vorn_kova_dpc_process_ipc(adapter);
    }
    vorn_kova_free_forgotten_objects(adapter);
    vorn_kova_dpc_process_free_mem(adapter);
  } while (adapter->reschedule);
}

void vorn_kova_defer_free(vorn_kova_adapter* adapter, vorn_q_link* record) {
  vorn_q_add_tail(&adapter->free_list, record);
}

void vorn_kova_dpc_process_free_mem(vorn_kova_adapter* adapter) {
  while (vorn_q_link* link = vorn_q_get_head(&adapter->free_list)) {
    vorn_q_remove(&adapter->free_list, link);
    vorn_os_free(nullptr, link);
  }
}

vorn_u32 sig_usr_remap_idi_request(vorn_u8 code) {
  switch (code) {
    case CALL_REQ: return SIG_USR_CALL_REQ;
    case HANGUP:
    case REJECT: return SIG_USR_HANGUP_REQ;
    case INDICATE_REQ: return SIG_USR_INDICATE_REQ;
    case CALL_RES: return SIG_USR_IDI_CALL_RES_REQ;
    case CALL_ALERT: return SIG_USR_IDI_ALERT_REQ;
    case LAW_REQ: return SIG_USR_LAW_REQ;
    case REMOVE: return SIG_USR_REMOVE_REQ;
    default: return SIG_USR_TUNNELING_REQ;
  }
}

static vorn_u32 management_usr_remap_idi_request(vorn_u8 code) {
  switch (code) {
    case MAN_READ: return MAN_USR_READ_REQ;
    case MAN_WRITE: return MAN_USR_WRITE_REQ;
    case MAN_EXECUTE: return MAN_USR_EXECUTE_REQ;
    case REMOVE: return MAN_USR_REMOVE_REQ;
    default: return MAN_USR_INVALID_REQ;
  }
}

void vorn_process_user_sig_request(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_entity* e) {
  vorn_u32 message = sig_usr_remap_idi_request(e->Req);
  vorn_kova_trace_request(adapter, e, "S");
  vorn_kova_fsm_step(adapter, &SigUsr_ops, user->sig_usr, message, "SigUsrIdi", user, 1,
                     !sig_usr_filter_illegal_request(message, user));
}

void vorn_process_user_net_request(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_entity* e) {
  vorn_kova_trace_request(adapter, e, "N");
  vorn_kova_fsm_step(adapter, &NetUsr_ops, user->net_usr, net_usr_remap_idi_request(e->Req), "NetUsrIdi", user, 1, 1);
}

void vorn_process_user_management_request(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_entity* e) {
  vorn_kova_trace_request(adapter, e, "M");
  vorn_kova_fsm_step(adapter, &ManagementUsr_ops, user->man_usr, management_usr_remap_idi_request(e->Req),
                     "ManUsrIdi", user, 1, 1);
}

static void dispatch_assign(vorn_kova_adapter* adapter, vorn_entity* e) {
  switch (e->Id) {
    case DSIG_ID:
      vorn_kova_trace_request(adapter, e, "S-ASSIGN");
      vorn_kova_process_user_sig_assign(adapter, e);
      break;
    case NL_ID:
      vorn_kova_trace_request(adapter, e, "N-ASSIGN");
      vorn_kova_process_user_net_assign(adapter, e);
      break;
    case MAN_ID:
      vorn_kova_trace_request(adapter, e, "M-ASSIGN");
      vorn_kova_process_user_management_assign(adapter, e);
      break;
    default:
      DBG_ERR(("unsupported assign Id:%02x", e->Id));
      vorn_kova_deliver_rc(adapter, e, ASSIGN_RC + 3, "ASSIGN");
      break;
  }
}

static void dispatch(vorn_kova_adapter* adapter, vorn_entity* e) {
  if ((e->Id & 0x1F) == 0) {
    dispatch_assign(adapter, e);
    return;
  }
  vorn_kova_usr_entity* user = vorn_get_user_entity_from_id(adapter, e);
  if (!user) {
    DBG_ERR(("req unknown Id:%02x f:%02x", e->Id, e->wide_id_high));
    vorn_kova_deliver_rc(adapter, e, WRONG_ID, "??");
  } else if (e == user->sig_e) {
    vorn_process_user_sig_request(adapter, user, e);
  } else if (e == user->net_e) {
    vorn_process_user_net_request(adapter, user, e);
  } else if (e == user->man_e) {
    vorn_process_user_management_request(adapter, user, e);
  } else {
    DBG_ERR(("req unknown entity Id:%02x f:%02x", e->Id, e->wide_id_high));
    vorn_kova_deliver_rc(adapter, e, WRONG_ID, "?");
  }
}

void vorn_kova_dpc_process_user_request(vorn_kova_adapter* adapter) {
  for (;;) {
    vorn_kova_lock(adapter, "dpc_user_request");
    vorn_entity* e = vorn_kova_get_entity(&adapter->ring);
    vorn_kova_unlock(adapter, "dpc_user_request");
    if (!e)
      return;
    dispatch(adapter, e);
  }
}
