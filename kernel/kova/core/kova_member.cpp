/* Member adapters: offered from any context, inserted and removed by the worker. */
#include "kova_member.h"

#include <string.h>

#include "kova_diag.h"
#include "vorn_card_client.h"
#include "kova_ie.h"
#include "kova_slots.h"
#include "kova_machines.h"
#include "kova_profile.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

#define KOVA_SHUTDOWN_POLLS 1004
#define KOVA_SHUTDOWN_POLL_MS 20
#define KOVA_LISTEN_SHUTDOWN_TICKS 251

int vorn_kova_member_name_matches(const char* configured, const char* member_name) {
  return vorn_strncmp(configured, member_name, KOVA_MEMBER_NAME_LENGTH) == 0;
}

int vorn_kova_is_member_candidate(const vorn_adapter_descriptor* d) {
  return d && d->request && d->channels && d->features && d->type >= IDI_ADAPTER_FIRST &&
         d->type <= IDI_ADAPTER_LAST;
}

void vorn_kova_add_xdi_adapter(vorn_kova_adapter* adapter, const vorn_adapter_descriptor* d, vorn_u32 serial,
                               vorn_u32 logical_number) {
  if (!adapter || !d) {
    DBG_ERR(("Failed to add XDI adapter: %p-%p", (void*)adapter, (const void*)d));
    return;
  }
  vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)vorn_os_malloc(nullptr, sizeof(vorn_kova_xdi_adapter));
  if (!member) {
    DBG_ERR(("can not alloc xdi adapter"));
    return;
  }
  memset(member, 0, sizeof(*member));
  member->type = d->type;
  member->channels = d->channels;
  member->features = d->features;
  member->request = d->request;
  member->card_request = d->request;
  member->serial = serial;
  member->logical_number = logical_number;
  member->adapter = adapter;
  vorn_card_get_name(d->request, member->name, sizeof(member->name));
  member->card_type = vorn_card_get_card_type(d->request);
  vorn_card_get_logical_nr(d->request, &member->controller, &member->controllers);

  vorn_kova_lock(adapter, "add_xdi_adapter");
  vorn_q_add_tail(&adapter->insertion, &member->link);
  vorn_kova_schedule_dpc_no_lock(adapter);
  vorn_kova_unlock(adapter, "add_xdi_adapter");
}

int vorn_kova_check_xdi_adapter_already_present(const void* new_member, vorn_q_link* link) {
  const vorn_kova_xdi_adapter* offered = (const vorn_kova_xdi_adapter*)new_member;
  const vorn_kova_xdi_adapter* member = (const vorn_kova_xdi_adapter*)link;
  if (member->request == offered->request)
    return 0;
  if (member->logical_number == offered->logical_number && member->request != dummy_xdi_request)
    return 0;
  return 1;
}

static int filter_accepts(vorn_kova_adapter* adapter, vorn_kova_xdi_adapter* member) {
  vorn_kova_member_filter* filter = &adapter->filter;
  int accepted = 0;
  for (int i = 0; i < KOVA_MAX_MEMBERS && !accepted; i++)
    accepted = member->logical_number && filter->numbers[i] == member->logical_number;
  for (int i = 0; i < KOVA_MAX_MEMBERS && !accepted; i++)
    accepted = filter->names[i].used && vorn_kova_member_name_matches(filter->names[i].name, member->name);
  return accepted && !vorn_q_find(&adapter->xdi_adapters, member, vorn_kova_check_xdi_adapter_already_present);
}

static void trace_listen(vorn_kova_adapter* adapter, vorn_u32 message) {
  const char* before = Listen_sdl_fsm_debug_get_state_name(adapter->listen);
  Listen_call_fsm(message, adapter->listen);
  if (adapter->FsmTrace)
    DBG_TRC(("KOVA(%d) Lstn(%s -> %s : %s)", (int)adapter->logical_number, before,
             Listen_sdl_fsm_debug_get_state_name(adapter->listen), Listen_sdl_fsm_debug_get_message_name(message)));
}

