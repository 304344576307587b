/* Member adapters configured through management, by logical number or by name. */
#include "vorn_card_client.h"
#include "kova_man_members.h"

#include "kova_didd.h"
#include "kova_member.h"
#include "listen_actions.h"
#include "vorn_dbg.h"

/* Walks the directory for the first card that `matches`, and offers it as a member. */
static void insert_first(vorn_kova_adapter* adapter, int (*matches)(vorn_request_fn, vorn_u32, const void*),
                         const void* key) {
  // Each call reads the directory afresh into a local array, so the descriptor offered as a member
  // points into this stack frame.
  vorn_adapter_descriptor directory[VORN_DIDD_ENTRIES];
  vorn_os_read_descriptor_array(directory, sizeof(directory));
  for (int i = 0; i < VORN_DIDD_ENTRIES; i++) {
    const vorn_adapter_descriptor* d = &directory[i];
    // Comes before the card requests below, so that the request function of an entry that is no
    // candidate is not called.
    if (!vorn_kova_is_member_candidate(d))
      continue;
    vorn_u32 serial = vorn_card_get_serial(d->request);
    vorn_u32 number = vorn_card_get_logical_nr(d->request, nullptr, nullptr);
    if (matches(d->request, number, key)) {
      // The search ends at the first match whatever comes of the offer, so a second card with the
      // same name is not tried.
      vorn_kova_add_xdi_adapter(adapter, d, serial, number);
      return;
    }
  }
}

static int number_matches(vorn_request_fn, vorn_u32 number, const void* key) {
  return number == *(const vorn_u32*)key;
}

static int name_matches(vorn_request_fn request, vorn_u32, const void* key) {
  // One byte more than the longest name, for the terminator.
  char name[KOVA_MEMBER_NAME_LENGTH + 1];
  vorn_card_get_name(request, name, sizeof(name));
  return vorn_kova_member_name_matches((const char*)key, name);
}

void vorn_kova_insert_xdi_adapter(vorn_kova_adapter* adapter, vorn_u32 number) {
  // The address of the parameter is good enough as key, because insert_first has finished with it
  // when it returns.
  insert_first(adapter, number_matches, &number);
}

void vorn_kova_insert_xdi_adapter_by_name(vorn_kova_adapter* adapter, const char* name) {
  insert_first(adapter, name_matches, name);
}

// A negative number or a null name switches that criterion off; with both given, the first member
// that fits either one is taken. Without the sign test, -1 would be compared as 0xFFFFFFFF.
void vorn_kova_mgnt_remove_xdi_adapter(vorn_kova_adapter* adapter, vorn_i32 number, const char* name) {
  for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link)) {
    vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
    if ((number >= 0 && member->logical_number == (vorn_u32)number) ||
        (name && vorn_kova_member_name_matches(name, member->name))) {
      // The member is marked disabled before its listeners are shut down. This function itself
      // neither unlinks nor frees it.
      member->disabled = 1;
      vorn_kova_shutdown_adapter_listeners(member);
      return;
    }
  }
}
