/* Entity ids: 8-bit ids in two client pools and the management slot, 16-bit ids in a bit map. */
#include <string.h>

#include "kova_diag.h"
#include "kova_ie.h"
#include "kova_usr_entity.h"
#include "vorn_dbg.h"

#define KOVA_FIRST_ID 2
#define KOVA_LAST_ID 254
#define KOVA_WIDE_BITS_PER_GROUP 255
/* 0x0001-0x00FF and 0x0101-0x0102 stay reserved, so no 16-bit id equals an 8-bit one. */
#define KOVA_RESERVED_WIDE_IDS 257

static int id_usable(int id) { return (id & 0x1F) != 0 && (id & 0x1F) != GL_ERR_ID; }

static int client_pool_of(vorn_kova_adapter* adapter, vorn_entity* e) {
  vorn_u8 data[KOVA_ASSIGN_DATA_SIZE];
  int length = vorn_copy_xdescr(data, sizeof(data), e);
  if (length <= 0)
    return KOVA_POOL_CLIENT;
  vorn_kova_key key = {0, {0}};
  char uid[6] = {0};
  ParseInfoElement(data, length, vorn_parse_key_callback, &key);
  ParseInfoElement(data, length, vorn_parse_uid_callback, uid);
  if (vorn_mem_cmp(key.text, key.length, "CA20", 4) == 0 || vorn_mem_cmp(uid, 6, "Capi20", 6) == 0) {
    adapter->capi_client_callback = e->callback;
    return KOVA_POOL_CAPI;
  }
  return KOVA_POOL_CLIENT;
}

/* The next free id after the one handed out last, wrapping from 254 to 2; the last one itself
 * comes last, so that it is still found when it is the only one free. */
static int search_id(vorn_kova_usr_entity* const* table, int last) {
  int span = KOVA_LAST_ID - KOVA_FIRST_ID + 1;
  for (int step = 1; step <= span; step++) {
    int id = KOVA_FIRST_ID + (last - KOVA_FIRST_ID + step) % span;
    if (id_usable(id) && !table[id])
      return id;
  }
  return 0;
}

vorn_u8 vorn_kova_create_id(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user, vorn_entity* e, vorn_u8 type,
                            vorn_u32* pool_out) {
  vorn_u32 pool;
  switch (type) {
    case MAN_ID:
      if (adapter->ids.management)
        return 0;
      adapter->ids.management = user;
      *pool_out = KOVA_POOL_MANAGEMENT;
      e->wide_id_high = KOVA_POOL_MANAGEMENT;
      return KOVA_MANAGEMENT_ID;
    case NL_ID:
      pool = *pool_out;
      break;
    case DSIG_ID:
      pool = client_pool_of(adapter, e);
      break;
    default:
      vorn_kova_set_exception(adapter, KOVA_CORE_FILE, "SigXdi::KOVA_NONE", KOVA_SITE_UNKNOWN_ID_TYPE, "unknown Id type", user);
      DBG_ERR(("TYPE=%02x", type));
      return 0;
  }
  DBG_TRC(("KOVA(%d) assign from '%d' pool", (int)adapter->logical_number, (int)pool));
  int index = pool == KOVA_POOL_CAPI ? 1 : 0;
  /* Before the first id the search starts at 2 itself. */
  int last = adapter->ids.last[index] < KOVA_FIRST_ID ? KOVA_FIRST_ID - 1 : adapter->ids.last[index];
  int id = search_id(adapter->ids.pool[index], last);
  if (!id)
    return 0;
  adapter->ids.pool[index][id] = user;
  adapter->ids.last[index] = (vorn_u8)id;
  *pool_out = pool;
  e->wide_id_high = (vorn_u8)pool;
  return (vorn_u8)id;
}

void vorn_kova_free_id(vorn_kova_adapter* adapter, vorn_entity* e, vorn_u8, vorn_u32 pool, vorn_u8 id,
                       vorn_u8 wide_high, vorn_u8 wide_low) {
  if (id == WIDE_ID) {
    if (vorn_kova_free_16_bit_ident(&adapter->wide_ids, wide_high, wide_low) != 0)
      vorn_kova_set_exception(adapter, KOVA_CORE_FILE, "SigXdi::KOVA_NONE", KOVA_SITE_WIDE_ID_NOT_ALLOCATED, "wide id was not allocated", e);
  } else if (pool == KOVA_POOL_MANAGEMENT) {
    adapter->ids.management = nullptr;
  } else {
    adapter->ids.pool[pool == KOVA_POOL_CAPI ? 1 : 0][id] = nullptr;
  }
}

