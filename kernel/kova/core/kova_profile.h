/* The capabilities a virtual adapter announces, merged from what its members told their
 * watchdogs: the LAW/profile indication and the supported-services element. */
#pragma once

#include "kova_adapter.h"
#include "kova_ie.h"

/* Escape sub-codes and offsets of the LAW/profile indication. */
#define KOVA_ESC_LAW 0x04
#define KOVA_ESC_RESERVED 0x7B
#define KOVA_ESC_PROFILE 0xEF
#define KOVA_PROFILE_SIZE 64
#define KOVA_PROFILE_CHANNELS 2
#define KOVA_PROFILE_GLOBAL 4
#define KOVA_PROFILE_B1 8
#define KOVA_PROFILE_B2 12
#define KOVA_PROFILE_B3 16
#define KOVA_PROFILE_MANUFACTURER 44
#define KOVA_PROFILE_RTP 48
#define KOVA_PROFILE_ADD_RTP 52
#define KOVA_PROFILE_MANUFACTURER2 56
/* Bits every virtual adapter announces in its manufacturer word. */
#define KOVA_MANUFACTURER_ALWAYS 0x40830000u
#define KOVA_SUPP_SERVICES_SIZE 4

/* Builds the LAW/profile indication over all members into `list` (emptied first). */
void create_law_and_profile_ind(vorn_kova_adapter* adapter, vorn_kova_ie_list* list);
/* Appends the members' combined supported-services element to `list`. */
void create_get_supp_services_ind(vorn_kova_adapter* adapter, vorn_kova_ie_list* list);

/* The profile (ESC 0xEF of at least 64 bytes) in a LAW indication, or NULL. */
const vorn_u8* vorn_kova_find_profile(const vorn_kova_ie_list* law_ind);
/* The law byte (ESC 0x04 of one byte) in a LAW indication, or -1. */
int vorn_kova_find_law(const vorn_kova_ie_list* law_ind);
/* The services mask (element 0x10 of at least 4 bytes) in a supported-services indication;
 * 0 when it has none. */
int vorn_kova_find_supp_services(const vorn_kova_ie_list* services, vorn_u32* mask);

/* The feature word a member's LAW indication gives, with its B-channel count and cross-board
 * flags; 0 (and the counts 0) without a profile of 64 bytes. */
vorn_u32 profile2features(const vorn_u8* law_ind, int length, vorn_u32* channels, vorn_u32* cross_board_support,
                          vorn_u32* cross_board_features);
/* The adapter's features, merged anew from every member that delivered its profile (AND, or OR
 * with ORFeatures): a member that comes back brings its bits back, and the word holds still
 * while the members' profiles do. */
void vorn_kova_merge_profile_features(vorn_kova_adapter* adapter);
