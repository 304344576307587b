/* The PIAFS detectors. Received octets are bit-reversed first (the line sends each byte least
 * significant bit first, PIAFS frames are read most significant first). The 32K detector takes
 * the data nibble of each octet at the offset its pre-hunt found and pairs nibbles into bytes.
 * The sync word is searched at all eight bit alignments of the byte stream; the frame's bytes
 * before the sync word come from the history, so a found word already starts the frame. */
#include "piafs_detect.h"

#include <string.h>

#include "vorn_dbg.h"

// Recognises a PIAFS caller by running a 64K and a 32K detector over the same received octets
// until one of them completes a frame with a matching CRC. piafs_detector_process cuts the input
// into blocks and reverses the bits, the framing functions turn octets into stream bytes, and
// take_byte moves each detector through hunting, collecting and checking. All progress lies in the
// piafs_detector, so a frame may spread over many calls. init_piafs_detectors has to run before
// the first of them.
static const vorn_u32 Crc32MsbCrcTable[256] = {
    0x00000000, 0x04C11DB7, 0x09823B6E, 0x0D4326D9, 0x130476DC, 0x17C56B6B,
    0x1A864DB2, 0x1E475005, 0x2608EDB8, 0x22C9F00F, 0x2F8AD6D6, 0x2B4BCB61,
    0x350C9B64, 0x31CD86D3, 0x3C8EA00A, 0x384FBDBD, 0x4C11DB70, 0x48D0C6C7,
    0x4593E01E, 0x4152FDA9, 0x5F15ADAC, 0x5BD4B01B, 0x569796C2, 0x52568B75,
    0x6A1936C8, 0x6ED82B7F, 0x639B0DA6, 0x675A1011, 0x791D4014, 0x7DDC5DA3,
    0x709F7B7A, 0x745E66CD, 0x9823B6E0, 0x9CE2AB57, 0x91A18D8E, 0x95609039,
    0x8B27C03C, 0x8FE6DD8B, 0x82A5FB52, 0x8664E6E5, 0xBE2B5B58, 0xBAEA46EF,
    0xB7A96036, 0xB3687D81, 0xAD2F2D84, 0xA9EE3033, 0xA4AD16EA, 0xA06C0B5D,
    0xD4326D90, 0xD0F37027, 0xDDB056FE, 0xD9714B49, 0xC7361B4C, 0xC3F706FB,
    0xCEB42022, 0xCA753D95, 0xF23A8028, 0xF6FB9D9F, 0xFBB8BB46, 0xFF79A6F1,
    0xE13EF6F4, 0xE5FFEB43, 0xE8BCCD9A, 0xEC7DD02D, 0x34867077, 0x30476DC0,
    0x3D044B19, 0x39C556AE, 0x278206AB, 0x23431B1C, 0x2E003DC5, 0x2AC12072,
    0x128E9DCF, 0x164F8078, 0x1B0CA6A1, 0x1FCDBB16, 0x018AEB13, 0x054BF6A4,
    0x0808D07D, 0x0CC9CDCA, 0x7897AB07, 0x7C56B6B0, 0x71159069, 0x75D48DDE,
    0x6B93DDDB, 0x6F52C06C, 0x6211E6B5, 0x66D0FB02, 0x5E9F46BF, 0x5A5E5B08,
    0x571D7DD1, 0x53DC6066, 0x4D9B3063, 0x495A2DD4, 0x44190B0D, 0x40D816BA,
    0xACA5C697, 0xA864DB20, 0xA527FDF9, 0xA1E6E04E, 0xBFA1B04B, 0xBB60ADFC,
    0xB6238B25, 0xB2E29692, 0x8AAD2B2F, 0x8E6C3698, 0x832F1041, 0x87EE0DF6,
    0x99A95DF3, 0x9D684044, 0x902B669D, 0x94EA7B2A, 0xE0B41DE7, 0xE4750050,
    0xE9362689, 0xEDF73B3E, 0xF3B06B3B, 0xF771768C, 0xFA325055, 0xFEF34DE2,
    0xC6BCF05F, 0xC27DEDE8, 0xCF3ECB31, 0xCBFFD686, 0xD5B88683, 0xD1799B34,
    0xDC3ABDED, 0xD8FBA05A, 0x690CE0EE, 0x6DCDFD59, 0x608EDB80, 0x644FC637,
    0x7A089632, 0x7EC98B85, 0x738AAD5C, 0x774BB0EB, 0x4F040D56, 0x4BC510E1,
    0x46863638, 0x42472B8F, 0x5C007B8A, 0x58C1663D, 0x558240E4, 0x51435D53,
    0x251D3B9E, 0x21DC2629, 0x2C9F00F0, 0x285E1D47, 0x36194D42, 0x32D850F5,
    0x3F9B762C, 0x3B5A6B9B, 0x0315D626, 0x07D4CB91, 0x0A97ED48, 0x0E56F0FF,
    0x1011A0FA, 0x14D0BD4D, 0x19939B94, 0x1D528623, 0xF12F560E, 0xF5EE4BB9,
    0xF8AD6D60, 0xFC6C70D7, 0xE22B20D2, 0xE6EA3D65, 0xEBA91BBC, 0xEF68060B,
    0xD727BBB6, 0xD3E6A601, 0xDEA580D8, 0xDA649D6F, 0xC423CD6A, 0xC0E2D0DD,
    0xCDA1F604, 0xC960EBB3, 0xBD3E8D7E, 0xB9FF90C9, 0xB4BCB610, 0xB07DABA7,
    0xAE3AFBA2, 0xAAFBE615, 0xA7B8C0CC, 0xA379DD7B, 0x9B3660C6, 0x9FF77D71,
    0x92B45BA8, 0x9675461F, 0x8832161A, 0x8CF30BAD, 0x81B02D74, 0x857130C3,
    0x5D8A9099, 0x594B8D2E, 0x5408ABF7, 0x50C9B640, 0x4E8EE645, 0x4A4FFBF2,
    0x470CDD2B, 0x43CDC09C, 0x7B827D21, 0x7F436096, 0x7200464F, 0x76C15BF8,
    0x68860BFD, 0x6C47164A, 0x61043093, 0x65C52D24, 0x119B4BE9, 0x155A565E,
    0x18197087, 0x1CD86D30, 0x029F3D35, 0x065E2082, 0x0B1D065B, 0x0FDC1BEC,
    0x3793A651, 0x3352BBE6, 0x3E119D3F, 0x3AD08088, 0x2497D08D, 0x2056CD3A,
    0x2D15EBE3, 0x29D4F654, 0xC5A92679, 0xC1683BCE, 0xCC2B1D17, 0xC8EA00A0,
    0xD6AD50A5, 0xD26C4D12, 0xDF2F6BCB, 0xDBEE767C, 0xE3A1CBC1, 0xE760D676,
    0xEA23F0AF, 0xEEE2ED18, 0xF0A5BD1D, 0xF464A0AA, 0xF9278673, 0xFDE69BC4,
    0x89B8FD09, 0x8D79E0BE, 0x803AC667, 0x84FBDBD0, 0x9ABC8BD5, 0x9E7D9662,
    0x933EB0BB, 0x97FFAD0C, 0xAFB010B1, 0xAB710D06, 0xA6322BDF, 0xA2F33668,
    0xBCB4666D, 0xB8757BDA, 0xB5365D03, 0xB1F740B4,};