int vorn_kova_alloc_bit(vorn_kova_wide_group* group) {
  for (int bit = 0; bit < KOVA_WIDE_BITS_PER_GROUP; bit++) {
    vorn_u32 mask = 1u << (bit % 32);
    if (!(group->bits[bit / 32] & mask)) {
      group->bits[bit / 32] |= mask;
      group->count++;
      return bit + 1;
    }
  }
  return 0;
}

int vorn_kova_free_bit(vorn_kova_wide_group* group, vorn_u32 number) {
  if (number == 0 || number > KOVA_WIDE_BITS_PER_GROUP || group->count == 0)
    return -1;
  vorn_u32 bit = number - 1;
  vorn_u32 mask = 1u << (bit % 32);
  if (!(group->bits[bit / 32] & mask))
    return -1;
  group->bits[bit / 32] &= ~mask;
  group->count--;
  return 0;
}

vorn_u16 vorn_kova_alloc_16_bit_ident(vorn_kova_wide_id_map* map, vorn_u32* group, vorn_u32* bit) {
  for (vorn_u32 g = 0; g < KOVA_WIDE_GROUPS; g++) {
    if (map->group[g].count >= KOVA_WIDE_BITS_PER_GROUP)
      continue;
    int number = vorn_kova_alloc_bit(&map->group[g]);
    if (!number)
      continue;
    *group = g;
    *bit = (vorn_u32)number;
    return (vorn_u16)(g * 256 + number);
  }
  return 0;
}

int vorn_kova_free_16_bit_ident(vorn_kova_wide_id_map* map, vorn_u32 group, vorn_u32 bit) {
  if (group >= KOVA_WIDE_GROUPS)
    return -1;
  return vorn_kova_free_bit(&map->group[group], bit);
}

int vorn_kova_alloc_16_bit_id(vorn_kova_adapter* adapter, vorn_entity* e) {
  vorn_u32 group = 0, bit = 0;
  if (!vorn_kova_alloc_16_bit_ident(&adapter->wide_ids, &group, &bit)) {
    vorn_kova_set_exception(adapter, KOVA_CORE_FILE, "SigXdi::KOVA_NONE", KOVA_SITE_OUT_OF_WIDE_IDS, "out of wide ids", e);
    return -1;
  }
  e->Id = WIDE_ID;
  e->wide_id_high = (vorn_u8)group;
  e->wide_id_low = (vorn_u8)bit;
  return 0;
}

void vorn_kova_reserve_wide_ids(vorn_kova_adapter* adapter) {
  vorn_u32 group, bit;
  for (int i = 0; i < KOVA_RESERVED_WIDE_IDS; i++)
    vorn_kova_alloc_16_bit_ident(&adapter->wide_ids, &group, &bit);
}

vorn_kova_usr_entity* vorn_get_user_entity_from_id(vorn_kova_adapter* adapter, vorn_entity* e) {
  if (e->Id == WIDE_ID) {
    vorn_u16 id = (vorn_u16)(e->wide_id_high << 8 | e->wide_id_low);
    for (vorn_q_link* link = vorn_q_get_head(&adapter->usr_entities); link; link = vorn_q_get_next(link)) {
      vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)link;
      if (user->wide_sig_id == id || user->wide_net_id == id)
        return user;
    }
    return nullptr;
  }
  switch (e->wide_id_high) {
    case KOVA_POOL_MANAGEMENT:
      return e->Id == KOVA_MANAGEMENT_ID ? adapter->ids.management : nullptr;
    case KOVA_POOL_CAPI:
      return adapter->ids.pool[1][e->Id];
    default:
      return adapter->ids.pool[0][e->Id];
  }
}

vorn_kova_usr_entity* vorn_get_sig_user_entity_from_wide_id(vorn_kova_adapter* adapter, vorn_u16 id) {
  for (vorn_q_link* link = vorn_q_get_head(&adapter->usr_entities); link; link = vorn_q_get_next(link)) {
    vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)link;
    if (user->wide_sig_id == id)
      return user;
  }
  return nullptr;
}
