/* The incoming-call filter: calling numbers whose calls get a fixed protocol. */
#include "isdn_protocols.h"
#include "sys.h"

vorn_call_filter_table vorn_tty_call_filter;

/* A filter pattern matches a calling number that ends with it. */
static int tail_matches(const char* pattern, const char* number) {
  int p = str_len(pattern), n = str_len(number);
  return p > 0 && p <= n && !str_cmp(number + n - p, pattern);
}

int get_fixed_protocol(const char* calling) {
  vorn_u32 used = 0;
  for (int i = 0; i < N_CALL_FILTERS && used < vorn_tty_call_filter.count; i++) {
    const vorn_call_filter_entry* e = &vorn_tty_call_filter.entries[i];
    if (!e->number[0])
      continue;
    used++;
    if (e->protocol_index < PROTMAP_ROWS && tail_matches(e->number, calling))
      return protmap[e->protocol_index].id;
  }
  return -1;
}

const vorn_call_filter_entry* vorn_tty_isdn_get_call_filter_entry(int i) {
  if (i < 0 || i >= N_CALL_FILTERS || !vorn_tty_call_filter.count)
    return nullptr;
  return &vorn_tty_call_filter.entries[i];
}

static vorn_call_filter_entry* entry_of(const char* number, int length) {
  for (vorn_call_filter_entry& e : vorn_tty_call_filter.entries)
    if (e.number[0] && str_len(e.number) == length && !str_n_cmp(e.number, number, length))
      return &e;
  return nullptr;
}

/* The length of `word` when the text starts with it, letters in any case; else 0. */
static int starts_with(const char* text, const char* word) {
  int k = 0;
  while (word[k] && text[k] && (text[k] | 0x20) == (word[k] | 0x20))
    k++;
  return word[k] ? 0 : k;
}

/* The protocol row whose name the text starts with; of names that are prefixes of one another
 * the longest wins, so that "X.75v42bis" is not taken for "X.75". */
static int row_named(const char* text, int* length) {
  int best = -1, best_length = 0;
  for (int i = 0; i < PROTMAP_ROWS; i++) {
    int n = starts_with(text, protmap[i].long_name);
    if (n > best_length) {
      best = i;
      best_length = n;
    }
  }
  *length = best_length;
  return best;
}

int vorn_tty_isdn_set_call_filter_entry(const char* text) {
  const char* colon = str_chr(text, ':');
  int number_length = colon ? (int)(colon - text) : 0;
  if (number_length < 1 || number_length > 45)
    return -1;
  const char* name = colon + 1;
  vorn_call_filter_entry* e = entry_of(text, number_length);
  if (starts_with(name, "none")) {
    if (!e)
      return -1;
    e->number[0] = 0;
    vorn_tty_call_filter.count--;
    return number_length + 5;
  }
  int name_length = 0;
  int row = row_named(name, &name_length);
  if (row < 0)
    return -1;
  if (!e) {
    for (vorn_call_filter_entry& free : vorn_tty_call_filter.entries) {
      if (free.number[0])
        continue;
      e = &free;
      for (int i = 0; i < number_length; i++)
        e->number[i] = text[i];
      e->number[number_length] = 0;
      vorn_tty_call_filter.count++;
      break;
    }
    if (!e)
      return -1;
  }
  e->protocol_index = (vorn_u8)row;
  return number_length + 1 + name_length;
}
