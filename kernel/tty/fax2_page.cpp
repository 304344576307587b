/* Fax class 2 page data: T.4 scan lines from the application cut at their EOLs into the card's
 * structured fax file records, and the card's records back into T.4 lines for the application. */
#include <string.h>

#include "at.h"
#include "fax.h"
#include "port.h"
#include "tty_module.h"
#include "vorn_dbg.h"

#define DLE 0x10
#define ETX 0x03
#define SFF_BLOCK 256
#define EOL_ZEROS 11
#define SHORT_RECORD_MAX 216

/* Sizes of the structured fax file's headers. */
#define SFF_DOCUMENT_HEADER 20
#define SFF_PAGE_HEADER 18

/* The receive parser's states. */
enum { SFF_DOCUMENT = 1, SFF_PAGE = 2, SFF_LINES = 3 };

/* The hang-up code of page data the card delivers malformed. */
#define FHNG_IN_PAGE_DATA 90

static const vorn_u16 Cl2ToSff_WD[5] = {1728, 2048, 2432, 1216, 864};
static const vorn_u16 Cl2ToSff_WD_R16[5] = {3456, 4096, 4864, 2432, 1728};

static Fax2Context* ctx(Port* p) { return &p->at.s.fax.c2; }

int InitDocuheader(vorn_u8* h) {
  memset(h, 0, SFF_DOCUMENT_HEADER);
  memcpy(h, "Sfff", 4);
  h[4] = 1;
  h[10] = SFF_DOCUMENT_HEADER;
  return SFF_DOCUMENT_HEADER;
}

int InitPageheader(Port* p, const vorn_u8* params, vorn_u8* h) {
  memset(h, 0, SFF_PAGE_HEADER);
  h[0] = 254;
  h[1] = 16;
  int hires = (global_options & VORN_FAX_ALLOW_HIRES) != 0;
  int vr = params[FX_VR];
  h[2] = (vorn_u8)(hires && vr > 1 ? 0x86 : vr);
  h[3] = hires && (vr & 0x04) ? 134 : 0;
  int wd = params[FX_WD] < 5 ? params[FX_WD] : 0;
  vorn_u16 width = hires && (vr & 0x04) ? Cl2ToSff_WD_R16[wd] : Cl2ToSff_WD[wd];
  h[6] = (vorn_u8)width;
  h[7] = (vorn_u8)(width >> 8);
  DBG_TRC(("[%p:%s] InitPageheader RH:%02x, RV:%02x, LL:%d", p, p->name, h[3], h[2], width));
  return SFF_PAGE_HEADER;
}

int InitPageheaderEnd(vorn_u8* h) {
  memset(h, 0, SFF_PAGE_HEADER);
  h[0] = 254;
  return SFF_PAGE_HEADER;
}

int fax2Growth(Port* p, int length) {
  if (p->at.fax_class != 2 || ctx(p)->phase != F2_C || p->at.direction != 1)
    return 0;
  /* Every line costs at least 13 bits of data (a one and its EOL) and becomes at most 2 bytes
   * (its length byte and the one's byte), the line held so far its bytes, a kept zero byte and
   * a long header. Records stay whole in their blocks: two blocks always carry more than one
   * block's bytes, and each block takes a ring header of at most 9 bytes. */
  vorn_u32 records = (fax2Work(p)->bits + 7) / 8 + 8 + ((vorn_u32)length * 16 + 12) / 13;
  vorn_u32 blocks = 2 * (records / SFF_BLOCK + 1) + 1;
  vorn_u32 need = records + blocks * 9;
  vorn_u32 plain = (vorn_u32)length + SFF_BLOCK;
  return need > plain ? (int)(need - plain) : 0;
}

/* The output block: records gather in the caller's buffer and go to the card 256 bytes at a time. */
struct sff_out {
  Port* port;
  vorn_u8* block;
  int fill;
  int failed; /* the port refused a block: the call is going */
};

static void out_flush(sff_out* o) {
  if (o->fill && !o->failed && !portXmit(o->port, o->block, o->fill, N_DATA))
    o->failed = 1;
  o->fill = 0;
}

static void out_bytes(sff_out* o, const vorn_u8* data, int length) {
  while (length > 0) {
    int n = SFF_BLOCK - o->fill < length ? SFF_BLOCK - o->fill : length;
    memcpy(o->block + o->fill, data, n);
    o->fill += n;
    data += n;
    length -= n;
    if (o->fill == SFF_BLOCK)
      out_flush(o);
  }
}

/* One record, whole in its block: a record that does not fit sends the block first (only a line
 * longer than a block spreads over blocks). */
static void out_record(sff_out* o, const vorn_u8* head, int head_length, const vorn_u8* line, int length) {
  if (o->fill + head_length + length > SFF_BLOCK)
    out_flush(o);
  out_bytes(o, head, head_length);
  out_bytes(o, line, length);
}

