// The card log page: the card's next entries, one line each, formatted as the card logged them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "page_text.h"
#include "value_adapters.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"
#include "vorns_control.h"
#include "xlog/xlog.h"

static const char* const unit = "src/value";

// The sizes belong together: the entry starts at byte 16, its text 6 bytes later, and 16 + 6 + 122
// is 144, the end of the block. A longer text size would read past the block.
enum : int {
  vornXlogBlockSize = 144,
  vornXlogBlockEntry = 16,  // where the entry lies in the block
  vornXlogTextSize = 122,   // a text entry's text, from entry byte 6
  vornXlogFewestLines = 22,
};

enum : unsigned char { vornXlogHasEntry = 0xFF, vornLogText = 1, vornLogRecord = 2 };

std::string vorn_xlog_entry_line(const unsigned char* entry) {
  char line[vornXlogLineSize];
  // The time is in milliseconds, with its high word at entry byte 2 and its low word at byte 4. It
  // is printed as hours, seconds within the hour and milliseconds: words 76 and 44387 make
  // 5025123, shown as "    1:1425:123".
  unsigned int t = static_cast<unsigned int>(vorn_word2le(entry + 2)) << 16 | vorn_word2le(entry + 4);
  unsigned int s = t / 1000;
  int n = entry[1] != 0 ? snprintf(line, sizeof(line), "%5u:%04d:%03d - P(%d)", s / 3600, static_cast<int>(s % 3600),
                                   static_cast<int>(t % 1000), entry[1])
                        : snprintf(line, sizeof(line), "%5u:%04d:%03d - ", s / 3600, static_cast<int>(s % 3600),
                                   static_cast<int>(t % 1000));
  // The head is copied out of the buffer now, because the cases below use the same buffer again.
  std::string text(line, static_cast<size_t>(n));
  switch (entry[0]) {
    case vornLogText: {
      // A text that fills the entry has no terminator: it ends with the entry.
      const char* from = reinterpret_cast<const char*>(entry + 6);
      text.append(from, strnlen(from, vornXlogTextSize));
      text += "\n";
      break;
    }
    case vornLogRecord: {
      vorn_xlog_record record;
      memcpy(record.bytes, entry + 6, sizeof(record.bytes));
      // xlog writes over the head in the buffer, which the string already holds. Its room is
      // reduced by the head's length so that both together stay within vornXlogLineSize, and its
      // result is the number of characters to append.
      text.append(line, xlog(line, sizeof(line) - text.size(), &record));
      break;
    }
    default:
      snprintf(line, sizeof(line), "ERROR: unknown log_code 0x%02X\n", entry[0]);
      text += line;
  }
  return text;
}

// The limit never falls below 22 lines: 10 becomes 22, while 50 stays 50. PathValue relies on a
// positive limit.
vornValueAdapterXlog::vornValueAdapterXlog(const char* cfg, const char* name, int maxLines, const char* path)
    : vornValueAdapterPage(cfg, name, path), maxLines(maxLines < vornXlogFewestLines ? vornXlogFewestLines : maxLines) {}

// Why the card gave no entry: nothing logged (the value's own text), or the card cannot be read.
static std::string emptyLogMessage(int adapter, bool readSucceeded, const char* nothingLogged) {
  if (readSucceeded) return nothingLogged;
  // errno is saved before the next card call, which may change it.
  int error = errno;
  char state[256];
  // The card's own state explains more than an error number, so it is asked for first. The text of
  // errno is used only when the state cannot be read either.
  if (vorns_get_card_properties(adapter, "card state", state, sizeof(state)) > 0)
    return std::string("Error: wrong adapter state '") + state + "'.";
  return std::string("Error: '") + (error != 0 ? strerror(error) : "access failed") + "'.";
}

void vornValueAdapterXlog::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  int adapter = AdapterNumber(ns);
  // This also catches the -1 of a page without a clone.
  if (adapter < 1) VORN_THROW(unit, vornExcBadArguments, 0, cfg);
  std::string log;
  bool readSucceeded = false;
  int i = 0;
  bool more = true;
  while (more) {
    // The block is cleared for each read, so that the mark of the entry before cannot pass for a
    // new entry.
    unsigned char block[vornXlogBlockSize] = {};
    // Cleared so that a value found after a failure comes from this read and not from an earlier
    // call.
    errno = 0;
    int r = vorns_get_card_properties(adapter, "xlog", block, sizeof(block));
    // Two things end the loop: a read that works but brings no entry mark, which is the end of the
    // log, and a read that fails. readSucceeded keeps them apart for the message.
    more = r > 0 && block[1] == vornXlogHasEntry;
    if (more)
      log += vorn_xlog_entry_line(block + vornXlogBlockEntry);
    else
      readSucceeded = r > 0;
    more = ++i < maxLines && more;
  }
  if (i >= maxLines) log += "\n -- MORE --\n";
  // Here path is no file path but the text shown for an empty log. Once any entry was read, the
  // entries are shown and a later read failure is not reported.
  const std::string shown = log.empty() ? emptyLogMessage(adapter, readSucceeded, path) : log;
  ReplacePlaceholder(page, vorn_trace_html(shown.c_str(), shown.size()).c_str());
  // cfg serves as a second marker name, which receives the adapter number.
  page.Replace(("@" + std::string(cfg) + "@").c_str(), std::to_string(adapter).c_str());
}

vornValue* vorn_create_xlog_value(const vornValueBlock& block) {
  return new vornValueAdapterXlog(block.cfg, block.name, static_cast<int>(strtol(block.defaultText, nullptr, 10)),
                                  block.path);
}