// Indexed by the received octet: 0x01 gives 0x80 and 0x2C gives 0x34.
static const vorn_u8 invert_byte_table[256] = {
    0x00, 0x80, 0x40, 0xC0, 0x20, 0xA0, 0x60, 0xE0, 0x10, 0x90, 0x50, 0xD0, 0x30, 0xB0, 0x70, 0xF0,
    0x08, 0x88, 0x48, 0xC8, 0x28, 0xA8, 0x68, 0xE8, 0x18, 0x98, 0x58, 0xD8, 0x38, 0xB8, 0x78, 0xF8,
    0x04, 0x84, 0x44, 0xC4, 0x24, 0xA4, 0x64, 0xE4, 0x14, 0x94, 0x54, 0xD4, 0x34, 0xB4, 0x74, 0xF4,
    0x0C, 0x8C, 0x4C, 0xCC, 0x2C, 0xAC, 0x6C, 0xEC, 0x1C, 0x9C, 0x5C, 0xDC, 0x3C, 0xBC, 0x7C, 0xFC,
    0x02, 0x82, 0x42, 0xC2, 0x22, 0xA2, 0x62, 0xE2, 0x12, 0x92, 0x52, 0xD2, 0x32, 0xB2, 0x72, 0xF2,
    0x0A, 0x8A, 0x4A, 0xCA, 0x2A, 0xAA, 0x6A, 0xEA, 0x1A, 0x9A, 0x5A, 0xDA, 0x3A, 0xBA, 0x7A, 0xFA,
    0x06, 0x86, 0x46, 0xC6, 0x26, 0xA6, 0x66, 0xE6, 0x16, 0x96, 0x56, 0xD6, 0x36, 0xB6, 0x76, 0xF6,
    0x0E, 0x8E, 0x4E, 0xCE, 0x2E, 0xAE, 0x6E, 0xEE, 0x1E, 0x9E, 0x5E, 0xDE, 0x3E, 0xBE, 0x7E, 0xFE,
    0x01, 0x81, 0x41, 0xC1, 0x21, 0xA1, 0x61, 0xE1, 0x11, 0x91, 0x51, 0xD1, 0x31, 0xB1, 0x71, 0xF1,
    0x09, 0x89, 0x49, 0xC9, 0x29, 0xA9, 0x69, 0xE9, 0x19, 0x99, 0x59, 0xD9, 0x39, 0xB9, 0x79, 0xF9,
    0x05, 0x85, 0x45, 0xC5, 0x25, 0xA5, 0x65, 0xE5, 0x15, 0x95, 0x55, 0xD5, 0x35, 0xB5, 0x75, 0xF5,
    0x0D, 0x8D, 0x4D, 0xCD, 0x2D, 0xAD, 0x6D, 0xED, 0x1D, 0x9D, 0x5D, 0xDD, 0x3D, 0xBD, 0x7D, 0xFD,
    0x03, 0x83, 0x43, 0xC3, 0x23, 0xA3, 0x63, 0xE3, 0x13, 0x93, 0x53, 0xD3, 0x33, 0xB3, 0x73, 0xF3,
    0x0B, 0x8B, 0x4B, 0xCB, 0x2B, 0xAB, 0x6B, 0xEB, 0x1B, 0x9B, 0x5B, 0xDB, 0x3B, 0xBB, 0x7B, 0xFB,
    0x07, 0x87, 0x47, 0xC7, 0x27, 0xA7, 0x67, 0xE7, 0x17, 0x97, 0x57, 0xD7, 0x37, 0xB7, 0x77, 0xF7,
    0x0F, 0x8F, 0x4F, 0xCF, 0x2F, 0xAF, 0x6F, 0xEF, 0x1F, 0x9F, 0x5F, 0xDF, 0x3F, 0xBF, 0x7F, 0xFF,};

