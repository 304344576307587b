/* +MS: which modulations the card's analogue modem may use, at which rates, and whether it falls
 * back to slower ones; kept in the modem option block that every dial and answer hands on. */
#include <string.h>

#include "at.h"
#include "port.h"
#include "vorn_dbg.h"

/* Offsets in the modem option block. */
constexpr int O_MS_ACTIVE = 0;
// The fields at 14 and at 18 to 24 take two bytes, those at 28, 32 and 40 take four, low byte
// first; the others are single bytes. A new field must not overlap these spans.
constexpr int O_MS_DISABLED = 14;
constexpr int O_MS_ENABLED = 16;
constexpr int O_MS_NEGOTIATION = 17;
constexpr int O_MS_RX_MIN = 18;
constexpr int O_MS_RX_MAX = 20;
constexpr int O_MS_TX_MIN = 22;
constexpr int O_MS_TX_MAX = 24;
constexpr int O_MS_ROW = 28;
constexpr int O_MS_AUTO = 32;
constexpr int O_MS_MOD_OPTION = 36;
constexpr int O_MS_RESERVED = 40;
constexpr int O_MS_BELL = 44;
constexpr int O_MS_FAX = 45;

/* The rate lists, each with the list automatic mode falls back to. */
enum rate_list_id { R_NONE = -1, R_V90, R_V34, R_V32BIS, R_V32, R_V22BIS, R_V22, R_V21, R_V23, R_B103, R_B212A,
                    R_V29F, R_V22BISF, R_V22F };

static const vorn_u16 v34_rates[] = {33600, 31200, 28800, 26400, 24000, 21600, 19200,
                                     16800, 14400, 12000, 9600,  7200,  4800,  2400};
static const vorn_u16 v32bis_rates[] = {14400, 12000, 9600, 7200, 4800};
static const vorn_u16 v32_rates[] = {9600, 4800};
static const vorn_u16 v22bis_rates[] = {2400, 1200};
static const vorn_u16 r1200[] = {1200};
static const vorn_u16 r300[] = {300};
static const vorn_u16 v29f_rates[] = {9600, 7200, 4800, 2400};

struct rate_list {
  const vorn_u16* rates; /* null: the V.90 rule */
  int count;
  int fallback;
};

#define RATES(a) a, (int)(sizeof(a) / sizeof(a[0]))
// Indexed by rate_list_id, so the rows must stay in the order of that enum. The last column chains
// to the next list until R_NONE, for example V.32 to V.22bis to V.22 to V.21.
static const rate_list rate_lists[] = {
    {nullptr, 0, R_V34},           {RATES(v34_rates), R_V32BIS}, {RATES(v32bis_rates), R_V32},
    {RATES(v32_rates), R_V22BIS},  {RATES(v22bis_rates), R_V22}, {RATES(r1200), R_V21},
    {RATES(r300), R_NONE},         {RATES(r1200), R_NONE},       {RATES(r300), R_NONE},
    {RATES(r1200), R_NONE},        {RATES(v29f_rates), R_V22BISF}, {RATES(v22bis_rates), R_V22F},
    {RATES(r1200), R_NONE},
};
#undef RATES

// One selectable modulation. tx and rx name the lists its rates are checked against, bit is 0
// where the disabled word has no bit for it, and rows of one group pool their option and reserved
// bits in automatic mode.
struct mod_norm {
  int number;   /* the numeric +MS code */
  const char* name;
  vorn_u16 bit; /* in the disabled-modulation word */
  vorn_u8 option;
  int tx;
  int rx;
  vorn_u8 mod_option;
  vorn_u32 reserved;
  int group;
};

