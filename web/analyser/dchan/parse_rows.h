/* The rows of the D-channel page: the decoded text split into octet, hex, bit pattern, note and
 * the caption above the row. */
#pragma once

/* Five strings owned by the row (from fill_ie until free_ie). A row whose octet is null ends a
 * row list. */
struct _vorn_dchan_msg_parse_entry {
  char* octet;
  char* hex;
  char* bits;
  char* note;
  char* caption;
};

/* One row from the text at the cursor, which then points at the next line. 0 on success; -1 at
 * the end of the text, on a malformed line or when memory runs out (the row then owns nothing). */
int fill_ie(char** cursor, _vorn_dchan_msg_parse_entry* row);

/* Moves the cursor past consecutive tabs. */
void move_to_next(char** cursor);

/* Frees the strings of every row up to the one that ends the list. */
void free_ie(_vorn_dchan_msg_parse_entry* rows);
