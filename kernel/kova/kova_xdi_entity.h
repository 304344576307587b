/* The card-side call object as the core sees it: on its member's list (or the adapter's cleanup
 * list once its member went away), ticked through its timer elements, and holding the entities
 * it assigned on the card. The signaling machines own the rest of it. */
#pragma once

#include "kova_adapter.h"

struct vorn_kova_xdi_adapter;

struct vorn_kova_xdi_entity {
  vorn_q_link link;
  vorn_kova_xdi_adapter* member;
  vorn_kova_adapter* adapter;
  vorn_request_fn card_request; /* the card these entities live on */
  vorn_entity sig_e;            /* card-side signalling entity */
  vorn_entity net_e;            /* card-side network entity */
  vorn_u32 wathdog_active;
  vorn_u32 listener;
  vorn_u32 lost;
  vorn_kova_timer sig_xdi_timer;
  vorn_kova_timer net_xdi_timer;
  vorn_kova_fsm* sig_xdi;
  vorn_kova_fsm* net_xdi;
  vorn_kova_fsm_exception sig_xdi_exception;
  vorn_kova_fsm_exception net_xdi_exception;
};

/* Allocates a call object on a member with both card-side machines in state 0. */
vorn_kova_xdi_entity* vorn_kova_alloc_xdi_entity(vorn_kova_adapter* adapter, vorn_kova_xdi_adapter* member);
vorn_kova_xdi_entity* vorn_kova_xdi_entity_of(const vorn_kova_fsm* fsm);

/* Takes every entity the card still holds for this object back with REMOVE and waits for the
 * card's answer (caller's context, may sleep). 0 when none is left on the card. */
int vorn_kova_withdraw_card_entities(vorn_kova_xdi_entity* object);
