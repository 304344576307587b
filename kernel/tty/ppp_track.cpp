/* Tracking of the PPP negotiation between the host (octet framing) and the network (synchronous
 * frames). The ACCM option means nothing on a synchronous link, so the host's requests reach the
 * network without it and the network's requests reach the host with one added; each side then
 * sees the acknowledgement of exactly what it asked. IPCP requests of the host may go out without
 * options (address substitution) and are acknowledged to the host as they were sent. */
#include <string.h>

#include "ppp.h"

#define ACCM_OPTION 2
#define ACCM_OPTION_LENGTH 6
#define LCP_MAX_REWRITE 96
#define LCP_MAX_ADD 90

void pppInit(ppp_tracking* t, vorn_u8 options) {
  memset(t, 0, sizeof(*t));
  t->host.flags = options & RNA_KEEP_ACCM ? 0 : PPP_REMOVE_ACCM;
  if (options & RNA_IPCP_SUBST)
    t->host.flags |= PPP_IPCP_SUBST;
  t->network.flags = options & RNA_NO_ADD_ACCM ? 0 : PPP_ADD_ACCM;
  t->network.agreed = t->network.default_accm = 0xFFFFFFFF;
}

static vorn_u32 be32(const vorn_u8* p) {
  return ((vorn_u32)p[0] << 24) | ((vorn_u32)p[1] << 16) | ((vorn_u32)p[2] << 8) | p[3];
}

static int be16(const vorn_u8* p) { return (p[0] << 8) | p[1]; }

static void put_be16(vorn_u8* p, int v) {
  p[0] = (vorn_u8)(v >> 8);
  p[1] = (vorn_u8)v;
}

/* A control-protocol packet inside a frame: code, its length, and its options. */
struct cp_view {
  int header; /* offset of the code */
  int code;
  int length;
  const vorn_u8* options;
  const vorn_u8* end;
};

static int cp_parse(const vorn_u8* f, int length, int header, cp_view* v) {
  if (length < header + 4)
    return 0;
  v->header = header;
  v->code = f[header];
  v->length = be16(f + header + 2);
  if (v->code < 1 || v->code > 4 || v->length < 4 || header + v->length > length)
    return 0;
  v->options = f + header + 4;
  v->end = f + header + v->length;
  return 1;
}

static void save(ppp_side* s, const vorn_u8* f, int length) {
  memcpy(s->saved, f, length);
  s->saved_length = (vorn_u8)length;
}

/* The saved request, as it was received, as an acknowledgement. */
static int saved_as_ack(ppp_tracking* t, const ppp_side* s, int header, const vorn_u8** frame) {
  memcpy(t->rewritten, s->saved, s->saved_length);
  t->rewritten[header] = 2;
  *frame = t->rewritten;
  return s->saved_length;
}

/* The frame without one option; the packet's length follows. */
static int without_option(ppp_tracking* t, const vorn_u8* f, int length, const cp_view* v, const vorn_u8* option,
                          const vorn_u8** frame) {
  int at = (int)(option - f), n = option[1];
  memcpy(t->rewritten, f, at);
  memcpy(t->rewritten + at, option + n, length - at - n);
  put_be16(t->rewritten + v->header + 2, v->length - n);
  *frame = t->rewritten;
  return length - n;
}

