/*
 * Drives the decoders from tests and turns what they produce into values that compare with ==.
 * OfferElement runs one element decoder on a small message, while DecodeLine sends a complete
 * trace line through translate_message. Rows come back as C strings owned by the row list;
 * TakeRows copies them into Row objects and frees the list, so tests never hold raw row memory.
 * ExpectedRows, OctetRow and CaptionRow build the other side of a comparison in the same form.
 */
#include "decoder_test_support.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "dchan/trace_line_decoder.h"

namespace {

// The list must end with a row whose octet is null, because both this loop and free_ie look for
// it. The strings are copied before free_ie releases them, and a null caption becomes nullopt
// rather than an empty string.
std::vector<Row> TakeRows(_vorn_dchan_msg_parse_entry* rows) {
  std::vector<Row> taken;
  for (const _vorn_dchan_msg_parse_entry* row = rows; row->octet != nullptr; ++row)
    taken.push_back({row->octet, row->hex, row->bits, row->note,
                     row->caption != nullptr ? std::optional<std::string>(row->caption) : std::nullopt});
  free_ie(rows);
  return taken;
}

}  // namespace

ElementOutput OfferElement(CIE_Base& decoder, const std::vector<unsigned short>& element) {
  std::vector<unsigned short> message = {0x08, 0x01, 0x01, 0x05};
  const int position = static_cast<int>(message.size());
  message.insert(message.end(), element.begin(), element.end());
  // A set top bit in the identifier marks an element of a single octet, which has no length octet.
  const bool single = !element.empty() && (element[0] & 0x80) != 0;
  // The 2 are the identifier and length octets. For {0x04, 0x05, 0x80} one content octet is
  // present, so the stated length of 5 is cut to 1.
  const int present = static_cast<int>(message.size()) - position - 2;
  const int length = single ? 0 : std::min<int>(element.size() > 1 ? element[1] : 0, present);
  decoder.Offer(message.data(), static_cast<int>(message.size()), position, length);
  // The identifier the decoder loop passes: bits 5-7 for shift and congestion level, else bits 1-7.
  const unsigned short kind = element.empty() ? 0 : (element[0] >> 4) & 7;
  unsigned short identifier = element.empty() ? 0 : element[0] & 0x7F;
  // 0x95 has kind 1 and is passed as 1, whereas 0xA1 has kind 2 and keeps its low seven bits,
  // 0x21.
  if (single && (kind == 1 || kind == 3)) identifier = kind;
  std::ostringstream out;
  const int result = decoder.Translate(identifier, out, 0);
  return {result, out.str()};
}

// Empty columns are kept, unlike in fill_ie, which treats a run of tabs as one: "\t\t\tSETUP"
// gives three empty strings and "SETUP".
std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> columns;
  std::string::size_type start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    // Without a further tab the count is huge, and substr cuts it to the rest of the line.
    columns.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return columns;
    start = tab + 1;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

DecodedLine DecodeLine(const std::string& line, int row_count) {
  // translate_message takes a plain char pointer, so it gets a writable, NUL-terminated copy of
  // the line.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  std::vector<char> text(65536);
  char label[128] = "";
  // The rows start out zeroed, so entries that are not filled have a null octet and end the list.
  std::vector<_vorn_dchan_msg_parse_entry> rows(static_cast<std::size_t>(row_count));
  char* message = nullptr;
  DecodedLine decoded;
  decoded.result = translate_message(buffer.data(), &message, &decoded.direction, &decoded.colour, label,
                                     sizeof(label), text.data(), static_cast<unsigned>(text.size()), rows.data(),
                                     row_count);
  decoded.label = label;
  if (message != nullptr) decoded.message = message;
  decoded.rows = TakeRows(rows.data());
  return decoded;
}

// GoogleTest finds this by argument lookup and uses it to show rows in failure messages.
void PrintTo(const Row& row, std::ostream* out) {
  *out << '[' << row.octet << '|' << row.hex << '|' << row.bits << '|' << row.note << '|'
       << (row.caption ? *row.caption : "(no caption)") << ']';
}

Row OctetRow(const std::string& octet, const std::string& hex, const std::string& bits, const std::string& note,
             std::optional<std::string> caption) {
  return {octet, hex, bits, note, std::move(caption)};
}

// These fillers must match the ones FillRow uses for a caption without an octet line.
Row CaptionRow(const std::string& caption) { return {" ", "xx", "--------", caption, std::nullopt}; }


std::vector<Row> ExpectedRows(const std::string& table) {
  std::vector<Row> rows;
  for (const std::string& line : Lines(table)) {
    std::vector<std::string> columns;
    std::string::size_type start = 0;
    for (auto bar = line.find('|'); bar != std::string::npos; bar = line.find('|', start)) {
      columns.push_back(line.substr(start, bar - start));
      start = bar + 1;
    }
    columns.push_back(line.substr(start));
    // Short lines are padded to four columns so that the indexing below stays in range; a fifth
    // column is the caption.
    columns.resize(std::max<std::size_t>(columns.size(), 4));
    rows.push_back({columns[0], columns[1], columns[2], columns[3],
                    columns.size() > 4 ? std::optional<std::string>(columns[4]) : std::nullopt});
  }
  return rows;
}

std::vector<Row> RowsOf(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  // Each successful fill_ie consumes at least one character, so the rows cannot run out before the
  // text does, and there is room for the end marker.
  std::vector<_vorn_dchan_msg_parse_entry> rows(buffer.size() + 1);
  char* cursor = buffer.data();
  std::size_t count = 0;
  while (fill_ie(&cursor, &rows[count]) == 0) ++count;
  // The loop also ends at a malformed line, so lines after it are missing from the result.
  rows[count].octet = nullptr;
  return TakeRows(rows.data());
}

std::vector<std::string> FieldTexts(const std::vector<Row>& rows, const std::string& octet, const std::string& field) {
  std::vector<std::string> texts;
  for (const Row& row : rows) {
    if (row.octet != octet) continue;
    const auto tab = row.note.find('\t');
    // Without a tab the position is npos and substr yields the whole note, so a field that has
    // just a name matches too and adds an empty text.
    if (row.note.substr(0, tab) != field) continue;
    texts.push_back(tab == std::string::npos ? "" : row.note.substr(tab + 1));
  }
  return texts;
}

std::string HexDump(const std::vector<unsigned short>& octets) {
  std::string dump;
  char pair[4];
  for (unsigned short octet : octets) {
    // The buffer fits a blank, two digits and the NUL; the mask keeps a 16-bit cell to two digits.
    // {8, 1} gives " 08 01", with the leading blank.
    std::snprintf(pair, sizeof(pair), " %02X", octet & 0xFF);
    dump += pair;
  }
  return dump;
}
