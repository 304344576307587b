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

int putcai(vorn_u8* cursor, const protocol_row* row, int protocol, int rate, int block_size) {
  cursor[0] = 0x10;
  cursor[1] = row->cai_length;
  vorn_u8* c = cursor + 2;
  memcpy(c, row->cai, 6);
  if (protocol == 3)
    c[1] = (vorn_u8)rate;
  else if (c[0] == 0x05 && rate == 9)
    c[0] = 0x08; /* 56 kbit/s instead of 64 */
  if (block_size && row->cai_length == 6) {
    c[4] = (vorn_u8)block_size;
    c[5] = (vorn_u8)(block_size >> 8);
  }
  ISDN_TRC(("putcai for %s", row->short_name));
  return 2 + row->cai_length;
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
    case 1: case 10: case 12:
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
    case 4: case 5:
      llc[0] = dialling ? 10 : 9;
      ch->protocol = 19;
      n += put_element(list + n, 0x7C, llc, 2);
      break;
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
  vorn_u8 list[16];
  int n = putcai(list, row, protocol, ch->rate, ch->parms.block_size);
  isdnSigEnq(ch, RESOURCES, list, n);
}
