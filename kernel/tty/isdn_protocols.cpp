/* The B-channel protocols: the protocol table, the card's layer-1 element (CAI) of a call and the
 * network entity's ASSIGN that builds the data link for the protocol. */
#include <string.h>

#include "isdn_protocols.h"
#include "isdn_trace.h"

const protocol_row protmap[PROTMAP_ROWS] = {
    {"HDLC", "HDLC", 9, 0, 0x03, 0x02, 0x04, 1, {0x05}},
    {"X75", "X.75", 1, 0, 0x01, 0x01, 0x04, 1, {0x05}},
    {"MODEM", "", 4, 0x0002, 0x03, 0x02, 0x04, 6, {0x12, 0x06, 0x00, 0x00, 0x00, 0x08}},
    {"MODEM", "MODEM", 5, 0x0002, 0x03, 0x02, 0x04, 6, {0x11, 0x06, 0x00, 0x00, 0x00, 0x08}},
    {"V110", "", 2, 0x0008, 0x03, 0x02, 0x04, 1, {0x0C}},
    {"V110", "V.110", 3, 0x0008, 0x03, 0x02, 0x04, 6, {0x0D, 0x00, 0x00, 0x00, 0x00, 0x08}},
    {"VOICE", "", 8, 0, 0x03, 0x02, 0x04, 6, {0x09, 0x00, 0x00, 0x00, 0x80, 0x00}},
    {"V120", "V.120", 6, 0x0010, 0x08, 0x08, 0x04, 1, {0x05}},
    {"BTX", "", 10, 0, 0x01, 0x01, 0x03, 1, {0x05}},
    {"FAX", "", 7, 0x0001, 0x03, 0x02, 0x06, 6, {0x10, 0x00, 0x00, 0x00, 0x00, 0x08}},
    {"EXT", "", 11, 0, 0x00, 0x00, 0x00, 1, {0x06}},
    {"X75", "X.75v42bis", 12, 0, 0x0C, 0x0C, 0x04, 1, {0x05}},
    {"PIAFS", "PIAFS32K", 13, 0, 0x1D, 0x1D, 0x04, 1, {0x23}},
    {"PIAFS", "PIAFS64KFIX", 14, 0, 0x1D, 0x1D, 0x04, 1, {0x23}},
    {"PIAFS", "PIAFS64KVAR", 15, 0, 0x1D, 0x1D, 0x04, 1, {0x23}},
};

static const vorn_u8 dlc_def[] = {0x5A, 0x08};
static const vorn_u8 dlc_v120[] = {0x5A, 0x08, 0x08, 0x01, 0x7F, 0x07};
/* The modem's link, and the one with SDLC; netassign puts the error-control byte and the S51
 * flags into bytes 8 and 9, and into the SDLC link S141 (byte 16) and the S140 flags (byte 22). */
static const vorn_u8 dlc_mdm_no_ec[] = {0x5A, 0x08, 0x03, 0x01, 0x07, 0x07, 0x00, 0x00, 0x5B, 0x00};
static const vorn_u8 dlc_mdm_no_ec_sdlc[] = {0x5A, 0x08, 0x03, 0x01, 0x07, 0x07, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00,
                                             0x00, 0x09, 0x5A, 0x08, 0x30, 0x00, 0x07, 0x07, 0x00, 0x00, 0x1B};
/* The PIAFS link sets; byte 8 names the rate (0 32K, 1 64K fixed, 3 64K variable), the second
 * set (+ 4) is used while a PIAFS mode is forced for the driver. */
static const vorn_u8 piafs_DLC[] = {0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
                                    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x80, 0x01};
#define PIAFS_FORCED_SET 0x10000000

const vorn_u8 piafs_32K_BC[5] = {4, 0x88, 0x90, 0x21, 0x8C};
const vorn_u8 piafs_64K_BC[3] = {2, 0x88, 0x90};
const vorn_u8 piafs_64K_FIX_OrigSa[8] = {7, 0xA0, 0x00, 0x81, 0x01, 0x02, 0x31, 0x30};
const vorn_u8 piafs_64K_VAR_OrigSa[8] = {7, 0xA0, 0x00, 0x81, 0x01, 0x02, 0x34, 0x30};

const protocol_row* protocol_row_of(int protocol) {
  /* fax runs as class 1 (16) or class 2 (17) on the fax row */
  if (protocol == 16 || protocol == 17)
    protocol = 7;
  for (const protocol_row& row : protmap)
    if (row.id == protocol)
      return &row;
  return nullptr;
}

const char* vorn_tty_isdn_get_protocol_name(int index) {
  return index >= 0 && index < PROTMAP_ROWS ? protmap[index].long_name : nullptr;
}

