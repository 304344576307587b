/* The capability views of a virtual adapter's management tree: "Info", combined over the
 * members, and "Status\XDI", one directory per member. */
#include "kova_man.h"
#include "kova_member.h"
#include "kova_profile.h"
#include "vorn_dbg.h"

/* One capability out of a LAW/profile indication or a supported-services indication, by the
 * selector of Info's records; NULL when the indication does not hold it. */
static void* capability(void* user, char selector, const vorn_kova_ie_list* law_ind,
                        const vorn_kova_ie_list* services) {
  // Supported services come from the second list alone and all other selectors from the first, so
  // a caller may pass an empty list for the one its selector does not use.
  if (selector == 'E') {
    vorn_u32 mask;
    // The mask has no value until the search succeeds, so it is read in the success branch alone.
    // A missing indication gives no value, which differs from a mask of 0.
    return vorn_kova_find_supp_services(services, &mask) ? kova_man_number(user, mask) : nullptr;
  }
  if (selector == 'A') {
    // The law is three-way: negative means that the indication holds none, 0 is A-Law and anything
    // above is u-Law.
    int law = vorn_kova_find_law(law_ind);
    return law < 0 ? nullptr : (void*)(law ? "u-Law" : "A-Law");
  }
  const vorn_u8* profile = vorn_kova_find_profile(law_ind);
  if (!profile)
    return nullptr;
  // Set by each known selector; an unknown one returns before the offset is used.
  int offset;
  switch (selector) {
    case 'G': offset = KOVA_PROFILE_GLOBAL; break;
    case '1': offset = KOVA_PROFILE_B1; break;
    case '2': offset = KOVA_PROFILE_B2; break;
    case '3': offset = KOVA_PROFILE_B3; break;
    case 'M': offset = KOVA_PROFILE_MANUFACTURER; break;
    case 'm': offset = KOVA_PROFILE_MANUFACTURER2; break;
    case 'R': offset = KOVA_PROFILE_RTP; break;
    case 'r': offset = KOVA_PROFILE_ADD_RTP; break;
    default: return nullptr;
  }
  const vorn_u8* word = profile + offset;
  // Puts the word together from single bytes, lowest first, so neither the alignment of the
  // profile nor the byte order of the host matters. Bytes 01 02 00 80 give 0x80000201. The cast on
  // the last byte is needed because a byte promotes to int, where shifting 0x80 by 24 would reach
  // the sign bit.
  return kova_man_number(user, word[0] | word[1] << 8 | word[2] << 16 | (vorn_u32)word[3] << 24);
}

// Passed to capability in place of the list that the selector at hand does not read.
static const vorn_kova_ie_list no_indication = {0, {0}};

// The cast from a queue link to a member holds as long as the link is at the very start of
// vorn_kova_xdi_adapter. The next link is read from the member after the body has run, so the body
// must not unlink or free it.
#define FOR_EACH_MEMBER(adapter, member)                                                            \
  for (vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)vorn_q_get_head(&(adapter)->xdi_adapters); \
       member; member = (vorn_kova_xdi_adapter*)vorn_q_get_next(&member->link))

// One member with a non-empty law indication is enough. kova_info asks this before it builds the
// combined law and profile.
static int any_member_law(vorn_kova_adapter* adapter) {
  FOR_EACH_MEMBER(adapter, member)
  if (member->law_ind.length)
    return 1;
  return 0;
}

/* The feature bit Info never shows. */
#define KOVA_INFO_FEATURES_HIDDEN 0x0080u

/* The members' descriptor features, combined as their capabilities are. */
static vorn_u32 combined_features(vorn_kova_adapter* adapter) {
  // The first member seeds the result, because an AND that started from 0 would stay 0. With
  // members 0x0181 and 0x0103, ORFeatures set gives 0x0183 and clear gives 0x0101; after the
  // hidden bit is taken out these are 0x0103 and 0x0101. Without members the result is 0.
  vorn_u32 features = 0;
  int first = 1;
  FOR_EACH_MEMBER(adapter, member) {
    if (first)
      features = member->features;
    else if (adapter->ORFeatures)
      features |= member->features;
    else
      features &= member->features;
    first = 0;
  }
  return features & ~KOVA_INFO_FEATURES_HIDDEN;
}

