// Runs decoders the way the trace line decoder does and gives their output in a form tests compare.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dchan/ie_base.h"

struct ElementOutput {
  int result;
  std::string text;
};

/* Offers the element (identifier octet, length octet, contents) to decoder as the message's only
 * element, behind a three-octet header, and collects what it prints. */
ElementOutput OfferElement(CIE_Base& decoder, const std::vector<unsigned short>& element);

/* One printed line split at its tabs. */
std::vector<std::string> SplitLine(const std::string& line);
/* The lines of a text, without their newlines. */
std::vector<std::string> Lines(const std::string& text);

struct Row {
  std::string octet, hex, bits, note;
  std::optional<std::string> caption;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out);

struct DecodedLine {
  int result = 0;
  int direction = 0;
  int colour = 0;
  std::string label;
  std::string message;
  std::vector<Row> rows;
};

/* translate_message with the page's buffer sizes: 128 label, 65536 text, 512 rows. */
DecodedLine DecodeLine(const std::string& line, int row_count = 512);

/* A row of octet lines: octet number as printed, hex, bits and "name\ttext" or "name". */
Row OctetRow(const std::string& octet, const std::string& hex, const std::string& bits, const std::string& note,
             std::optional<std::string> caption = std::nullopt);
Row CaptionRow(const std::string& caption);

/* Rows written one a line as "octet|hex|bits|note" or "octet|hex|bits|note|caption". */
std::vector<Row> ExpectedRows(const std::string& table);

/* Printed text split into rows by fill_ie, as the page does. */
std::vector<Row> RowsOf(const std::string& text);

/* The value texts (after the tab of the note) of the rows whose octet and field name match. */
std::vector<std::string> FieldTexts(const std::vector<Row>& rows, const std::string& octet, const std::string& field);

/* A hex dump of octets, blank-separated, as a trace line writes it. */
std::string HexDump(const std::vector<unsigned short>& octets);
