/*
 * Reads the capability elements that members delivered and combines them into what the virtual
 * adapter announces and into its feature word. The find functions locate an element and reject a
 * short one; the two create functions walk the member list and append merged elements.
 * profile2features reduces one profile to feature bits, and vorn_kova_merge_profile_features folds
 * the members' learned_features together. Each merge starts from the first member with data, then
 * ANDs the rest, or ORs them when ORFeatures is set. The walks take no lock themselves, so the
 * member list must hold still meanwhile.
 */
#include "kova_profile.h"

#include <string.h>

#include "kova_member.h"
#include "vorn_dbg.h"

// The lowest byte comes first: 00 20 00 00 reads as 0x2000. The cast keeps a top byte of 0x80 or
// more from being shifted into the sign bit of an int.
static vorn_u32 get32(const vorn_u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (vorn_u32)p[3] << 24; }

static void put32(vorn_u8* p, vorn_u32 v) {
  for (int i = 0; i < 4; i++)
    p[i] = (vorn_u8)(v >> (8 * i));
}

// A profile under 64 bytes counts as missing, so callers may read every profile offset without a
// further check; the last merged word ends at byte 59.
const vorn_u8* vorn_kova_find_profile(const vorn_kova_ie_list* law_ind) {
  vorn_kova_parse_ie_ctxt found;
  if (!vorn_find_ie(law_ind->data, law_ind->length, KOVA_ESC_PROFILE, ESC, 0, &found) ||
      found.content_length < KOVA_PROFILE_SIZE)
    return nullptr;
  return found.content;
}

// Law 0 is a valid answer, so callers must test for a result of at least 0 rather than for
// non-zero.
int vorn_kova_find_law(const vorn_kova_ie_list* law_ind) {
  vorn_kova_parse_ie_ctxt found;
  if (!vorn_find_ie(law_ind->data, law_ind->length, KOVA_ESC_LAW, ESC, 4, &found))
    return -1;
  return found.content[0];
}

// The mask is written only on success; callers must check the result before they use it.
int vorn_kova_find_supp_services(const vorn_kova_ie_list* services, vorn_u32* mask) {
  vorn_kova_parse_ie_ctxt found;
  if (!vorn_find_ie(services->data, services->length, CAI, 0, 0, &found) ||
      found.content_length < KOVA_SUPP_SERVICES_SIZE)
    return 0;
  *mask = get32(found.content);
  return 1;
}

static const char* law_name(int law) { return law ? "ulaw" : "alaw"; }

/* The profile words the virtual adapter merges, at their profile offsets. */
static const int merged_words[] = {KOVA_PROFILE_GLOBAL,       KOVA_PROFILE_B1,  KOVA_PROFILE_B2,
                                   KOVA_PROFILE_B3,           KOVA_PROFILE_MANUFACTURER,
                                   KOVA_PROFILE_RTP,          KOVA_PROFILE_ADD_RTP,
                                   KOVA_PROFILE_MANUFACTURER2};
#define KOVA_MERGED_WORDS (int)(sizeof(merged_words) / sizeof(merged_words[0]))
// This is the position of KOVA_PROFILE_MANUFACTURER in merged_words and must follow any change to
// that table's order, as must the log line that prints the words by index.
#define KOVA_MANUFACTURER_WORD 4

void create_law_and_profile_ind(vorn_kova_adapter* adapter, vorn_kova_ie_list* list) {
  int number = (int)adapter->logical_number;
  int law = -1;
  int profile_taken = 0;
  vorn_u32 words[KOVA_MERGED_WORDS] = {0};
  vorn_u16 channels = 0;
  for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link)) {
    vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
    // Channels add up over all members, even those without an indication yet: members with 30 and
    // 2 channels announce 32.
    channels = (vorn_u16)(channels + member->channels);
    if (!member->law_ind.length)
      continue;
    int member_law = vorn_kova_find_law(&member->law_ind);
    // The first law found wins, and a later member with a different one is only logged.
    if (member_law >= 0 && law < 0)
      law = member_law;
    else if (member_law >= 0 && member_law != law)
      DBG_ERR(("KOVA(%d) ignore law change from %s to %s for XDI(%d)", number, law_name(law), law_name(member_law),
               (int)member->logical_number));
    const vorn_u8* profile = vorn_kova_find_profile(&member->law_ind);
    if (!profile)
      continue;
    for (int i = 0; i < KOVA_MERGED_WORDS; i++) {
      vorn_u32 value = get32(profile + merged_words[i]);
      // The first profile is copied because ANDing into the initial zeros would always leave 0.
      // After that, 0x6 and 0x3 give 0x2 with AND and 0x7 with OR.
      if (!profile_taken)
        words[i] = value;
      else if (adapter->ORFeatures)
        words[i] |= value;
      else
        words[i] &= value;
    }
    profile_taken = 1;
  }
  // Set after the merge, so that an AND cannot take these bits away; they are present even when no
  // member has a profile.
  words[KOVA_MANUFACTURER_WORD] |= KOVA_MANUFACTURER_ALWAYS;
  DBG_LOG(("KOVA(%d) LAW_IND '%s' global[%08x] B[%08x:%08x:%08x] manufact[%08x] rtp[%08x:%08x] manufact2[%08x]",
           number, law < 0 ? "?" : law_name(law), words[0], words[1], words[2], words[3], words[4], words[5],
           words[6], words[7]));

  list->length = 0;
  // An unknown law of -1 is sent as 0x00, the same byte as alaw, although the log shows it as "?".
  const vorn_u8 law_element[] = {KOVA_ESC_LAW, (vorn_u8)(law > 0 ? 0x01 : 0x00)};
  add_ie(list, ESC, law_element, sizeof(law_element));
  const vorn_u8 reserved_element[] = {KOVA_ESC_RESERVED, 0, 0, 0, 0};
  add_ie(list, ESC, reserved_element, sizeof(reserved_element));
  vorn_u8 profile_element[1 + KOVA_PROFILE_SIZE] = {KOVA_ESC_PROFILE};
  // Profile offsets count from behind the sub-code byte. Bytes that are neither channel count nor
  // merged word stay 0 from the initializer.
  vorn_u8* profile = profile_element + 1;
  profile[KOVA_PROFILE_CHANNELS] = (vorn_u8)channels;
  profile[KOVA_PROFILE_CHANNELS + 1] = (vorn_u8)(channels >> 8);
  for (int i = 0; i < KOVA_MERGED_WORDS; i++)
    put32(profile + merged_words[i], words[i]);
  add_ie(list, ESC, profile_element, sizeof(profile_element));
}