static vorn_u16 le16(const vorn_u8* p) { return (vorn_u16)(p[0] | (p[1] << 8)); }

static void put_le(vorn_u8* at, vorn_u32 value, int bytes) {
  for (int i = 0; i < bytes; i++)
    at[i] = (vorn_u8)(value >> (8 * i));
}

/* The modem's enabled-options byte, with the fax variants of V.22 and V.22bis that $F (p10)
 * asks for, as far as the disabled-modulation word leaves them. */
static vorn_u8 modulation_byte(const vorn_u8* o, vorn_u16 flags) {
  vorn_u8 g = o[16];
  if (!o[10] || o[45])
    return g;
  switch (o[10]) {
    case 1: case 3:
      g |= 0x18;
      if ((flags & 0x08) && !(flags & 0x04))
        g &= (vorn_u8)~0x10;
      else if (!(flags & 0x08) && (flags & 0x04))
        g &= (vorn_u8)~0x08;
      break;
    case 2: g |= 0x08; break;
    case 4:
      g |= 0x38;
      if (flags & 0x08)
        g &= (vorn_u8)~0x10;
      if (flags & 0x04)
        g &= (vorn_u8)~0x08;
      break;
    default: break;
  }
  return g;
}

/* The modem's extension of the CAI content c (6 bytes so far) from the modem option block o:
 * groups of bytes in a fixed order, each written while something it or a later group carries
 * is set; returns the content length. */
static int modem_extension(vorn_u8* c, const vorn_u8* o) {
  if (o[2])
    c[2] = o[49];
  vorn_u16 flags = le16(o + 14);
  if (o[9] && !o[44])
    flags |= 0x0300;
  vorn_u8 modulation = modulation_byte(o, flags);
  int s67 = le16(o + 6) != 0, s38 = le16(o + 38) != 0, s40 = (le16(o + 40) | le16(o + 42)) != 0;
  int tail = s38 || s40; /* group K */
  /* the rate groups E to H, each also written for what the groups after it carry */
  int h = s67 || o[20] || o[21] || tail;
  int g = h || o[18] || o[19];
  int f = g || o[24] || o[25];
  int e = f || o[22] || o[23];
  int shared = o[0] || s67 || o[8] || o[9] || o[10] || o[36] || tail;
  int n = 6;
  if (!(shared || o[3] || o[4]))
    return n;
  c[n++] = (vorn_u8)(o[4] | (o[10] == 1 ? 0x18 : 0)); /* A */
  if (!(shared || o[3]))
    return n;
  c[n++] = (vorn_u8)(o[3] | o[17]); /* B */
  if (!shared)
    return n;
  c[n++] = (vorn_u8)(o[36] | o[8]); /* C */
  put_le(c + n, flags, 2);
  n += 2;
  if (!(e || modulation))
    return n;
  c[n++] = modulation; /* D */
  const int rate_groups[4][2] = {{22, e}, {24, f}, {18, g}, {20, h}}; /* E to H */
  for (const auto& group : rate_groups) {
    if (!group[1])
      return n;
    put_le(c + n, le16(o + group[0]), 2);
    n += 2;
  }
  if (!(s67 || tail))
    return n;
  put_le(c + n, 0, 4); /* I */
  c[n + 4] = o[6];
  n += 5;
  if (!(o[7] || tail))
    return n;
  c[n++] = o[7]; /* J */
  if (!tail)
    return n;
  c[n++] = 0x06; /* K */
  put_le(c + n, le16(o + 38), 2);
  memcpy(c + n + 2, o + 40, 4);
  return n + 6;
}

int putcai(vorn_u8* cursor, const protocol_row* row, int protocol, int rate, int block_size,
           const vorn_u8* modem_options) {
  cursor[0] = 0x10;
  cursor[1] = row->cai_length;
  vorn_u8* c = cursor + 2;
  memcpy(c, row->cai, 6);
  if (protocol == 3)
    c[1] = (vorn_u8)rate;
  else if ((row->id == 4 || row->id == 5) && modem_options)
    cursor[1] = (vorn_u8)modem_extension(c, modem_options);
  else if (c[0] == 0x05 && rate == 9)
    c[0] = 0x08; /* 56 kbit/s instead of 64 */
  if (block_size && cursor[1] == 6) {
    c[4] = (vorn_u8)block_size;
    c[5] = (vorn_u8)(block_size >> 8);
  }
  ISDN_TRC(("putcai for %s", row->short_name));
  return 2 + cursor[1];
}

static int put_element(vorn_u8* cursor, vorn_u8 code, const vorn_u8* content, int length) {
  cursor[0] = code;
  cursor[1] = (vorn_u8)length;
  memcpy(cursor + 2, content, length);
  return 2 + length;
}

