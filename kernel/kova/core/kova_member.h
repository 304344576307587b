/* Member adapters: the physical adapters a virtual adapter works through. */
#pragma once

#include "kova_adapter.h"
#include "kova_ie.h"

struct vorn_kova_xdi_adapter {
  vorn_q_link link;
  vorn_u8 type;
  vorn_u8 channels; /* the descriptor's count, until the watchdog reads the profile's */
  vorn_u16 features;
  vorn_request_fn request; /* dummy_xdi_request once the member left */
  vorn_u32 learned_features;
  vorn_u32 serial;
  vorn_u32 logical_number;
  vorn_kova_adapter* adapter;
  vorn_q_header call_objects;
  char name[KOVA_MEMBER_NAME_LENGTH + 1];
  vorn_u32 card_type;
  vorn_u32 controller;
  vorn_u32 controllers;
  vorn_request_fn rejection_mark;
  vorn_u8 disabled; /* management removed it: no new work goes there */
  vorn_kova_ipc ipc; /* the member's own message slot */
  /* The card's own request function, kept after the member left, so that entities the card
   * still holds can be withdrawn before their memory goes. */
  vorn_request_fn card_request;
  /* What the member's watchdog learned of the card; empty until the card answered. */
  vorn_kova_ie_list law_ind;      /* its LAW/profile indication as received */
  vorn_kova_ie_list supp_srv_ind; /* its supported-services indication */
  vorn_u8 layer1_status;
  vorn_u8 layer2_status;
  vorn_u32 cross_board_support;
  vorn_u32 cross_board_features;
  vorn_u8 layer1_requested; /* what the watchdog last asked the card for */
  vorn_u8 layer1_current;   /* 0 until the card answered such a request */
};

void vorn_kova_add_xdi_adapter(vorn_kova_adapter* adapter, const vorn_adapter_descriptor* d, vorn_u32 serial,
                               vorn_u32 logical_number);
void vorn_kova_remove_xdi_adapter(vorn_kova_adapter* adapter, vorn_request_fn request);
/* The member goes, its card stays: the call objects keep their link to the card, so whatever it
 * still holds of theirs is taken back, or kept parked, when they go. */
void vorn_kova_drop_xdi_adapter(vorn_kova_adapter* adapter, vorn_request_fn request);
void vorn_kova_dpc_process_adapter_insertion(vorn_kova_adapter* adapter);
void vorn_kova_dpc_process_adapter_removal(vorn_kova_adapter* adapter);
int vorn_kova_check_xdi_adapter_already_present(const void* new_member, vorn_q_link* member);
void vorn_kova_set_xdi_features(vorn_kova_adapter* adapter, vorn_request_fn request);
void vorn_kova_stop_active_entities(vorn_kova_adapter* adapter);
void vorn_kova_process_wathdog_shutdown(vorn_kova_adapter* adapter);
int vorn_entity_is_wathdog_active(const void* ignored, vorn_q_link* call_object);

/* The one rule by which a configured name selects a member: equal on the first 32 characters. */
int vorn_kova_member_name_matches(const char* configured, const char* member_name);

/* A directory descriptor that may become a member: a card with channels and features. */
int vorn_kova_is_member_candidate(const vorn_adapter_descriptor* d);

/* Tells the clients that asked for it the adapter's new LAW/profile indication; `rejected`
 * names a member the watchdog declared dead. */
void vorn_kova_notify_usr_profile_change(vorn_kova_adapter* adapter, vorn_request_fn rejected);