// If no member has a services mask, the element is still appended, with mask 0.
void create_get_supp_services_ind(vorn_kova_adapter* adapter, vorn_kova_ie_list* list) {
  int number = (int)adapter->logical_number;
  vorn_u32 mask = 0;
  int first = 1;
  for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link)) {
    vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
    vorn_u32 value;
    if (!member->supp_srv_ind.length || !vorn_kova_find_supp_services(&member->supp_srv_ind, &value))
      continue;
    if (first) {
      mask = value;
      first = 0;
      continue;
    }
    // Only the AND merge can lose bits, so a difference is logged only in that mode.
    if (value != mask && !adapter->ORFeatures)
      DBG_ERR(("KOVA(%d) discard diff. S_SUPPORTED for XDI(%d) %08x != %08x", number, (int)member->logical_number,
               mask, value));
    mask = adapter->ORFeatures ? mask | value : mask & value;
  }
  DBG_LOG(("KOVA(%d) S_SUPPORTED [%08x]", number, mask));
  vorn_u8 content[KOVA_SUPP_SERVICES_SIZE];
  put32(content, mask);
  add_ie(list, CAI, content, sizeof(content));
}

#define KOVA_PROFILE_MANUFACTURER_RTP 0x2000u
#define KOVA_PROFILE_B1_ANY_MODEM 0x180u
#define KOVA_PROFILE_B2_MODEM 0x80u
#define KOVA_PROFILE_B3_FAX 0x20u
#define KOVA_PROFILE_CROSS_BOARD 0x02u
#define KOVA_PROFILE_CROSS_BOARD_FEATURES 0x10u
/* The feature bits a profile gives. */
#define KOVA_FEATURE_RTP 0x41u
#define KOVA_FEATURE_MODEM 0x09u
#define KOVA_FEATURE_V42 0x05u
#define KOVA_FEATURE_FAX 0x11u
#define KOVA_FEATURE_ANY 0xA0u

vorn_u32 profile2features(const vorn_u8* law_ind, int length, vorn_u32* channels, vorn_u32* cross_board_support,
                          vorn_u32* cross_board_features) {
  *channels = 0;
  *cross_board_support = 0;
  *cross_board_features = 0;
  vorn_kova_parse_ie_ctxt found;
  if (!law_ind || !length || !vorn_find_ie(law_ind, length, KOVA_ESC_PROFILE, ESC, 0, &found) ||
      found.content_length < KOVA_PROFILE_SIZE)
    return 0;
  const vorn_u8* p = found.content;
  vorn_u32 second = get32(p + KOVA_PROFILE_MANUFACTURER2);
  *channels = p[KOVA_PROFILE_CHANNELS] | p[KOVA_PROFILE_CHANNELS + 1] << 8;
  *cross_board_support = (second & KOVA_PROFILE_CROSS_BOARD) != 0;
  *cross_board_features = (second & KOVA_PROFILE_CROSS_BOARD_FEATURES) != 0;
  vorn_u32 b1 = get32(p + KOVA_PROFILE_B1), b2 = get32(p + KOVA_PROFILE_B2), b3 = get32(p + KOVA_PROFILE_B3);
  vorn_u32 f = 0;
  // The manufacturer flag alone is not enough: at least one of the two RTP words must be non-zero
  // too.
  if ((get32(p + KOVA_PROFILE_MANUFACTURER) & KOVA_PROFILE_MANUFACTURER_RTP) &&
      (get32(p + KOVA_PROFILE_RTP) || get32(p + KOVA_PROFILE_ADD_RTP)))
    f = KOVA_FEATURE_RTP;
  // With B1 0x100 and B2 0x80, this step and the next give 0x09 | 0x05 = 0x0D, and the common bits
  // below raise it to 0xAD.
  if ((b1 & KOVA_PROFILE_B1_ANY_MODEM) && (b2 & KOVA_PROFILE_B2_MODEM))
    f |= KOVA_FEATURE_MODEM;
  if (b2 & KOVA_PROFILE_B2_MODEM)
    f |= KOVA_FEATURE_V42;
  if (b3 & KOVA_PROFILE_B3_FAX)
    f |= KOVA_FEATURE_FAX;
  // The common bits go only with some real feature, so a profile that matches nothing still
  // returns 0.
  if (f)
    f |= KOVA_FEATURE_ANY;
  return f;
}

void vorn_kova_merge_profile_features(vorn_kova_adapter* adapter) {
  vorn_u32 merged = 0;
  int first = 1;
  for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link)) {
    vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)link;
    // Skipping a member that has not reported keeps its empty feature word from clearing
    // everything in an AND merge. If none has reported, the adapter's features become 0.
    if (!member->law_ind.length)
      continue;
    if (first)
      merged = member->learned_features;
    else if (adapter->ORFeatures)
      merged |= member->learned_features;
    else
      merged &= member->learned_features;
    first = 0;
  }
  adapter->features = merged;
}
