/* Client ASSIGN of signalling, network and management entities. */
#include <string.h>

#include "kova_diag.h"
#include "kova_ie.h"
#include "kova_machines.h"
#include "kova_usr_entity.h"
#include "man_usr.h"
#include "net_usr_actions.h"
#include "vorn_dbg.h"

/* LLI content byte 2: the client asks for 16-bit ids, and for profile-change notifications. */
#define KOVA_LLI_WIDE_IDS 0x04
#define KOVA_LLI_PROFILE_NOTIFY 0x02

// Lays out one zeroed block: the record, its first machine, the NetUsr machine and, if extra is
// nonzero, the management data. A single free of the record therefore releases everything, and man
// stays null without extra.
static vorn_kova_usr_entity* alloc_user_entity(vorn_u32 first_machine_size, vorn_u32 extra) {
  vorn_u32 fixed = VORN_KOVA_ROUND4(sizeof(vorn_kova_usr_entity));
  vorn_u32 first = VORN_KOVA_ROUND4(first_machine_size);
  vorn_u32 net = VORN_KOVA_ROUND4(NetUsr_get_fsm_size());
  vorn_u32 size = fixed + first + net + VORN_KOVA_ROUND4(extra);
  vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)vorn_os_malloc(nullptr, size);
  if (!user)
    return nullptr;
  memset(user, 0, size);
  vorn_kova_fsm* first_fsm = (vorn_kova_fsm*)((char*)user + fixed);
  user->net_usr = (vorn_kova_fsm*)((char*)user + fixed + first);
  if (extra)
    user->man = (vorn_kova_man_usr*)((char*)user + fixed + first + net);
  user->sig_usr = first_fsm; /* a management entity moves it to man_usr */
  return user;
}


static void clear_wide_fields(vorn_entity* e) {
  e->wide_id_high = 0;
  e->wide_id_low = 0;
  e->wide_req_ch_high = 0;
  e->wide_req_ch_low = 0;
  e->wide_rc_ch = 0;
  e->wide_ind_ch = 0;
}

// Allots the record and the id first and links the record only when both succeeded. Each failure
// sets error and falls through to the common exit, which frees the record and answers ASSIGN_RC
// plus the error.
void vorn_kova_process_user_sig_assign(vorn_kova_adapter* adapter, vorn_entity* e) {
  int error = 0;
  vorn_u8 id = 0;
  vorn_kova_usr_entity* user = alloc_user_entity(SigUsr_get_fsm_size(), 0);
  if (!user) {
    error = OUT_OF_RESOURCES;
  } else {
    // Clears what an earlier use of the client's block may have left, before a 16-bit id is stored
    // there and read back.
    clear_wide_fields(e);
    int length = vorn_copy_xdescr(user->sig_assign, sizeof(user->sig_assign), e);
    int wide = 0;
    // A negative length means the client's data could not be copied. Zero is accepted: there is no
    // LLI then, and the client gets an 8-bit id.
    if (length < 0) {
      error = WRONG_IE;
    } else {
      user->sig_assign_length = (vorn_u16)length;
      vorn_kova_parse_ie_ctxt lli;
      // The flags sit in the second content byte, so shorter elements are ignored. A value of 0x06
      // there sets both wide ids and profile notification, 0x04 wide ids alone.
      if (length && vorn_find_ie(user->sig_assign, length, LLI, 0, 0, &lli) && lli.content_length >= 2) {
        wide = (lli.content[1] & KOVA_LLI_WIDE_IDS) != 0;
        user->profile_notification = (lli.content[1] & KOVA_LLI_PROFILE_NOTIFY) != 0;
      }
      if (!wide) {
        id = vorn_kova_create_id(adapter, user, e, DSIG_ID, &user->id_pool);
        if (!id)
          error = OUT_OF_RESOURCES;
      } else if (vorn_kova_alloc_16_bit_id(adapter, e) != 0) {
        error = OUT_OF_RESOURCES;
      } else {
        // The 8-bit Id field then holds just the marker WIDE_ID; the real id is kept in
        // wide_sig_id.
        id = WIDE_ID;
        user->wide_sig_id = vorn_entity_id(e);
      }
    }
  }
  if (error) {
    // The record is not on usr_entities yet, so it can be freed directly.
    if (user)
      vorn_os_free(nullptr, user);
    e->Rc = (vorn_u8)(ASSIGN_RC + error);
    DBG_ERR(("failed to assign sig entity"));
  } else {
    e->Rc = ASSIGN_OK;
    e->Id = id;
    if (id == WIDE_ID)
      DBG_TRC(("assign wide sig Id:%04x", user->wide_sig_id));
    else
      DBG_TRC(("assign sig Id:%02x", id));
    SigUsr_init_fsm(0, user->sig_usr, user);
    user->sig_e = e;
    user->adapter = adapter;
    net_usr_set_idle(user);
    // Linked before the return code goes out, because the client may follow up with a network
    // assign that has to find this record.
    vorn_q_add_tail(&adapter->usr_entities, &user->link);
  }
  vorn_kova_deliver_rc(adapter, e, e->Rc, "S-ASSIGN");
}

