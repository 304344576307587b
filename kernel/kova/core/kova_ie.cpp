#include "kova_ie.h"

#include <string.h>

int vorn_parse_key_callback(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single) {
  vorn_kova_key* key = (vorn_kova_key*)context;
  if (single || code != KEY || total_length < 3 || total_length > 6)
    return 0;
  key->length = (vorn_u8)(total_length - 2);
  memcpy(key->text, element + 2, key->length);
  return 0;
}

int vorn_parse_uid_callback(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single) {
  if (single || code != UID || total_length != 8)
    return 0;
  memcpy(context, element + 2, 6);
  return 0;
}

struct fix_up_ctxt {
  vorn_u8* out;
  int size;
  int length;
};

static void append(fix_up_ctxt* c, const vorn_u8* bytes, int n) {
  if (c->length + n > c->size)
    return;
  memcpy(c->out + c->length, bytes, n);
  c->length += n;
}

static int fix_up_element(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single) {
  fix_up_ctxt* c = (fix_up_ctxt*)context;
  static const vorn_u8 narrow_cai[3] = {CAI, 0x01, 0xFF};
  if (!single && code == CAI)
    append(c, narrow_cai, sizeof(narrow_cai));
  else
    append(c, element, total_length);
  return 0;
}

int vorn_fix_up_net_assign(vorn_u8* out, int out_size, const vorn_u8* in, int in_length) {
  fix_up_ctxt c = {out, out_size, 0};
  ParseInfoElement(in, in_length, fix_up_element, &c);
  return c.length;
}

/* Room the card's ASSIGN keeps beyond the elements taken. */
#define KOVA_NET_ASSIGN_RESERVE 8

static void put(vorn_kova_ie_list* out, const vorn_u8* bytes, int n) {
  memcpy(out->data + out->length, bytes, n);
  out->length = (vorn_u16)(out->length + n);
}

static int rewrite_element(void* context, vorn_u8 code, const vorn_u8* element, int total_length, int single) {
  vorn_kova_net_assign_rewrite* r = (vorn_kova_net_assign_rewrite*)context;
  int content = single ? 0 : total_length - 2;
  int lli = !single && code == LLI && content >= 1;
  int size = lli ? r->lli_length : !single && code == CAI && content >= 1 ? 3 : total_length;
  if (r->out->length + total_length + KOVA_NET_ASSIGN_RESERVE > KOVA_IE_LIST_SIZE ||
      r->out->length + size > KOVA_IE_LIST_SIZE) {
    r->dropped++;
    return 0;
  }
  if (!single && code == CAI && content >= 1) {
    const vorn_u8 cai[3] = {CAI, 1, r->sig_id};
    put(r->out, cai, sizeof(cai));
    r->cai_replaced++;
  } else if (lli) {
    put(r->out, r->lli, r->lli_length);
    r->lli_replaced++;
  } else {
    if (!single && code == LLC && content >= 2) {
      r->l2 = element[2];
      r->l3 = element[3];
      r->llc_found = 1;
    }
    put(r->out, element, total_length);
  }
  return 0;
}

void vorn_kova_rewrite_net_assign(vorn_kova_net_assign_rewrite* rewrite, const vorn_u8* in, int length) {
  rewrite->out->length = 0;
  rewrite->l2 = rewrite->l3 = 0;
  rewrite->cai_replaced = rewrite->lli_replaced = rewrite->llc_found = rewrite->dropped = 0;
  ParseInfoElement(in, length, rewrite_element, rewrite);
}

int add_ie(vorn_kova_ie_list* list, vorn_u8 code, const vorn_u8* content, int content_length) {
  if (!(code & 0x80) && content_length == 0)
    return 0;
  int body = list->length ? list->length - 1 : 0; /* the old end byte goes */
  int added = 1 + (content ? 1 + content_length : 0);
  if (body + added + 1 > KOVA_IE_LIST_SIZE || content_length > 0xFF)
    return 0;
  vorn_u8* at = list->data + body;
  *at++ = code;
  if (content) {
    *at++ = (vorn_u8)content_length;
    memcpy(at, content, content_length);
    at += content_length;
  }
  *at = 0;
  list->length = (vorn_u16)(at - list->data + 1);
  return (int)(at - list->data);
}

int add_p(vorn_kova_ie_list* list, vorn_u8 code, const vorn_u8* content) {
  return add_ie(list, code, content ? content + 1 : nullptr, content ? content[0] : 0);
}

int vorn_mem_cmp(const void* a, int length_a, const void* b, int length_b) {
  if (!a || !b || length_a != length_b)
    return -1;
  return memcmp(a, b, length_a) == 0 ? 0 : -1;
}

int vorn_strncmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++) {
    if (a[i] != b[i])
      return (unsigned char)a[i] - (unsigned char)b[i];
    if (!a[i])
      return 0;
  }
  return 0;
}