int pppTrackLcp(ppp_tracking* t, const vorn_u8** frame, int length, int from_network) {
  const vorn_u8* f = *frame;
  cp_view v;
  if (length < 8 || f[0] != 0xFF || f[1] != 0x03 || f[2] != 0xC0 || f[3] != 0x21 || !cp_parse(f, length, 4, &v))
    return length;
  const vorn_u8* accm = pppFindOpt(v.options, v.end, ACCM_OPTION);
  if (accm && accm[1] != ACCM_OPTION_LENGTH)
    return length;
  vorn_u32 value = accm ? be32(accm + 2) : 0;
  ppp_side* sender = from_network ? &t->network : &t->host;
  ppp_side* asked = from_network ? &t->host : &t->network; /* whose request this frame answers */
  switch (v.code) {
    case 1:
      sender->pending = 0;
      if (accm && (sender->flags & PPP_REMOVE_ACCM) && length <= LCP_MAX_REWRITE) {
        save(sender, f, length);
        sender->pending = 2;
        sender->accm = value;
        return without_option(t, f, length, &v, accm, frame);
      }
      if (!accm && (sender->flags & PPP_ADD_ACCM) && length <= LCP_MAX_ADD) {
        save(sender, f, length);
        sender->accm = sender->nak_seen ? sender->accm : 0;
        int n = 4 + v.length;
        memcpy(t->rewritten, f, n);
        const vorn_u8 option[ACCM_OPTION_LENGTH] = {ACCM_OPTION, ACCM_OPTION_LENGTH, (vorn_u8)(sender->accm >> 24),
                                                    (vorn_u8)(sender->accm >> 16), (vorn_u8)(sender->accm >> 8),
                                                    (vorn_u8)sender->accm};
        memcpy(t->rewritten + n, option, sizeof(option));
        put_be16(t->rewritten + 6, v.length + ACCM_OPTION_LENGTH);
        sender->pending = 1;
        *frame = t->rewritten;
        return n + ACCM_OPTION_LENGTH;
      }
      return length;
    case 2:
      asked->nak_seen = 0;
      if (!asked->pending) {
        asked->agreed = accm ? value : asked->default_accm;
        return length;
      }
      asked->agreed = accm ? value : asked->pending == 2 ? asked->accm : asked->default_accm;
      asked->pending = 0;
      return saved_as_ack(t, asked, 4, frame);
    case 3:
      if (!accm || asked->pending != 1 || length > LCP_MAX_REWRITE)
        return length; /* only what the rewrite buffer holds is rewritten */
      asked->pending = 0;
      if (length == 8 + ACCM_OPTION_LENGTH) { /* the added ACCM was all it had to say */
        asked->flags = PPP_REMOVE_ACCM;
        return 0;
      }
      asked->accm = value;
      asked->nak_seen = 1;
      return without_option(t, f, length, &v, accm, frame);
    default:
      if (accm) {
        asked->flags = PPP_REMOVE_ACCM;
        asked->pending = 0;
      }
      return length;
  }
}

/* Where the code of the saved IPCP request is: after FF 03 when it had them, and 80 21. */
static int saved_code_offset(const ppp_side* s) {
  return s->saved_length >= 2 && s->saved[0] == 0xFF && s->saved[1] == 0x03 ? 4 : 2;
}

int pppTrackIpcp(ppp_tracking* t, const vorn_u8** frame, int length, int from_network) {
  const vorn_u8* f = *frame;
  int header = length >= 2 && f[0] == 0xFF && f[1] == 0x03 ? 2 : 0;
  cp_view v;
  if (length < header + 2 || f[header] != 0x80 || f[header + 1] != 0x21 || !cp_parse(f, length, header + 2, &v))
    return length;
  if ((v.code == 1) == (from_network != 0))
    return length; /* only the host's requests and the network's answers */
  const vorn_u8* address = pppFindOpt(v.options, v.end, 3);
  if (!address)
    address = pppFindOpt(v.options, v.end, 1);
  int has_address = address && address[1] >= 6;
  ppp_side* s = &t->host;
  if ((v.code == 1 && (!has_address || length > LCP_MAX_REWRITE)) || (v.code == 4 && !has_address))
    return length;
  int pending = s->pending, rejected = s->nak_seen;
  s->pending = 0;
  s->nak_seen = 0;
  switch (v.code) {
    case 1:
      save(s, f, length);
      if (!(s->flags & PPP_IPCP_SUBST) && !rejected) {
        s->pending = 1;
        return length;
      }
      memcpy(t->rewritten, f, v.header + 4);
      put_be16(t->rewritten + v.header + 2, 4);
      s->pending = 2;
      *frame = t->rewritten;
      return v.header + 4;
    case 2:
      return pending == 2 ? saved_as_ack(t, s, saved_code_offset(s), frame) : length;
    case 3:
      s->flags &= (vorn_u8)~PPP_IPCP_SUBST;
      return length;
    default:
      if (pending == 1 && v.length == be16(s->saved + saved_code_offset(s) + 2))
        s->nak_seen = 1;
      s->flags &= (vorn_u8)~PPP_IPCP_SUBST;
      return length;
  }
}