// Makes a signalling record without a client block: sig_e stays null, so find_sig_user passes over
// it.
vorn_kova_usr_entity* vorn_kova_allocate_dummy_sig_entity(vorn_kova_adapter* adapter) {
  vorn_kova_usr_entity* user = alloc_user_entity(SigUsr_get_fsm_size(), 0);
  if (!user)
    return nullptr;
  user->dummy = 1;
  user->adapter = adapter;
  SigUsr_init_fsm(0, user->sig_usr, user);
  vorn_q_add_tail(&adapter->usr_entities, &user->link);
  return user;
}

/* The first record of the adapter whose signalling entity has this 8-bit id, that has no network
 * entity yet, and whose pool belongs to the caller: pool 1 to the CAPI client, the others not. */
static vorn_kova_usr_entity* find_sig_user(vorn_kova_adapter* adapter, vorn_u8 sig_id, vorn_entity* e) {
  // The same 8-bit id can exist in two pools. If id 5 is in use in pools 0 and 1, a caller with
  // the CAPI callback gets the record of pool 1 and another caller that of pool 0.
  int capi_caller = e->callback == adapter->capi_client_callback;
  for (vorn_q_link* link = vorn_q_get_head(&adapter->usr_entities); link; link = vorn_q_get_next(link)) {
    vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)link;
    if (!user->sig_e || user->sig_e->Id != sig_id || user->net_e)
      continue;
    if ((user->id_pool == KOVA_POOL_CAPI) == capi_caller)
      return user;
  }
  return nullptr;
}

// Attaches the client's block to the record, stores the assign data and starts the NetUsr machine.
// A wide reference has its list rewritten on the way, a narrow one is copied as it is. The length
// must be positive, which the caller ensures by requiring a CAI.
static void bind_network_entity(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_entity* e,
                                const vorn_u8* list, int length, int wide_reference) {
  user->net_e = e;
  if (wide_reference)
    user->net_assign_length =
        (vorn_u16)vorn_fix_up_net_assign(user->net_assign, sizeof(user->net_assign), list, length);
  else {
    memcpy(user->net_assign, list, length);
    user->net_assign_length = (vorn_u16)length;
  }
  NetUsr_init_fsm(0, user->net_usr, user);
  vorn_kova_fsm_step(adapter, &NetUsr_ops, user->net_usr, NET_USR_ASSIGN, "NetUsrIdi", user, 1, 1);
}

