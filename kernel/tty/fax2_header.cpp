/* The page header line the card prints on each sent page: the +FPH template in up to three parts
 * (left, centre, right, cut at apostrophes) with its % fields filled from +FTD and the ids. */
#include <string.h>

#include "at.h"
#include "fax.h"
#include "port.h"
#include "vorn_dbg.h"

// Turns the page header template into one line of text for the record that fax2CmdDT sends.
// fax2CreateHeaderLine cuts the template into parts and runs print_page_header over them twice:
// first without output, to learn their widths and whether a page number is wanted, then into the
// blank line at the places worked out from those widths. Date, ids and template come from the
// port's context, the remote id from the call's work area.
#define PAGE_NUMBER_ROOM 10

// Returns a pointer into id, not a copy, and the text is not ended at the new length: "  123 "
// gives a pointer to "123 " with length 3. An id of blanks gives 0.
const char* get_stripped_fax_id(const char* id, int* length) {
  while (*id == ' ')
    id++;
  int n = str_len(id);
  while (n && id[n - 1] == ' ')
    n--;
  *length = n;
  return id;
}

/* Hours 0..23 on a 12-hour clock: 12 for midnight and noon. */
static int twelve_hour(int hour) { return hour % 12 ? hour % 12 : 12; }

// Writes at most room characters and no closing zero; with out null it just counts them. An
// apostrophe ends the part. page_number is set when %P occurs and is not cleared, so it gathers
// over several calls.
int print_page_header(Port* p, char* out, const char* part, int room, int* page_number, int* width) {
  const Fax2Context* c = &p->at.s.fax.c2;
  int n = 0;
  char field[48];
  for (const char* s = part; *s && *s != '\'' && n < room; s++) {
    if (*s != '%') {
      if (out)
        out[n] = *s;
      n++;
      continue;
    }
    s++;
    int space = 0, left = 0, zero = 0, w = 0;
    // Flags may come in any order. A leading 0 is taken here as a flag, so %02h has width 2 and
    // prints hour 9 as 09.
    for (;; s++) {
      if (*s == ' ') space = 1;
      else if (*s == '-') left = 1;
      else if (*s == '0') zero = 1;
      else break;
    }
    for (; *s >= '0' && *s <= '9'; s++)
      w = w < 40 ? w * 10 + (*s - '0') : w;
    if (!*s)
      break;
    int number = -1;
    const char* text = nullptr;
    int text_length = 0;
    switch (*s) {
      case 'd': number = c->day; break;
      case 'h': number = c->hour; break;
      case 'i': number = twelve_hour(c->hour); break;
      case 'M': number = c->minute; break;
      case 'm': number = c->month; break;
      case 'S': case 's': number = c->second; break;
      case 'Y': number = c->year; break;
      // Two digits for either century: 1998 gives -2 + 100 = 98, 2024 gives 24.
      case 'y': number = c->year - 2000 + (c->year < 2000 ? 100 : 0); break;
      case 'p': text = c->hour < 12 ? "am" : "pm"; text_length = 2; break;
      case 'R': case 'r': text = get_stripped_fax_id(fax2Work(p)->remote_id, &text_length); break;
      case 'T': case 't': text = get_stripped_fax_id(c->local_id, &text_length); break;
      // Prints nothing here; the caller reserves room instead.
      case 'P': *page_number = 1; continue;
      // Other characters stand for themselves, so %% prints one percent sign.
      default: text = s; text_length = 1; break;
    }
    if ((*s == 'R' || *s == 'r' || *s == 'T' || *s == 't') && !text_length) {
      text = " ";
      text_length = 1;
    }
    int length;
    if (number >= 0) {
      // Left alignment wins over zero filling.
      length = vorn_snprintf(field, sizeof(field), zero && !left ? "%0*d" : left ? "%-*d" : "%*d", w, number);
    } else {
      int pad = w > text_length ? w - text_length : 0;
      length = 0;
      if (!left)
        for (; pad > 0 && length < (int)sizeof(field) - 1; pad--)
          field[length++] = ' ';
      for (int i = 0; i < text_length && length < (int)sizeof(field) - 1; i++)
        field[length++] = text[i];
      for (; pad > 0 && length < (int)sizeof(field) - 1; pad--)
        field[length++] = ' ';
    }
    // This blank comes on top of the width: "% 3d" with day 7 takes four columns.
    if (space && n < room) {
      if (out)
        out[n] = ' ';
      n++;
    }
    for (int i = 0; i < length && n < room; i++, n++)
      if (out)
        out[n] = field[i];
  }
  *width = n;
  return n;
}

int fax2CreateHeaderLine(Port* p, char* line, int size) {
  const char* t = p->at.s.fax.c2.header;
  if (!t[0])
    return 0;
  int L = size < FAX_HEADER_LINE_MAX ? size : FAX_HEADER_LINE_MAX;
  // A line this short would have nothing left once the page number's columns are taken off.
  if (L <= 10)
    return 0;
  const char* parts[3] = {t, nullptr, nullptr};
  for (int i = 1; i < 3; i++) {
    const char* cut = str_chr(parts[i - 1], '\'');
    if (!cut)
      break;
    parts[i] = cut + 1;
  }
  int page_number = 0, widths[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++)
    if (parts[i])
      print_page_header(p, nullptr, parts[i], L, &page_number, &widths[i]);
  // The returned line is shorter by these columns, 70 instead of 80 for example, and the number
  // itself is not written here.
  if (page_number)
    L -= PAGE_NUMBER_ROOM;
  memset(line, ' ', L);
  int width;
  print_page_header(p, line, parts[0], L, &page_number, &width);
  if (parts[1]) {
    int w = widths[1] < L - 4 ? widths[1] : L - 4;
    // Equal space on both sides: a part 20 wide in a line of 70 starts at column 25.
    print_page_header(p, line + (L - w) / 2, parts[1], w, &page_number, &width);
  }
  if (parts[2]) {
    int w = widths[2] < L - 1 ? widths[2] : L - 1;
    // Ends at the line's last column: 15 wide in 70 starts at 55. Being written last, it covers
    // what it overlaps.
    print_page_header(p, line + L - w, parts[2], w, &page_number, &width);
  }
  DBG_TRC(("[%p:%s] page header", p, p->name));
  DBG_BLK((line, (unsigned long)L));
  return L;
}