// The 64K detector starts in HUNT. The 32K one starts in PRE_HUNT, as it must learn where the data
// nibble lies before it can form bytes.
enum { HUNT = 0, COLLECT = 1, READ_CRC = 2, PRE_HUNT = 3 };

// Indexed by the detector's mode, so row 0 must stay 64K and row 1 32K: the code tests mode == 1
// for the nibble handling. The protocol numbers are ids of protmap rows.
static const struct {
  const char* name;
  vorn_u8 protocol;
  vorn_u32 rate;
  vorn_u8 rate_code;
} setup[2] = {{"64K", 15, 64000, 14}, {"32K", 13, 32000, 57}};

/* Shared by every channel: the detectors run under the driver's global lock. */
static vorn_u8 work[PIAFS_BLOCK_MAX];

// Most significant bit first: the top byte of the CRC, combined with the new byte, picks the table
// entry. The result is compared as it is, with no final inversion.
static vorn_u32 crc32_byte(vorn_u32 crc, vorn_u8 byte) { return (crc << 8) ^ Crc32MsbCrcTable[(crc >> 24) ^ byte]; }

// Resets the frame and its CRC but leaves history, seen, shift and pre_offset alone. take_byte
// relies on that when it starts COLLECT and then reads the frame's first bytes out of the history.
static void start_hunt(piafs_detector* d, int state) {
  d->state = (vorn_u8)state;
  d->hunted = 0;
  d->frame_length = 0;
  d->crc_bytes = 0;
  d->crc = 0xFFFFFFFF;
}

// Expects an array of two detectors. The owner and port pointers are stored, not copied, and are
// used in later traces, so what port points to must outlive the detectors.
void init_piafs_detectors(piafs_detector* detectors, const void* owner, const char* port) {
  for (int i = 0; i < 2; i++) {
    piafs_detector* d = &detectors[i];
    memset(d, 0, sizeof(*d));
    d->mode = (vorn_u8)i;
    d->name = setup[i].name;
    d->protocol = setup[i].protocol;
    d->rate = setup[i].rate;
    d->rate_code = setup[i].rate_code;
    d->owner = owner;
    d->port = port;
    start_hunt(d, i == 1 ? PRE_HUNT : HUNT);
    DBG_TRC(("[%p:%s:%s] PIAFS - Configure", owner, port, d->name));
  }
}