/* The line held in the work area becomes one record; `fill` zero bits followed its last one.
 * Of the zero bytes they make only the first is kept; an empty line is only counted. */
static void emit_line(Fax2Work* w, sff_out* o, vorn_u32 fill) {
  int n = (int)((w->bits + 7) / 8);
  if (n && n < FAX2_LINE_MAX && fill > (vorn_u32)n * 8 - w->bits)
    w->line[n++] = 0;
  w->bits = w->zeros = 0;
  w->cut = 0;
  if (!n) {
    w->empty_lines++;
    return;
  }
  if ((vorn_u32)n > w->longest_line)
    w->longest_line = (vorn_u32)n;
  vorn_u8 head[3] = {(vorn_u8)n, 0, 0};
  int head_length = 1;
  if (n > SHORT_RECORD_MAX) {
    head[0] = 0;
    head[1] = (vorn_u8)n;
    head[2] = (vorn_u8)(n >> 8);
    head_length = 3;
  }
  out_record(o, head, head_length, w->line, n);
  w->lines++;
}

static void put_bit(Fax2Work* w, int bit) {
  if (w->bits >= FAX2_LINE_MAX * 8) {
    w->cut = 1; /* bits past the buffer are dropped: the line is cut */
    return;
  }
  vorn_u32 at = w->bits >> 3;
  if (!(w->bits & 7))
    w->line[at] = 0;
  if (bit)
    w->line[at] |= (vorn_u8)(1 << (w->bits & 7));
  w->bits++;
}

/* One bit of page data: zeros are held back until a one shows whether they end the line. */
static void line_bit(Fax2Work* w, sff_out* o, int bit) {
  if (!bit) {
    if (w->zeros < 0xFFFF)
      w->zeros++;
    return;
  }
  if (w->zeros >= EOL_ZEROS) {
    emit_line(w, o, w->zeros - EOL_ZEROS);
    return;
  }
  for (; w->zeros; w->zeros--)
    put_bit(w, 0);
  put_bit(w, 1);
}

static void page_done(Port* p, sff_out* o) {
  Fax2Work* w = fax2Work(p);
  emit_line(w, o, w->zeros);
  out_flush(o);
  w->dle = 0;
  w->pages++;
  ctx(p)->phase = F2_D;
  atSetState(p, AT_ESCAPE);
  if (!p->tx_ring.count)
    atRsp(p, AT_OK);
  else
    w->pending_rsp = AT_OK;
}

int fax2Write(Port* p, const vorn_u8* data, int length, vorn_u8* buffer, int capacity) {
  Fax2Context* c = ctx(p);
  if (p->at.direction != 1 || c->phase != F2_C || capacity < SFF_BLOCK)
    return 0;
  Fax2Work* w = fax2Work(p);
  if (!PortWriteRoom(p, length))
    return 0xFFFF;
  w->writes++;
  if ((vorn_u32)length > w->largest_write)
    w->largest_write = (vorn_u32)length;
  if (length == 6 && !mem_i_cmp(data, "AT+FK\r", 6)) {
    fax2Drop(p, ISDN_DROPPED);
    return 0;
  }
  sff_out o = {p, buffer, 0, 0};
  int first_bit = c->bor ? 7 : 0, step = c->bor ? -1 : 1;
  for (int i = 0; i < length && !o.failed; i++) {
    vorn_u8 b = data[i];
    if (w->dle) {
      w->dle = 0;
      if (b == ETX) {
        page_done(p, &o);
        return o.failed ? -1 : 0;
      }
      if (b != DLE)
        continue;
    } else if (b == DLE) {
      w->dle = 1;
      continue;
    }
    for (int k = 0, bit = first_bit; k < 8; k++, bit += step)
      line_bit(w, &o, (b >> bit) & 1);
  }
  out_flush(&o);
  return o.failed ? -1 : 0;
}

