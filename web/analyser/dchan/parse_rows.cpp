/*
 * Splits printed decoder text into table rows, one call of fill_ie for each row. FillRow works on
 * a private copy of the cursor, and fill_ie stores it back only after success, so a failed call
 * leaves the caller's cursor where it was. Strings are allocated one by one into the row, which is
 * cleared first so that a failure halfway can free exactly what was filled. Callers repeat fill_ie
 * until it returns -1 and later hand the list to free_ie.
 */
#include "dchan/parse_rows.h"

#include <cstring>
#include <new>
#include <string_view>

#include "vorn_exception.h"
#include "vorn_ptr.h"

namespace {

constexpr std::string_view kCaptionOctet = " ";
constexpr std::string_view kCaptionHex = "xx";
constexpr std::string_view kCaptionBits = "--------";

/* A NUL-terminated copy in a buffer the row owns. */
char* CopyText(std::string_view text) {
  vornPtr copy(static_cast<int>(text.size()) + 1);
  std::memcpy(static_cast<char*>(copy), text.data(), text.size());
  copy[static_cast<int>(text.size())] = 0;
  return reinterpret_cast<char*>(copy.Release());
}

// The string goes back to a vornPtr that dies at once, the counterpart of the Release in CopyText.
// Nulling the pointer lets FreeRow run again on the same row.
void FreeText(char*& text) {
  if (text != nullptr) vornPtr owner(text);
  text = nullptr;
}

void FreeRow(_vorn_dchan_msg_parse_entry& row) {
  FreeText(row.octet);
  FreeText(row.hex);
  FreeText(row.bits);
  FreeText(row.note);
  FreeText(row.caption);
}

/* The text up to the next tab of the line; empty when the line ends first. */
std::string_view Column(std::string_view& line) {
  const std::size_t tab = line.find('\t');
  // A column must be closed by a tab, so leftover text without one also gives an empty result,
  // which FillRow rejects.
  if (tab == std::string_view::npos) return {};
  const std::string_view column = line.substr(0, tab);
  line.remove_prefix(tab);
  while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
  return column;
}

bool AtLineStart(char c) { return c == '\t' || c == '\n' || c == '\0'; }

/* Fills the row from the cursor, allocating as it goes; throws when memory runs out. */
int FillRow(char*& text, _vorn_dchan_msg_parse_entry& row) {
  if (*text == '\t') {
    while (*text == '\t') ++text;
    const char* newline = std::strchr(text, '\n');
    if (newline == nullptr || newline == text) return -1;
    row.caption = CopyText(std::string_view(text, static_cast<std::size_t>(newline - text)));
    text += newline - text + 1;
    if (AtLineStart(*text)) {
      // A caption with no octet line under it is a row of its own.
      row.octet = CopyText(kCaptionOctet);
      row.hex = CopyText(kCaptionHex);
      row.bits = CopyText(kCaptionBits);
      // The string moves from caption to note; leaving both pointers set would make FreeRow free
      // it twice.
      row.note = row.caption;
      row.caption = nullptr;
      return 0;
    }
  }

  const char* newline = std::strchr(text, '\n');
  const std::size_t length = newline != nullptr ? static_cast<std::size_t>(newline - text) : std::strlen(text);
  std::string_view line(text, length);
  const std::string_view octet = Column(line);
  const std::string_view hex = Column(line);
  const std::string_view bits = Column(line);
  // The note keeps its own tabs: " 3\t50\t-101----\tF\tFive" gives the note "F\tFive".
  const std::string_view note = line;
  // A caption may already be allocated here; fill_ie frees it on the -1.
  if (octet.empty() || hex.empty() || bits.empty() || note.empty()) return -1;

  row.octet = CopyText(octet);
  row.hex = CopyText(hex);
  row.bits = CopyText(bits);
  row.note = CopyText(note);
  text += length + (newline != nullptr ? 1 : 0);
  return 0;
}

}  // namespace

int fill_ie(char** cursor, _vorn_dchan_msg_parse_entry* row) {
  if (cursor == nullptr || *cursor == nullptr || row == nullptr || **cursor == '\0') return -1;
  *row = {};
  char* text = *cursor;
  int result = -1;
  try {
    result = FillRow(text, *row);
  } catch (const vornException&) {
    result = -1;
  } catch (const std::bad_alloc&) {
    result = -1;
  }
  if (result != 0) {
    FreeRow(*row);
    return -1;
  }
  *cursor = text;
  return 0;
}

void move_to_next(char** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return;
  while (**cursor == '\t') ++*cursor;
}

void free_ie(_vorn_dchan_msg_parse_entry* rows) {
  if (rows == nullptr) return;
  for (_vorn_dchan_msg_parse_entry* row = rows; row->octet != nullptr; ++row) FreeRow(*row);
}