static void* kova_info(void*, man_ctxt* context, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  vorn_kova_adapter* adapter = kova_man_adapter(user);
  // The combined indications are built in the asking entity's own management buffer, so a read
  // overwrites what that buffer held before. The asker must therefore have its management part.
  vorn_kova_ie_list* list = &kova_man_asker(user)->man->ie;
  char selector = kova_man_selector(context);
  switch (selector) {
    case 'E':
      // Empties the list first, so that what an earlier read left in it is not taken for this
      // answer.
      list->length = 0;
      create_get_supp_services_ind(adapter, list);
      DBG_BLK((list->data, list->length));
      return capability(user, selector, &no_indication, list);
    case 'C': {
      // The sum can pass one byte: ten members with 30 channels make 300. Info's "Channels" record
      // is therefore 2 long, while the member's own is 1.
      vorn_u32 channels = 0;
      FOR_EACH_MEMBER(adapter, member)
      channels += member->channels;
      return kova_man_number(user, channels);
    }
    case 'F':
      return kova_man_number(user, combined_features(adapter));
    case 'N': {
      // Starts as true only if there is a member, since an AND over an empty list would otherwise
      // claim support. The && also reduces the members' flags to 0 or 1, which fits the record's
      // length of 1.
      vorn_u32 all = vorn_q_get_head(&adapter->xdi_adapters) != nullptr;
      FOR_EACH_MEMBER(adapter, member)
      all = all && member->cross_board_support;
      return kova_man_number(user, all);
    }
    case 'n': {
      // All bits set is the neutral start for the AND, so members with 0x0F and 0x05 give 0x05.
      // Without members the start is 0, or every feature would be shown as supported.
      vorn_u32 features = vorn_q_get_head(&adapter->xdi_adapters) ? 0xFFFFFFFFu : 0;
      FOR_EACH_MEMBER(adapter, member)
      features &= member->cross_board_features;
      return kova_man_number(user, features);
    }
    default:
      // Takes the law and all profile words. While no member has a law indication there is nothing
      // to combine, so the values are absent.
      if (!any_member_law(adapter))
        return nullptr;
      create_law_and_profile_ind(adapter, list);
      return capability(user, selector, list, &no_indication);
  }
}

/* The n-th member in member-list order. */
static vorn_kova_xdi_adapter* find_xdi_adapter_by_offset(vorn_kova_adapter* adapter, long n) {
  // Counts down from n: for n = 2 the test sees 2, 1 and 0 and stops at the third member. A number
  // at or beyond the member count runs off the list and gives nullptr.
  FOR_EACH_MEMBER(adapter, member)
  if (n-- == 0)
    return member;
  return nullptr;
}

// A fixed level of 1 is enough, because the values of a member lie directly in its "A"n directory.
static vorn_kova_xdi_adapter* enclosing_member(const man_ctxt* context, void* user) {
  return find_xdi_adapter_by_offset(kova_man_adapter(user), kova_man_enclosing(context, 1));
}

static void* xdi_info(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_xdi_adapter* member = enclosing_member(context, user);
  if (op != MAN_OP_READ || !member)
    return nullptr;
  // Reads the indications stored with this one member, where kova_info reads lists combined over
  // all of them.
  return capability(user, kova_man_selector(context), &member->law_ind, &member->supp_srv_ind);
}

static void* xdi_adapter_rw(void*, man_ctxt* context, int op, void* user) {
  vorn_kova_xdi_adapter* member = enclosing_member(context, user);
  if (op != MAN_OP_READ || !member)
    return nullptr;
  // The record's argument says where in the member the field lies, and its type and length say how
  // to read it. Both must match the field, and the argument must have been made for
  // vorn_kova_xdi_adapter.
  return vorn_man_read_value_by_offset_raw(kova_man_asker(user), member, context->index, context->record);
}

// Ten records that Info and the member directories share, so both show the same names and
// selectors. The function passed in must end in capability, which knows these letters. Both tables
// pass 0 for the last flag because more records follow.
#define CAPABILITIES(fn, last)                                                                    \
  {"Law", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = fn}, KOVA_SELECT("A"), 0, 0},                          \
  {"Global", MIF_BITFLD, 0, KOVA_HANDLER, 4, {.handler = fn}, KOVA_SELECT("G"), 0, 0},                       \
  {"B1", MIF_BITFLD, 0, KOVA_HANDLER, 4, {.handler = fn}, KOVA_SELECT("1"), 0, 0},                           \
  {"B2", MIF_BITFLD, 0, KOVA_HANDLER, 4, {.handler = fn}, KOVA_SELECT("2"), 0, 0},                           \
  {"B3", MIF_BITFLD, 0, KOVA_HANDLER, 4, {.handler = fn}, KOVA_SELECT("3"), 0, 0},                           \
  {"Manufacturer", MIF_BITFLD, 0, KOVA_HANDLER, 4, {.handler = fn}, KOVA_SELECT("M"), 0, 0},                 \
  {"Manufacturer2", MIF_BITFLD, 0, KOVA_HANDLER, 4, {.handler = fn}, KOVA_SELECT("m"), 0, 0},                \
  {"RTP Payloads", MIF_BITFLD, 0, KOVA_HANDLER, 4, {.handler = fn}, KOVA_SELECT("R"), 0, 0},                 \
  {"Add. RTP Payloads", MIF_BITFLD, 0, KOVA_HANDLER, 4, {.handler = fn}, KOVA_SELECT("r"), 0, 0},            \
  {"Supported Services", MIF_BITFLD, 0, KOVA_HANDLER | (last), 4, {.handler = fn}, KOVA_SELECT("E"), 0, 0}

// Places counted from the start of vorn_kova_adapter, to be used with kova_adapter_rw alone;
// MEMBER_FIELD below is the counterpart for a member and xdi_adapter_rw.
#define ADAPTER_FIELD(name) KOVA_AT(vorn_kova_adapter, name)