// The byte `back` places before the newest whole one at the found alignment. With shift 3 and back
// 1 the history moves right by 11 bits and the low eight are kept; the lowest 3 bits belong to a
// byte still incomplete.
static vorn_u8 aligned(const piafs_detector* d, int back) { return (vorn_u8)(d->history >> (d->shift + 8 * back)); }

/* One byte of the stream: 1 when it completes a frame with a good CRC. */
static int take_byte(piafs_detector* d, vorn_u8 byte) {
  d->history = (d->history << 8) | byte;
  if (d->seen < 8)
    d->seen++;
  switch (d->state) {
    case HUNT:
      d->hunted++;
      // Until eight bytes have arrived the history is partly empty or stale, and the frame head
      // taken from it would be wrong.
      if (d->seen < 8)
        return 0;
      // s counts the bits received after the end of the sync word: 0 when it ends on a byte
      // boundary, 3 when three bits of the next byte are already in.
      for (int s = 0; s < 8; s++) {
        if ((vorn_u32)(d->history >> s) != PIAFS_SYNC)
          continue;
        d->shift = (vorn_u8)s;
        DBG_TRC(("[%p:%s:%s] PIAFS - Got SYNC with %d bits to left shift: %d", d->owner, d->port, d->name, s, s));
        // Must come before the loop, since it sets frame_length to 0 and the CRC to its start
        // value.
        start_hunt(d, COLLECT);
        // Counts down so that the oldest byte comes first; these bytes are part of the frame and
        // enter the CRC too.
        for (int back = PIAFS_HEAD - 1; back >= 0; back--) {
          d->frame[d->frame_length++] = aligned(d, back);
          d->crc = crc32_byte(d->crc, aligned(d, back));
        }
        return 0;
      }
      return 0;
    case COLLECT:
      d->frame[d->frame_length++] = aligned(d, 0);
      d->crc = crc32_byte(d->crc, aligned(d, 0));
      // The four bytes that follow are the transmitted CRC; they go neither into the frame nor
      // into the computed value.
      if (d->frame_length == PIAFS_FRAME) {
        d->state = READ_CRC;
        d->received_crc = 0;
        d->crc_bytes = 0;
      }
      return 0;
    case READ_CRC:
      // Most significant byte first: 12, 34, 56, 78 (hex) become 0x12345678.
      d->received_crc = (d->received_crc << 8) | aligned(d, 0);
      if (++d->crc_bytes < 4)
        return 0;
      if (d->received_crc == d->crc) {
        DBG_TRC(("[%p:%s:%s] PIAFS - first good CRC", d->owner, d->port, d->name));
        return 1;
      }
      DBG_TRC(("[%p:%s:%s] PIAFS - Bad CRC: %d 0x%02x 0x%02x", d->owner, d->port, d->name, d->frame_length,
               (unsigned)(d->received_crc & 0xFF), (unsigned)(d->crc & 0xFF)));
      d->bad_frames++;
      // A 32K detector gives up its nibble offset as well and looks for a new pre-sync. The 64K
      // one keeps its shift and takes the next byte as the first of the following frame.
      if (d->mode == 1 && d->sync_mark == 3) {
        DBG_TRC(("[%p:%s:%s] PIAFS - back into prehunt state", d->owner, d->port, d->name));
        d->sync_mark = 0;
        start_hunt(d, PRE_HUNT);
      } else {
        start_hunt(d, COLLECT);
      }
      return 0;
    default:
      return 0;
  }
}

/* A pre-sync in the four octets from p: the data nibbles 0101 and 0000 of the sync's first byte. */
static int pre_sync(const vorn_u8* p, int* offset) {
  vorn_u32 window = ((vorn_u32)p[0] << 24) | ((vorn_u32)p[1] << 16) | ((vorn_u32)p[2] << 8) | p[3];
  // Slides a 16-bit view over the four octets and compares the upper nibble of two neighbouring
  // octets with 5 and 0; 0x5F 0x0F matches at s = 0. Shifts 8 to 15 are the same nibble positions
  // one octet later, hence s & 7 as the offset.
  for (int s = 0; s < 16; s++)
    if ((((window << s) >> 16) & 0xF0F0) == 0x5000) {
      *offset = s & 7;
      return 1;
    }
  return 0;
}