void vorn_kova_dpc_process_adapter_insertion(vorn_kova_adapter* adapter) {
  for (;;) {
    vorn_kova_lock(adapter, "dpc_insertion");
    vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)vorn_q_get_head(&adapter->insertion);
    if (!member) {
      vorn_kova_unlock(adapter, "dpc_insertion");
      return;
    }
    vorn_q_remove(&adapter->insertion, &member->link);
    int first = vorn_q_get_head(&adapter->xdi_adapters) == nullptr;
    int accepted = !adapter->filter.created_through_management || filter_accepts(adapter, member);
    if (accepted)
      vorn_q_add_tail(&adapter->xdi_adapters, &member->link);
    vorn_kova_unlock(adapter, "dpc_insertion");

    if (!accepted) {
      DBG_LOG(("KOVA(%d) ignore insertion for adapter nr:%d <%s>", (int)adapter->logical_number,
               (int)member->logical_number, member->name));
      vorn_os_free(nullptr, member);
      continue;
    }
    adapter->AdapterInserted++;
    DBG_LOG(("KOVA(%d) add adapter nr:%d <%s>", (int)adapter->logical_number, (int)member->logical_number,
             member->name));
    if (first)
      vorn_kova_set_xdi_features(adapter, member->request);
    trace_listen(adapter, LSTN_ADAPTER_UP);
  }
}

void vorn_kova_set_xdi_features(vorn_kova_adapter* adapter, vorn_request_fn request) {
  vorn_u8 features = vorn_card_get_extended_features(request);
  vorn_kova_xdi_features* f = &adapter->xdi_features;
  int valid = (features & VORN_EXTENDED_FEATURE_VALID) != 0;
  f->net_assign_rewrite = valid && (features & 0x02);
  f->dma_data = valid && (features & 0x20);
  f->bit_04 = valid && (features & 0x04);
  f->bit_10 = valid && (features & 0x10);
}

static void remove_member(vorn_kova_adapter* adapter, vorn_request_fn request, int card_gone) {
  vorn_kova_lock(adapter, "remove_xdi_adapter");
  for (vorn_q_link* link = vorn_q_get_head(&adapter->insertion); link; link = vorn_q_get_next(link)) {
    if (((vorn_kova_xdi_adapter*)link)->request == request) {
      DBG_TRC(("KOVA(%d) save XDI(%p) reject", (int)adapter->logical_number, (void*)request));
      vorn_q_remove(&adapter->insertion, link);
      vorn_kova_unlock(adapter, "remove_xdi_adapter");
      vorn_os_free(nullptr, link);
      return;
    }
  }
  for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link)) {
    vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
    if (member->request == request) {
      DBG_TRC(("KOVA(%d) save XDI(%p) removal", (int)adapter->logical_number, (void*)request));
      member->request = dummy_xdi_request;
      if (card_gone)
        vorn_kova_forget_card(adapter, member, request);
      vorn_kova_schedule_dpc_no_lock(adapter);
      vorn_kova_unlock(adapter, "remove_xdi_adapter");
      return;
    }
  }
  if (card_gone)
    vorn_kova_forget_card(adapter, nullptr, request);
  vorn_kova_unlock(adapter, "remove_xdi_adapter");
}

void vorn_kova_remove_xdi_adapter(vorn_kova_adapter* adapter, vorn_request_fn request) {
  remove_member(adapter, request, 1);
}

void vorn_kova_drop_xdi_adapter(vorn_kova_adapter* adapter, vorn_request_fn request) {
  remove_member(adapter, request, 0);
}

/* Tells both machines of a call object that its member is gone. */
static void shut_down_call_object(vorn_kova_adapter* adapter, vorn_kova_xdi_adapter* member,
                                  vorn_kova_xdi_entity* object) {
  int number = (int)adapter->logical_number;
  int traced = adapter->FsmTrace && (myDriverDebugHandle.mask & DBG_MASK_LOG);
  adapter->priority_answer_allowed = 1;
  const char* before = NetXdi_sdl_fsm_debug_get_state_name(object->net_xdi);
  NetXdi_call_fsm(NET_XDI_ADAPTER_SHUTDOWN, object->net_xdi);
  if (traced)
    DBG_LOG(("KOVA(%d) NetXdiOsMsg(%s -> %s : %s) [%p]", number, before,
             NetXdi_sdl_fsm_debug_get_state_name(object->net_xdi),
             NetXdi_sdl_fsm_debug_get_message_name(NET_XDI_ADAPTER_SHUTDOWN), (void*)object));
  before = SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi);
  SigXdi_call_fsm(SIG_XDI_ADAPTER_REMOVED, object->sig_xdi);
  if (traced)
    DBG_LOG(("KOVA(%d) SigXdiOsMsg(%s -> %s : %s) [%p]", number, before,
             SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi),
             SigXdi_sdl_fsm_debug_get_message_name(SIG_XDI_ADAPTER_REMOVED), (void*)object));
  adapter->priority_answer_allowed = 0;
  if (vorn_q_get_head(&member->call_objects) == &object->link) {
    DBG_ERR(("KOVA(%d) EXdi(%d:%d) lost (%s:%s)", number, vorn_entity_id(&object->sig_e),
             vorn_entity_id(&object->net_e), SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi),
             NetXdi_sdl_fsm_debug_get_state_name(object->net_xdi)));
    vorn_q_remove(&member->call_objects, &object->link);
    vorn_q_add_tail(&adapter->cleanup, &object->link);
    object->in_cleanup = 1;
    object->member = nullptr;
  }
}