// The order matters twice. A number picks its first row, so 12 means v90a and 9 means v32, not
// v29f; and automatic mode disables the modulations listed above the selected row, so faster ones
// must come before those they fall back to.
static const mod_norm mod2norm[] = {
    {12, "v90a", 0x0080, 0x04, R_V34, R_V90, 0, 0, 0},
    {12, "v90d", 0x0080, 0, R_V90, R_V34, 0, 0, 0},
    {12, "v90", 0x0080, 0, R_V90, R_V34, 0, 0, 0},
    {11, "v34", 0x0040, 0, R_V34, R_V34, 0, 0, 0},
    {10, "v32b", 0x0020, 0, R_V32BIS, R_V32BIS, 0, 0, 0},
    {9, "v32", 0x0010, 0, R_V32, R_V32, 0, 0, 0},
    {2, "v22b", 0x0008, 0, R_V22BIS, R_V22BIS, 0, 0, 0},
    {1, "v22", 0x0004, 0, R_V22, R_V22, 0, 0, 0},
    {3, "v23c", 0x0002, 0, R_V23, R_V23, 0, 0, 0},
    {3, "v23", 0x0002, 0, R_V23, R_V23, 0, 0, 0},
    {0, "v21", 0x0001, 0, R_V21, R_V21, 0, 0, 0},
    {69, "b212a", 0x0200, 0, R_B212A, R_B212A, 0, 0, 0},
    {64, "b103", 0x0100, 0, R_B103, R_B103, 0, 0, 0},
    {9, "v29f", 0, 0x20, R_V29F, R_V29F, 0, 0, 2},
    {2, "v22bf", 0, 0x10, R_V22BISF, R_V22BISF, 0, 0, 2},
    {1, "v22f", 0, 0x08, R_V22F, R_V22F, 0, 0, 2},
    {14, "v23hdx", 0, 0, R_B212A, R_B212A, 0x40, 2, 1},
    {15, "v23hdxon", 0, 0, R_B212A, R_B212A, 0x40, 4, 1},
};
constexpr int mod_norms = (int)(sizeof(mod2norm) / sizeof(mod2norm[0]));

/* 28000..56000 in the steps a V.90 line runs at. */
static int vorn_check_v90_speed(vorn_u32 rate) {
  vorn_u32 rest = rate % 4000;
  if (rate < 28000 || rate > 56000)
    return -1;
  // The steps are a third of 4000 apart, so the remainder is 0, about 1333 or about 2667. The
  // ranges also admit rates cut to hundreds: 29333 and 29300 both pass, 29000 does not.
  return rest == 0 || (rest >= 1300 && rest <= 1333) || (rest >= 2600 && rest <= 2667) ? 0 : -1;
}

static int vorn_check_speed(int list, vorn_u32 rate, int automatic) {
  // 0 stands for "no limit given" and fits any modulation.
  if (!rate)
    return 0;
  // With automatic set, a rate may also come from a slower list on the fallback chain. 1200 passes
  // for V.90 because V.22bis has it; with automatic off the search ends after the first list and
  // 1200 is refused.
  for (; list != R_NONE; list = automatic ? rate_lists[list].fallback : R_NONE) {
    const rate_list& l = rate_lists[list];
    // The V.90 list has no table and a count of 0, so this rule replaces the loop below.
    if (!l.rates && !vorn_check_v90_speed(rate))
      return 0;
    for (int i = 0; i < l.count; i++)
      if (l.rates[i] == rate)
        return 0;
  }
  return -1;
}

// Written byte by byte, low byte first, so the fields need no alignment and do not depend on the
// processor's byte order.
static void put16(vorn_u8* at, vorn_u32 v) {
  at[0] = (vorn_u8)v;
  at[1] = (vorn_u8)(v >> 8);
}
static void put32(vorn_u8* at, vorn_u32 v) {
  put16(at, v);
  put16(at + 2, v >> 16);
}
static vorn_u32 get16(const vorn_u8* at) { return at[0] | (at[1] << 8); }
static vorn_u32 get32(const vorn_u8* at) { return get16(at) | (get16(at + 2) << 16); }