// Takes four bits starting pre_offset bits into p[0], running into p[1] if needed: for 0x12 0x34,
// offset 0 gives 1 and offset 4 gives 2.
static vorn_u8 nibble(const piafs_detector* d, const vorn_u8* p) {
  return (vorn_u8)(((((vorn_u32)p[0] << 8) | p[1]) << d->pre_offset) >> 12 & 0x0F);
}

/* 32K: two octets make a byte; octets without their lookahead wait for the next block. */
static int Fr2PiafsFramingDecode32(piafs_detector* d, const vorn_u8* octets, int length) {
  // Room for one block and the octets carried over from the last; length must not exceed
  // PIAFS_BLOCK_MAX, which piafs_detector_process ensures.
  static vorn_u8 joined[PIAFS_BLOCK_MAX + 6];
  int total = d->carry_count;
  memcpy(joined, d->carry, total);
  memcpy(joined + total, octets, length);
  total += length;
  int i = 0;
  // pre_sync reads four octets from i, so a step is taken only when all four are there.
  while (i + 3 < total) {
    if (d->state == PRE_HUNT) {
      int offset;
      if (!pre_sync(joined + i, &offset)) {
        // Two octets can be skipped without a gap, because pre_sync has tried all 16 bit positions
        // in them.
        i += 2;
        continue;
      }
      d->pre_offset = (vorn_u8)offset;
      d->sync_mark = 3;
      start_hunt(d, HUNT);
      // Bytes in the history may come from before the pre-sync or from another nibble offset, so
      // the hunt has to wait for eight new ones.
      d->seen = 0;
      DBG_TRC(("[%p:%s:%s] PIAFS - PreSYNC found %d", d->owner, d->port, d->name, offset));
      // Goes back up to ten octets, five bytes of the stream, because the frame begins before its
      // sync word: i = 30 resumes at 20, i = 8 at 0. The state is now HUNT, so the same pre-sync
      // is not found again in a loop.
      i = i > 10 ? i - 10 : 0;
      continue;
    }
    // The earlier octet supplies the high nibble.
    vorn_u8 byte = (vorn_u8)(nibble(d, joined + i) << 4 | nibble(d, joined + i + 1));
    i += 2;
    if (take_byte(d, byte))
      return 1;
  }
  // At most three octets are left. A block of 160 with nothing carried in, read in pairs, stops at
  // i = 158 and carries two.
  d->carry_count = total - i;
  memcpy(d->carry, joined + i, d->carry_count);
  /* A hunt that found no sync word within two frames follows a false pre-sync; one that
   * only ran out of block goes on with the next block, however small the blocks are. */
  if (d->state == HUNT && d->hunted > 2 * (PIAFS_FRAME + 4)) {
    DBG_TRC(("[%p:%s:%s] 0Back into pre hunt", d->owner, d->port, d->name));
    start_hunt(d, PRE_HUNT);
  }
  return 0;
}

static int Fr2PiafsFramingDecode(piafs_detector* d, const vorn_u8* octets, int length) {
  if (d->mode == 1)
    return Fr2PiafsFramingDecode32(d, octets, length);
  // At 64K each octet is already a byte of the stream; the rest of the block is ignored once a
  // frame is complete.
  for (int i = 0; i < length; i++)
    if (take_byte(d, octets[i]))
      return 1;
  return 0;
}

// Returns 15 or 13 for the detected protocol, or 0 when no frame is complete yet. rate and
// rate_code are written only on a hit, so the caller must not read them after a 0.
int piafs_detector_process(piafs_detector* detectors, const vorn_u8* data, int length, vorn_u32* rate,
                           vorn_u8* rate_code) {
  for (int at = 0; at < length; at += PIAFS_BLOCK_MAX) {
    int n = length - at < PIAFS_BLOCK_MAX ? length - at : PIAFS_BLOCK_MAX;
    // The reversed octets go into work, so the caller's data stays as received and both detectors
    // share one conversion.
    for (int i = 0; i < n; i++)
      work[i] = invert_byte_table[data[at + i]];
    // The 64K detector sees each block first; if it completes a frame, the 32K one is not given
    // that block.
    for (int k = 0; k < 2; k++) {
      piafs_detector* d = &detectors[k];
      if (Fr2PiafsFramingDecode(d, work, n)) {
        *rate = d->rate;
        *rate_code = d->rate_code;
        return d->protocol;
      }
    }
  }
  return 0;
}
