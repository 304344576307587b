/* Finding elements in the element lists of client requests. */
#pragma once

#include "vorn_ie.h"
#include "vorn_xdi.h"

/* The client's KEY (1 to 4 characters, the last one given) and UID (six characters, the last). */
struct vorn_kova_key {
  vorn_u8 length;
  char text[4];
};
int vorn_parse_key_callback(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single);
int vorn_parse_uid_callback(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single);

/* Rewrites a network ASSIGN list: a CAI becomes {0x10, 0x01, 0xFF}. Elements that would not fit
 * into `out_size` bytes are left out; returns the length written. */
int vorn_fix_up_net_assign(vorn_u8* out, int out_size, const vorn_u8* in, int in_length);

/* An element list the module builds or keeps: u16 length, then the elements and one 0 byte. */
#define KOVA_IE_LIST_SIZE 270
struct vorn_kova_ie_list {
  vorn_u16 length;
  vorn_u8 data[KOVA_IE_LIST_SIZE];
};

/* Appends one element and keeps the list ended by one 0 byte; content NULL with a code that has
 * bit 7 set appends a single octet. Returns the index of the new end byte, or 0 when nothing was
 * appended (a code without bit 7 and without content, or no room left). */
/* A client's network ASSIGN as a member adapter gets it: every CAI with content names `sig_id`,
 * every LLI with content becomes `lli` (a whole element), the layer bytes come from the LLC's
 * first two content bytes; an element that would leave fewer than 8 bytes of the list's room is
 * left out (and counted), later ones are still tried. */
struct vorn_kova_net_assign_rewrite {
  vorn_u8 sig_id;
  const vorn_u8* lli;
  int lli_length;
  vorn_kova_ie_list* out;
  vorn_u8 l2, l3;
  int cai_replaced, lli_replaced, llc_found, dropped;
};
void vorn_kova_rewrite_net_assign(vorn_kova_net_assign_rewrite* rewrite, const vorn_u8* in, int length);

int add_ie(vorn_kova_ie_list* list, vorn_u8 code, const vorn_u8* content, int content_length);
/* add_ie with a length-prefixed content (first byte the length), or NULL for none. */
int add_p(vorn_kova_ie_list* list, vorn_u8 code, const vorn_u8* content);

int vorn_mem_cmp(const void* a, int length_a, const void* b, int length_b);
int vorn_strncmp(const char* a, const char* b, int n);