int atPlusMSQuery(Port* p, AtSettings* s) {
  const vorn_u8* o = s->p + P_OPTIONS;
  vorn_u32 row = get32(o + O_MS_ROW);
  // The row indexes mod2norm below, so a value outside the table gets the fixed answer too, as
  // does a block that is not active, for example after a plain +MS=v90.
  if (!o[O_MS_ACTIVE] || row >= (vorn_u32)mod_norms) {
    atRspStr(p, "\r\nV90,1,300,56000,300,56000,300,56000,300,56000");
    return AT_OK;
  }
  vorn_snprintf(p->at.scratch, sizeof(p->at.scratch), "\r\n%s,%d,%d,%d,%d,%d", mod2norm[row].name,
                (int)get32(o + O_MS_AUTO), (int)get16(o + O_MS_RX_MIN), (int)get16(o + O_MS_RX_MAX),
                (int)get16(o + O_MS_TX_MIN), (int)get16(o + O_MS_TX_MAX));
  atRspStr(p, p->at.scratch);
  return AT_OK;
}

int atPlusMSTest(Port* p, AtSettings*) {
  atRspStr(p, "\r\n(12|V90|V90D|V90A, 11|V34, 10|V32B, 9|V32, 2|V22B, 1|V22, 3|V23, 0|V21, 69|B212A, 64|B103, "
              "14|V23HDX, 15|V23HDXON), (0,1), (300-56000), (300-56000), (300-56000), (300-56000)");
  return AT_OK;
}

/* The row a number names (its first), or the row whose name is the longest prefix of the text. */
static int find_norm(const char** c) {
  int number = atNumArg(c);
  int found = -1, found_length = 0;
  for (int i = 0; i < mod_norms; i++) {
    if (number >= 0) {
      if (mod2norm[i].number == number)
        return i;
      continue;
    }
    int length = str_len(mod2norm[i].name);
    // Taking the longest match keeps "v22bf" from being read as "v22" or "v22b", whatever the row
    // order.
    if (length > found_length && !str_n_cmp(*c, mod2norm[i].name, length)) {
      found = i;
      found_length = length;
    }
  }
  *c += found_length;
  return found;
}

/* The modulations a selection disables and the options it enables (see the block's layout). */
static void select_modulations(int row, int automatic, vorn_u16* disabled, vorn_u8* enabled, vorn_u32* reserved) {
  const mod_norm& selected = mod2norm[row];
  vorn_u16 all_bits = 0;
  *disabled = 0;
  *enabled = automatic ? 0 : selected.option;
  *reserved = automatic ? 0 : selected.reserved;
  // This pass covers the whole table even in automatic mode, because all_bits must hold each
  // defined bit before the unused ones are worked out below.
  for (int i = 0; i < mod_norms; i++) {
    all_bits |= mod2norm[i].bit;
    if (automatic && mod2norm[i].group == selected.group) {
      *enabled |= mod2norm[i].option;
      *reserved |= mod2norm[i].reserved;
    }
  }
  // Automatic mode disables just what stands above the selected row; otherwise the other
  // modulations all go. For v34 that is 0x0080 in automatic mode and 0x03BF without it, before the
  // unused bits are added.
  for (int i = 0; i < (automatic ? row : mod_norms); i++) {
    // Rows can share a bit, as the three V.90 ones do, and comparing bits instead of rows keeps
    // the selected modulation from disabling itself. A fax row has bit 0, so each bit met here is
    // disabled.
    if (mod2norm[i].bit != selected.bit)
      *disabled |= mod2norm[i].bit;
    if (mod2norm[i].option != selected.option)
      *enabled &= (vorn_u8)~mod2norm[i].option;
  }
  // Once something is disabled, the bits no row uses are set as well: v34 ends as 0xFC80 in
  // automatic mode and 0xFFBF without it. With nothing disabled the word stays 0, which the active
  // test in atPlusMSSet relies on.
  if (*disabled)
    *disabled |= (vorn_u16)~all_bits;
}

/* +MS=norm[,automatic[,rx min[,rx max[,tx min[,tx max]]]]]. Parameters end with the command: a
 * comma behind a ';' belongs to the next one. */