static vorn_u8 reversed(vorn_u8 b) {
  b = (vorn_u8)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = (vorn_u8)((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return (vorn_u8)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

void fax2RxEnqueue(Port* p, const vorn_u8* data, int length, int convert) {
  if (!convert) {
    portRxEnqueue(p, data, length, 0);
    return;
  }
  int bor = ctx(p)->bor;
  vorn_u8 piece[22];
  int n = 0;
  for (int i = 0; i < length; i++) {
    vorn_u8 b = bor ? data[i] : reversed(data[i]);
    piece[n++] = b;
    if (b == DLE)
      piece[n++] = DLE;
    if (n >= 20) {
      portRxEnqueue(p, piece, n, 0);
      n = 0;
    }
  }
  if (n)
    portRxEnqueue(p, piece, n, 0);
}

/* Malformed page data from the card end the call. */
static void page_data_fault(Port* p, const char* why) {
  DBG_ERR(("[%p:%s] fax2InRcvDATA: %s", p, p->name, why));
  ctx(p)->hangup = FHNG_IN_PAGE_DATA;
  fax2Drop(p, ISDN_DROPPED);
}

static const vorn_u8 wSoCl2Eol[2] = {0x00, 0x80};

/* A line record begins: its bytes go to the application as they arrive, so that no line needs
 * more room there than the block that brings it. */
static void line_begin(Port* p, Fax2Work* w, vorn_u32 length) {
  if (!w->page_begun) {
    /* a page begins with an EOL, as it came over the line: programs read its first line after it */
    w->page_begun = 1;
    fax2RxEnqueue(p, wSoCl2Eol, 2, 1);
  }
  w->want = length;
  if (!length) {
    fax2RxEnqueue(p, wSoCl2Eol, 2, 1);
    w->lines++;
  }
}

/* The line's bytes in this block; its end of line once they are all there. */
static int line_bytes(Port* p, Fax2Work* w, const vorn_u8* data, int length) {
  int n = w->want < (vorn_u32)length ? (int)w->want : length;
  fax2RxEnqueue(p, data, n, 1);
  w->want -= (vorn_u32)n;
  if (!w->want) {
    fax2RxEnqueue(p, wSoCl2Eol, 2, 1);
    w->lines++;
  }
  return n;
}

int fax2RxRoom(Port* p, int length) {
  if (p->at.direction != 2 || ctx(p)->phase == F2_IDLE)
    return length;
  /* a data byte doubled, an end of line for a line whose header came before, the page's EOL */
  return 2 * length + 4;
}

/* A header gathered in the assembly buffer is complete: 0 when it is malformed. */
static int header_done(Port* p, Fax2Work* w) {
  w->head_want = 0;
  switch (w->head_kind) {
    case SFF_DOCUMENT:
      if (memcmp(w->line, "Sfff", 4))
        return 0;
      w->sff_state = SFF_PAGE;
      return 1;
    case SFF_PAGE:
      if (w->line[0] != 254)
        return 0;
      if (w->line[1])
        w->skip = SFF_PAGE_HEADER - 2;
      w->sff_state = SFF_LINES;
      return 1;
    case SFF_LINES: {
      vorn_u32 n = (vorn_u32)(w->line[1] | (w->line[2] << 8));
      if (n > FAX2_LINE_MAX)
        return 0;
      line_begin(p, w, n);
      return 1;
    }
    default: /* an escape record: 255 and its length */
      w->skip = w->line[1] ? (vorn_u32)w->line[1] : 0;
      return 1;
  }
}

enum { HEAD_ESCAPE = 4 };

static void start_head(Fax2Work* w, int kind, vorn_u32 length, vorn_u8 first) {
  w->head_kind = (vorn_u8)kind;
  w->head_want = length;
  w->line[0] = first;
  w->fill = 1;
}

static void fax2InRcvDATA(Port* p, const vorn_u8* data, int length) {
  Fax2Work* w = fax2Work(p);
  if (ctx(p)->phase != F2_C) {
    DBG_TRC(("[%p:%s] fax2InRcvDATA: %d bytes outside phase C", p, p->name, length));
    return;
  }
  for (int i = 0; i < length; i++) {
    vorn_u8 b = data[i];
    if (w->skip) {
      w->skip--;
      continue;
    }
    if (w->want) {
      i += line_bytes(p, w, data + i, length - i) - 1;
      continue;
    }
    if (w->head_want) {
      w->line[w->fill++] = b;
      if (w->fill == w->head_want) {
        w->fill = 0;
        if (!header_done(p, w)) {
          page_data_fault(p, "malformed record");
          return;
        }
      }
      continue;
    }
    switch (w->sff_state) {
      case SFF_DOCUMENT: start_head(w, SFF_DOCUMENT, SFF_DOCUMENT_HEADER, b); break;
      case SFF_PAGE: start_head(w, SFF_PAGE, 2, b); break;
      default:
        if (b >= 1 && b <= SHORT_RECORD_MAX) {
          line_begin(p, w, b);
        } else if (b == 0) {
          start_head(w, SFF_LINES, 3, b);
        } else if (b == 254) {
          w->sff_state = SFF_PAGE;
          start_head(w, SFF_PAGE, 2, b);
        } else if (b == 255) {
          start_head(w, HEAD_ESCAPE, 2, b);
        }
        break; /* 217..253: white lines the application is not told of */
    }
  }
}

int fax2Recv(Port* p, const vorn_u8* data, int length, int code) {
  if (ctx(p)->phase == F2_IDLE)
    return 0;
  if (code == 0x8003) {
    if (p->at.direction == 1)
      fax2OutRcvEDATA(p, data, length, 1);
    return 0;
  }
  if (length <= 0)
    return 0;
  code &= 0x0F;
  if (p->at.direction == 2) {
    if (code == N_DATA)
      fax2InRcvDATA(p, data, length);
    else if (code == N_EDATA)
      fax2InRcvEDATA(p, data, length);
  } else if (code == N_EDATA) {
    fax2OutRcvEDATA(p, data, length, 0);
  }
  return 0;
}