// The CAI element selects the signalling record: one byte is an 8-bit id, two bytes a 16-bit id,
// and a zero reference or another length asks for a dummy record. On success the NET_USR_ASSIGN
// step takes over and no return code is sent from here; the failures end at the bottom.
void vorn_kova_process_user_net_assign(vorn_kova_adapter* adapter, vorn_entity* e) {
  int error = WRONG_IE;
  vorn_u8 list[KOVA_ASSIGN_DATA_SIZE];
  int length = vorn_copy_xdescr(list, sizeof(list), e);
  vorn_kova_usr_entity* user = nullptr;
  vorn_kova_parse_ie_ctxt cai;
  // A failed copy and an empty list both count as no CAI, so the request ends with the initial
  // WRONG_IE.
  int has_cai = length > 0 && vorn_find_ie(list, length, CAI, 0, 0, &cai);
  vorn_u16 wide_ref = 0;
  vorn_u8 narrow_ref = 0;
  if (has_cai && cai.content_length == 1) {
    narrow_ref = cai.content[0];
    DBG_TRC(("NET ASSIGN FOR SIG_ID: %02x", narrow_ref));
  } else if (has_cai && cai.content_length == 2) {
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    wide_ref = (vorn_u16)(cai.content[1] << 8 | cai.content[0]);
    DBG_TRC(("NET ASSIGN FOR WIDE SIG_ID: %04x", wide_ref));
  }

  if (wide_ref) {
    user = vorn_get_sig_user_entity_from_wide_id(adapter, wide_ref);
    /* A second network entity must not take the place of the live one. */
    if (user && user->net_e)
      user = nullptr;
    if (user) {
      if (vorn_kova_alloc_16_bit_id(adapter, e) != 0) {
        error = OUT_OF_RESOURCES;
      } else {
        user->wide_net_id = vorn_entity_id(e);
        DBG_TRC(("assign wide net Id:%04x for sig Id:%04x", user->wide_net_id, wide_ref));
        bind_network_entity(adapter, user, e, list, length, 1);
        return;
      }
    }
  } else if (narrow_ref) {
    user = find_sig_user(adapter, narrow_ref, e);
  } else if (has_cai) {
    user = vorn_kova_allocate_dummy_sig_entity(adapter);
    if (!user) {
      error = OUT_OF_RESOURCES;
    } else {
      // Must be set before the id is allotted below, which starts from the record's pool.
      user->id_pool = KOVA_POOL_CAPI;
    }
  }

  if (user && !wide_ref) {
    // A copy is passed on, so allotting the network id cannot change the pool recorded for the
    // signalling id.
    vorn_u32 pool = user->id_pool;
    vorn_u8 sig_id = user->sig_e ? user->sig_e->Id : 0;
    vorn_u8 id = vorn_kova_create_id(adapter, user, e, NL_ID, &pool);
    if (id) {
      e->Id = id;
      DBG_TRC(("assign net Id:%02x for sig Id:%02x", id, sig_id));
      bind_network_entity(adapter, user, e, list, length, 0);
      return;
    }
    error = OUT_OF_RESOURCES;
    // A dummy was made for this request alone and is already linked, so it is unlinked and left to
    // the free list of the pass. A record that was found belongs to a client's signalling entity
    // and stays.
    if (user->dummy) {
      vorn_q_remove(&adapter->usr_entities, &user->link);
      vorn_kova_defer_free(adapter, &user->link);
    }
  }
  if (!user)
    DBG_ERR(("KOVA(%d) NetUsr assign failed - SigUsr not found", (int)adapter->logical_number));
  vorn_kova_deliver_rc(adapter, e, (vorn_u8)(ASSIGN_RC + error), "N-ASSIGN");
}

void vorn_kova_process_user_management_assign(vorn_kova_adapter* adapter, vorn_entity* e) {
  vorn_kova_usr_entity* user = alloc_user_entity(ManagementUsr_get_fsm_size(), sizeof(vorn_kova_man_usr));
  vorn_u8 id = 0;
  if (user) {
    // The allocation puts the first machine into sig_usr. Moving it leaves sig_usr null, so the
    // record does not pass for a signalling one.
    user->man_usr = user->sig_usr;
    user->sig_usr = nullptr;
    id = vorn_kova_create_id(adapter, user, e, MAN_ID, &user->id_pool);
  }
  // Zero covers both a failed allocation and a lack of free ids, so the record may be null here.
  if (!id) {
    if (user)
      vorn_os_free(nullptr, user);
    DBG_ERR(("failed to assign management entity"));
    vorn_kova_deliver_rc(adapter, e, ASSIGN_RC + OUT_OF_RESOURCES, "M-ASSIGN");
    return;
  }
  e->Id = id;
  DBG_TRC(("assign man Id:%02x", id));
  ManagementUsr_init_fsm(0, user->man_usr, user);
  user->man_e = e;
  user->adapter = adapter;
  vorn_q_add_tail(&adapter->usr_entities, &user->link);
  vorn_kova_deliver_rc(adapter, e, ASSIGN_OK, "M-ASSIGN");
}