int atPlusMSSet(Port* p, AtSettings* s, const char** c) {
  int row = find_norm(c);
  if (row < 0)
    return AT_ERROR;
  // Defaults for parameters left off the end: automatic on, no rate limits.
  int values[5] = {1, 0, 0, 0, 0};
  for (int& value : values) {
    const char* comma = *c;
    // Text between the last value read and the comma is passed over. At a ';' or the end of the
    // text the search stops, *c stays where it was and the remaining values keep their defaults.
    while (*comma && *comma != ',' && *comma != ';')
      comma++;
    if (*comma != ',')
      break;
    *c = comma + 1;
    value = atNumArg(c);
    if (value < 0)
      return AT_ERROR;
  }
  const int automatic = values[0], rx_min = values[1], rx_max = values[2], tx_min = values[3], tx_max = values[4];
  const mod_norm& norm = mod2norm[row];
  // The block is written after these checks, so a refused command leaves the earlier selection
  // intact. Minimum and maximum are compared when both are given, since 0 means no limit.
  if (automatic > 1 || vorn_check_speed(norm.rx, rx_min, automatic) || vorn_check_speed(norm.rx, rx_max, automatic) ||
      vorn_check_speed(norm.tx, tx_min, automatic) || vorn_check_speed(norm.tx, tx_max, automatic) ||
      (rx_min && rx_max && rx_min > rx_max) || (tx_min && tx_max && tx_min > tx_max))
    return AT_ERROR;

  vorn_u16 disabled;
  vorn_u8 enabled;
  vorn_u32 reserved;
  select_modulations(row, automatic, &disabled, &enabled, &reserved);
  vorn_u8* o = s->p + P_OPTIONS;
  put16(o + O_MS_DISABLED, disabled);
  o[O_MS_ENABLED] = enabled;
  put16(o + O_MS_RX_MIN, rx_min);
  put16(o + O_MS_RX_MAX, rx_max);
  put16(o + O_MS_TX_MIN, tx_min);
  put16(o + O_MS_TX_MAX, tx_max);
  put32(o + O_MS_ROW, row);
  put32(o + O_MS_AUTO, automatic);
  o[O_MS_MOD_OPTION] = norm.mod_option;
  put32(o + O_MS_RESERVED, reserved);
  o[O_MS_BELL] = norm.bit == 0x0200 || norm.bit == 0x0100;
  // Set for the options of v22f, v22bf and v29f; the 0x04 of v90a leaves it clear.
  o[O_MS_FAX] = norm.option == 0x08 || norm.option == 0x10 || norm.option == 0x20;
  // Active means that something differs from an unrestricted modem. The negotiation byte is not
  // written here but counts too, so a value already there keeps the block active.
  o[O_MS_ACTIVE] = o[O_MS_NEGOTIATION] || disabled || enabled || rx_min || rx_max || tx_min || tx_max ||
                   norm.mod_option || reserved;

  DBG_TRC(("[%p:%s] +MS command", p, p->name));
  DBG_TRC(("[%p:%s] automode=%d", p, p->name, automatic));
  DBG_TRC(("[%p:%s] negotiation=%04x", p, p->name, o[O_MS_NEGOTIATION]));
  DBG_TRC(("[%p:%s] disabled=%04x", p, p->name, disabled));
  DBG_TRC(("[%p:%s] enabled =%04x", p, p->name, enabled));
  DBG_TRC(("[%p:%s] RX(min,max): %d - %d", p, p->name, rx_min, rx_max));
  DBG_TRC(("[%p:%s] TX(min,max): %d - %d", p, p->name, tx_min, tx_max));
  DBG_TRC(("[%p:%s] modulation options: %02x", p, p->name, norm.mod_option));
  DBG_TRC(("[%p:%s] reserved modulation: %08x", p, p->name, reserved));
  DBG_TRC(("[%p:%s] ATB%s, BELL: %s, AT$F%d, F: %s", p, p->name, o[O_B] ? "0" : "1", o[O_MS_BELL] ? "Y" : "N",
           o[O_DOLLAR_F], o[O_MS_FAX] ? "Y" : "N"));
  return AT_OK;
}
