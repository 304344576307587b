/*
 * Takes a D-channel trace line from the query and shows it decoded, as assignments for the page's
 * script. ParseValue keeps the line and the page offset in two strings the object owns. PathValue
 * gives a copy of the line to translate_message, turns the decoded rows into script text with
 * scriptBlock and fills the placeholders. It throws while the line is empty, so a query has to be
 * parsed first.
 */
#include <memory>
#include <string>

#include "dchan/trace_line_decoder.h"
#include "namespace.h"
#include "page_text.h"
#include "text_copy.h"
#include "trace_values.h"
#include "trace_viewer.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"

static const char* const unit = "src/value";
static const int labelSize = 128;
static const int textSize = 65536;
static const int rowCount = 512;

vornValueDSS1::vornValueDSS1(const char* cfg, const char* name) : vornValueShowOnly(cfg, name, vornMethodHot, "") {
  line = vorn_copy_text("", unit);
  try {
    // If this copy throws, the destructor does not run, as the object is not yet complete; line is
    // therefore released by hand before the exception goes on.
    offset = vorn_copy_text("0", unit);
  } catch (...) {
    delete[] line;
    throw;
  }
}

vornValueDSS1::~vornValueDSS1() {
  delete[] line;
  delete[] offset;
}

int vornValueDSS1::ParseValue(const vornNamespace&, const char* query) {
  char* field = ::ParseString(query, name);
  // Tested before the old line is released: a query without the field throws and leaves the
  // earlier line in place.
  if (field == nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, name);
  delete[] line;
  line = field;
  // The offset is optional; without it the earlier value stays, which is "0" at first.
  if (char* page = ::ParseString(query, "offset")) {
    delete[] offset;
    offset = page;
  }
  return 0;
}

namespace {

// The decoder's rows belong to the page until free_ie.
struct DecodedRows {
  // Zeroed at the start, so free_ie finds defined rows even when the decoder fails before it fills
  // one.
  _vorn_dchan_msg_parse_entry rows[rowCount] = {};
  ~DecodedRows() { free_ie(rows); }
};

// Appends "OBJECT FIELD = "TEXT";" as a line of the script.
void appendString(std::string& block, const std::string& object, const char* field, const char* text) {
  block.append(object).append(field).append(" = \"");
  vorn_append_script_string(block, text);
  block.append("\";\n");
}

// The page's script data, built in one string: a long message has hundreds of rows.
std::string scriptBlock(const char* label, int direction, const char* message, int colour,
                        const _vorn_dchan_msg_parse_entry* rows) {
  std::string block = "\n\n";
  block.reserve(4096);
  appendString(block, {}, "label", label);
  // The page counts a sent message as 1, the decoder as 0.
  block.append("direction = ").append(direction == 0 ? "1" : "0").append(";\n");
  appendString(block, {}, "msg", message);
  appendString(block, {}, "msg_color", std::to_string(colour).c_str());
  int r = 0;
  // The row with a null octet ends the list and is not shown itself.
  for (; rows[r].octet != nullptr; r++) {
    const _vorn_dchan_msg_parse_entry& row = rows[r];
    const std::string e = "info[" + std::to_string(r) + "]";
    block.append(e).append(" = new Object();\n");
    if (row.caption != nullptr) {
      block.append(e).append(".table = 1;\n");
      appendString(block, e, ".label", row.caption);
    } else {
      block.append(e).append(".table = 2;\n");
    }
    appendString(block, e, ".offset", row.octet);
    appendString(block, e, ".hex", row.hex);
    appendString(block, e, ".bin", row.bits);
    appendString(block, e, ".note", row.note);
  }
  // The closing entry takes the index after the last row: three rows fill info[0] to info[2], and
  // info[3] gets table 0.
  const std::string e = "info[" + std::to_string(r) + "]";
  block.append(e).append(" = new Object();\n").append(e).append(".table = 0;\n");
  return block;
}

}  // namespace

void vornValueDSS1::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  if (line[0] == 0) VORN_THROW(unit, vornExcBadArguments, 0, "no trace line to decode");
  // translate_message wants a writable buffer, so it works on a copy and the parsed line stays as
  // it was.
  std::string work = line;
  char* message = nullptr;
  int direction = -1;
  int colour = -1;
  char label[labelSize];
  vornPtr text(textSize);
  // The owner of the rows is in place before decoding, so they are also released when the throw
  // below leaves the method.
  auto decoded = std::make_unique<DecodedRows>();
  int result = translate_message(work.data(), &message, &direction, &colour, label, labelSize, text, textSize,
                                 decoded->rows, rowCount);
  if (result != 0) VORN_THROW(unit, vornExcBadArguments, 0, "not a decodable D-channel message");
  ReplacePlaceholder(page, scriptBlock(label, direction, message, colour, decoded->rows).c_str());
  unsigned int back = vorn_trace_query_offset(offset);
  page.Replace("@offset@", back == vornTraceLastPage ? "-1" : std::to_string(back).c_str());
}