// Values that must be combined over the members go through kova_info and a selector letter; the
// last three are plain fields of the virtual adapter and go through their place in it.
extern const man_var kova_man_info[] = {
    CAPABILITIES(kova_info, 0),
    {"Channels", MIF_UINT, 0, KOVA_HANDLER, 2, {.handler = kova_info}, KOVA_SELECT("C"), 0, 0},
    {"Features", MIF_BITFLD, 0, KOVA_HANDLER, 2, {.handler = kova_info}, KOVA_SELECT("F"), 0, 0},
    {"CrossBoardSuppSvc", MIF_BOOLEAN, 0, KOVA_HANDLER, 1, {.handler = kova_info}, KOVA_SELECT("N"), 0, 0},
    {"CrossBoardSuppFeat", MIF_HINT, 0, KOVA_HANDLER, 4, {.handler = kova_info}, KOVA_SELECT("n"), 0, 0},
    {"Logical", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, ADAPTER_FIELD(logical_number), 0, 0},
    {"Serial", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = kova_adapter_rw}, ADAPTER_FIELD(serial), 0, 0},
    {"Name", MIF_ASCIIZ, 0, KOVA_HANDLER | KOVA_LAST, 9, {.handler = kova_adapter_rw}, ADAPTER_FIELD(name), 0, 0},
};

#define MEMBER_FIELD(name) KOVA_AT(vorn_kova_xdi_adapter, name)

// CrossBoardSuppSvc is read here straight from the member's field with length 4, whereas Info
// computes a 0 or 1 of length 1 under the same name.
static const man_var xdi_adapter[] = {
    CAPABILITIES(xdi_info, 0),
    {"IDI Descr. Type", MIF_UINT, 0, KOVA_HANDLER, 1, {.handler = xdi_adapter_rw}, MEMBER_FIELD(type), 0, 0},
    {"Channels", MIF_UINT, 0, KOVA_HANDLER, 1, {.handler = xdi_adapter_rw}, MEMBER_FIELD(channels), 0, 0},
    {"Layer1", MIF_UINT, 0, KOVA_HANDLER, 1, {.handler = xdi_adapter_rw}, MEMBER_FIELD(layer1_status), 0, 0},
    {"Layer2", MIF_UINT, 0, KOVA_HANDLER, 1, {.handler = xdi_adapter_rw}, MEMBER_FIELD(layer2_status), 0, 0},
    {"Features", MIF_BITFLD, 0, KOVA_HANDLER, 2, {.handler = xdi_adapter_rw}, MEMBER_FIELD(features), 0, 0},
    {"CrossBoardSuppSvc", MIF_BOOLEAN, 0, KOVA_HANDLER, 4, {.handler = xdi_adapter_rw}, MEMBER_FIELD(cross_board_support), 0, 0},
    {"CrossBoardSuppFeat", MIF_HINT, 0, KOVA_HANDLER, 4, {.handler = xdi_adapter_rw}, MEMBER_FIELD(cross_board_features), 0, 0},
    {"Logical", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = xdi_adapter_rw}, MEMBER_FIELD(logical_number), 0, 0},
    {"Controller", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = xdi_adapter_rw}, MEMBER_FIELD(controller), 0, 0},
    {"Controllers", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = xdi_adapter_rw}, MEMBER_FIELD(controllers), 0, 0},
    {"Card Type", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = xdi_adapter_rw}, MEMBER_FIELD(card_type), 0, 0},
    {"Name", MIF_ASCIIZ, 0, KOVA_HANDLER, 0, {.handler = xdi_adapter_rw}, MEMBER_FIELD(name), 0, 0},
    {"Serial", MIF_UINT, 0, KOVA_HANDLER | KOVA_LAST, 4, {.handler = xdi_adapter_rw}, MEMBER_FIELD(serial), 0, 0},
};

static void* adapter_count(void*, man_ctxt*, int op, void* user) {
  if (op != MAN_OP_READ)
    return nullptr;
  return kova_man_number(user, vorn_q_get_nr_of_entries(&kova_man_adapter(user)->xdi_adapters));
}

/* "A"n exists while the n-th member does. */
static void* xdi_dir(void*, man_ctxt* context, int op, void* user) {
  // Tested before the operation, so a number without a member gets nothing whatever is asked. The
  // table is the same for all members; the values find theirs through enclosing_member.
  if (!find_xdi_adapter_by_offset(kova_man_adapter(user), context->index))
    return nullptr;
  if (op == MAN_OP_OPEN_DIR)
    return (void*)xdi_adapter;
  return op == MAN_OP_READ ? (void*)xdi_adapter : nullptr;
}

extern const man_var kova_man_xdi[] = {
    {"Count", MIF_UINT, 0, KOVA_HANDLER, 4, {.handler = adapter_count}, {0}, 0, 0},
    {"A", MIF_DIR, 0, KOVA_HANDLER | KOVA_ENUM | KOVA_LAST, 0, {.handler = xdi_dir}, KOVA_ENUMS, 0, 0},
};