void vorn_kova_dpc_process_adapter_removal(vorn_kova_adapter* adapter) {
  for (;;) {
    vorn_kova_lock(adapter, "dpc_removal");
    vorn_kova_xdi_adapter* member = nullptr;
    for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link && !member; link = vorn_q_get_next(link))
      if (((vorn_kova_xdi_adapter*)link)->request == dummy_xdi_request)
        member = (vorn_kova_xdi_adapter*)link;
    if (!member) {
      vorn_kova_unlock(adapter, "dpc_removal");
      return;
    }
    vorn_q_remove(&adapter->xdi_adapters, &member->link);
    vorn_kova_unlock(adapter, "dpc_removal");

    DBG_TRC(("KOVA(%d) XDI(%d) shutdown", (int)adapter->logical_number, (int)member->logical_number));
    vorn_kova_merge_profile_features(adapter);
    trace_listen(adapter, LSTN_ADAPTER_SHUTDOWN);
    while (vorn_q_link* link = vorn_q_get_head(&member->call_objects))
      shut_down_call_object(adapter, member, (vorn_kova_xdi_entity*)link);
    vorn_request_fn mark = member->rejection_mark;
    vorn_kova_notify_usr_profile_change(adapter, mark && mark != dummy_xdi_request ? mark : nullptr);
    if (mark)
      adapter->AdapterRejected++;
    else
      adapter->AdapterRemoved++;
    vorn_kova_defer_free(adapter, &member->link);
  }
}

int vorn_entity_is_wathdog_active(const void*, vorn_q_link* call_object) {
  return ((vorn_kova_xdi_entity*)call_object)->wathdog_active ? 0 : 1;
}

void vorn_kova_stop_active_entities(vorn_kova_adapter* adapter) {
  if (adapter->graceful_shutdown != KOVA_SHUTDOWN_IDLE)
    return;
  adapter->graceful_shutdown = KOVA_SHUTDOWN_REQUESTED;
  vorn_kova_schedule_dpc(adapter);
  int polls = 0;
  while (adapter->graceful_shutdown > 0 && polls < KOVA_SHUTDOWN_POLLS) {
    vorn_os_sleep(KOVA_SHUTDOWN_POLL_MS);
    polls++;
  }
  if (adapter->graceful_shutdown < 0)
    DBG_LOG(("KOVA(%d) wathdog shutdown complete after %d mSec", (int)adapter->logical_number,
             polls * KOVA_SHUTDOWN_POLL_MS));
  else
    DBG_ERR(("KOVA(%d) wathdog shutdown timeout", (int)adapter->logical_number));
}

static int shutdown_complete(vorn_kova_adapter* adapter) {
  for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link))
    if (vorn_q_get_head(&((vorn_kova_xdi_adapter*)link)->call_objects))
      return 0;
  return 1;
}

void vorn_kova_process_wathdog_shutdown(vorn_kova_adapter* adapter) {
  int number = (int)adapter->logical_number;
  adapter->listen_countdown = KOVA_LISTEN_SHUTDOWN_TICKS;
  if (adapter->graceful_shutdown == KOVA_SHUTDOWN_REQUESTED) {
    DBG_LOG(("KOVA(%d) Initiate wathdog shutdown", number));
    for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link)) {
      vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
      vorn_kova_xdi_entity* watchdog =
          (vorn_kova_xdi_entity*)vorn_q_find(&member->call_objects, nullptr, vorn_entity_is_wathdog_active);
      if (!watchdog)
        continue;
      vorn_kova_fsm_step(adapter, &SigXdi_ops, watchdog->sig_xdi, SIG_XDI_GRACEFUL_SHUTDOWN, "SigXdi", watchdog, 0, 1);
    }
    adapter->graceful_shutdown = KOVA_SHUTDOWN_WAITING;
  } else if (adapter->graceful_shutdown == KOVA_SHUTDOWN_WAITING && shutdown_complete(adapter)) {
    DBG_LOG(("KOVA(%d) wathdog shutdown complete", number));
    adapter->graceful_shutdown = KOVA_SHUTDOWN_COMPLETE;
  }
}