int netassign(isdn_channel* ch, int protocol, const protocol_row* row, const vorn_u8* fax, int dialling) {
  if (row->id == 11)
    return 1; /* a call without data connection */
  vorn_u8 list[64 + 2 + 36];
  int n = 0;
  if (ch->sig.Id == 0xFF) {
    vorn_u8 id[] = {ch->sig.wide_id_low, ch->sig.wide_id_high};
    n += put_element(list + n, 0x10, id, 2);
  } else {
    n += put_element(list + n, 0x10, &ch->sig.Id, 1);
  }
  if (!ch->dma_use) {
    vorn_u32 address = 0;
    int number = vorn_get_dma_descriptor(ch, &address);
    if (number >= 0) {
      ch->dma_number = number;
      ch->dma_address = address;
      ch->dma_use = 1;
    }
  }
  if (ch->dma_use && ch->dma_number >= 0) {
    vorn_u8 lli[] = {0x71, (vorn_u8)ch->dma_number, (vorn_u8)ch->dma_address, (vorn_u8)(ch->dma_address >> 8),
                     (vorn_u8)(ch->dma_address >> 16), (vorn_u8)(ch->dma_address >> 24)};
    n += put_element(list + n, 0x19, lli, sizeof(lli));
  } else {
    vorn_u8 lli = 0x31;
    n += put_element(list + n, 0x19, &lli, 1);
  }
  vorn_u8 llc[] = {dialling ? row->l2_dial : row->l2_answer, row->l3};
  ch->hup_hold = 20;
  ch->assigned_protocol = ch->protocol = (vorn_u8)protocol;
  switch (row->id) {
    case 1: case 10:
      n += put_element(list + n, 0x7C, llc, 2);
      n += put_element(list + n, 0x20, dlc_def, sizeof(dlc_def));
      break;
    case 6:
      n += put_element(list + n, 0x7C, llc, 2);
      n += put_element(list + n, 0x20, dlc_v120, sizeof(dlc_v120));
      break;
    case 13: case 14: case 15: {
      vorn_u8 dlc[sizeof(piafs_DLC)];
      memcpy(dlc, piafs_DLC, sizeof(dlc));
      dlc[8] = (vorn_u8)((row->id == 13 ? 0 : row->id == 14 ? 1 : 3) + (global_mode & PIAFS_FORCED_SET ? 4 : 0));
      n += put_element(list + n, 0x7C, llc, 2);
      n += put_element(list + n, 0x20, dlc, sizeof(dlc));
      break;
    }
    case 7: {
      n += put_element(list + n, 0x7C, llc, 2);
      n += put_element(list + n, 0x20, dlc_def, sizeof(dlc_def));
      vorn_u8 block[36];
      memcpy(block, fax, sizeof(block));
      if (dialling)
        block[14] = 0;
      n += put_element(list + n, 0x21, block, sizeof(block));
      break;
    }
    case 4: case 5: {
      llc[0] = dialling ? 10 : 9;
      ch->protocol = 19;
      n += put_element(list + n, 0x7C, llc, 2);
      const vorn_u8* o = ch->parms.modem_options;
      if (!o[1] && !o[5])
        break;
      vorn_u8 dlc[sizeof(dlc_mdm_no_ec_sdlc)];
      int length = o[1] & 0x40 ? (int)sizeof(dlc_mdm_no_ec) : (int)sizeof(dlc_mdm_no_ec_sdlc);
      memcpy(dlc, o[1] & 0x40 ? dlc_mdm_no_ec : dlc_mdm_no_ec_sdlc, length);
      dlc[8] = o[1];
      dlc[9] = o[5];
      if (!(o[1] & 0x40)) {
        dlc[16] = o[12];
        dlc[22] = (vorn_u8)((o[11] & 0x01 ? 0x13 : 0x03) | (o[11] & 0x02 ? 0x08 : 0));
      }
      n += put_element(list + n, 0x20, dlc, length);
      break;
    }
    default:
      n += put_element(list + n, 0x7C, llc, 2);
      break;
  }
  ISDN_TRC(("[%s] %s: net Id=%04x", ch->name, dialling ? "Dial" : "Answer", vorn_entity_id(&ch->net)));
  return isdnEnq(ch, MSG_NET_CTL_REQ, ASSIGN, list, n);
}

void resources(isdn_channel* ch, int protocol) {
  const protocol_row* row = protocol_row_of(protocol);
  if (!row) {
    ISDN_ERR(("A: [%p:%s] resources: bad P=%d", ch, ch->name, protocol));
    return;
  }
  vorn_u8 list[2 + CAI_MAX];
  int n = putcai(list, row, protocol, ch->rate, ch->parms.block_size, ch->parms.modem_options);
  isdnSigEnq(ch, RESOURCES, list, n);
}
