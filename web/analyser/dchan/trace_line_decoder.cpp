/*
 * Turns one trace line into what the viewer shows for it. Two paths start from the octets read off
 * the line: a short one that reads just enough for the message type, which gives the label and
 * colour class, and a full one that decodes the whole message into text. translate_message runs
 * both in turn and then splits the text into rows. Each step parses the line afresh, and nothing
 * is kept here between calls.
 */
#include "dchan/trace_line_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>
#include <string>

#include "dchan/bounded_cursor.h"
#include "dchan/decoder_fault.h"
#include "dchan/ie_caption.h"
#include "dchan/message_decoder.h"
#include "dchan/message_octets.h"

namespace {

// Each type listed here also has a case in ColourOf, so a labelled message gets colour 1 to 3. A
// type added only here would count as known with colour 0.
const _TInf_Value_tag IF_Message_Types_Label[10] = {
    {0x05, "SETUP"}, {0x0D, "SETUP_ACK"}, {0x07, "CONN"},  {0x0F, "CONN_ACK"}, {0x45, "DISC"},
    {0x4D, "REL"},   {0x5A, "REL_COM"},   {0x01, "ALERT"}, {0x02, "CALL_PROCEEDING"}, {0x03, "PROGRESS"},
};

// The header needs at most: protocol discriminator, call reference length, two call reference
// octets and the message type.
constexpr std::size_t kHeaderOctets = 5;
// Copied out for a type without a table row. Analise returns 0 with it, so callers must go by the
// return value, not the text.
constexpr char kNoLabel[] = "label";
constexpr char kUnknownLabel[] = "UNKNOWN";
constexpr int kScratchLabelSize = 20;
constexpr int kLabelBufferSize = 128;

int ColourOf(unsigned short message_type) {
  switch (message_type) {
    case 0x05:
    case 0x0D:
      return 3;
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x07:
    case 0x0F:
      return 2;
    case 0x45:
    case 0x4D:
    case 0x5A:
      return 1;
    default:
      return 0;
  }
}

/* Copies text into a buffer of size characters, cut to fit. */
void CopyBounded(char* buffer, std::size_t size, const char* text) {
  if (buffer == nullptr || size == 0) return;
  const std::size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

}  // namespace

int vorn_mt_get_message_direction(const char* line) { return MessageDirection(line); }

int Analise(const char* line, char* label, int size, int& colour) {
  colour = -1;
  const auto octets = ReadMessageOctets(line, kHeaderOctets);
  if (!octets) return -1;

  CIE_Caption caption(NewCaption());
  caption.Offer(octets->data(), static_cast<int>(octets->size()), 0, 0);
  std::ostringstream scratch;
  const int header = caption.Translate(0, scratch, static_cast<unsigned short>(octets->size()));
  if (header == 0) return -1;

  // The header ends with the message type, so header - 1 is its index: with a two-octet call
  // reference, 1 + 1 + 2 + 1 = 5 octets and the type at index 4.
  const unsigned short type =
      OctetCursor(octets->data(), octets->size()).Window(static_cast<std::size_t>(header) - 1, 1).Peek();
  colour = ColourOf(type);
  const char* text = FindValueText(IF_Message_Types_Label, std::size(IF_Message_Types_Label), type);
  const char* shown = text != nullptr ? text : kNoLabel;
  const int length = static_cast<int>(std::strlen(shown));
  // The copy takes the terminator along, so SETUP needs a size of 6.
  if (label == nullptr || size < length + 1) return -1;
  std::memcpy(label, shown, static_cast<std::size_t>(length) + 1);
  return text != nullptr ? length : 0;
}

int vorn_mt_get_message_label(const char* line, char* label, int size) {
  int colour = -1;
  return Analise(line, label, size, colour);
}

int vorn_mt_get_message_color(const char* line) {
  char scratch[kScratchLabelSize];
  int colour = -1;
  // The result can be ignored: colour is set before the label is copied, and stays -1 if parsing
  // fails.
  Analise(line, scratch, kScratchLabelSize, colour);
  return colour;
}

int vorn_mt_translate_message(const char* line, char* text, int size) {
  if (text == nullptr || size < 1) return 0;
  text[0] = '\0';
  // The largest size_t lifts the five-octet limit, as the whole message is wanted here.
  const auto octets = ReadMessageOctets(line, static_cast<std::size_t>(-1));
  if (!octets) return 0;

  std::ostringstream decoded;
  DecodeMessage(*octets, decoded, static_cast<std::size_t>(size));
  const std::string whole = decoded.str();

  // A line cut in the middle would become a wrong row: keep whole lines only.
  std::size_t length = whole.size();
  if (length > static_cast<std::size_t>(size) - 1) {
    // A newline at size - 2 is the last that leaves room for the terminator: with size 10, one at
    // index 8 keeps 9 characters. With size 1 the subtraction wraps, and the size >= 2 test gives
    // length 0.
    const std::size_t last_newline = whole.rfind('\n', static_cast<std::size_t>(size) - 2);
    length = size >= 2 && last_newline != std::string::npos ? last_newline + 1 : 0;
  }
  std::memcpy(text, whole.data(), length);
  text[length] = '\0';
  return static_cast<int>(length);
}

int translate_message(char* line, char** message, int* direction, int* colour, char* label,
                      unsigned int label_size, char* text, unsigned int text_size,
                      _vorn_dchan_msg_parse_entry* rows, int row_count) {
  if (line == nullptr || message == nullptr || direction == nullptr || colour == nullptr || rows == nullptr ||
      row_count < 1)
    ThrowDecoderFault(__LINE__, DecoderFault::BadArguments);
  // Done before the first return, so that each early exit leaves an empty list.
  rows[0].octet = nullptr;

  *message = const_cast<char*>(FindMessageToken(line));
  if (*message == nullptr) return -1;
  *direction = vorn_mt_get_message_direction(line);
  if (*direction == -1) return -1;
  *colour = vorn_mt_get_message_color(line);

  // Without the clamp, a size above INT_MAX could turn negative and be refused as too small.
  const int label_capacity = static_cast<int>(std::min<unsigned int>(label_size, INT_MAX));
  if (vorn_mt_get_message_label(line, label, label_capacity) < 1) {
    CopyBounded(label, label_size, kUnknownLabel);
    return 1;
  }
  const int text_capacity = static_cast<int>(std::min<unsigned int>(text_size, INT_MAX));
  if (vorn_mt_translate_message(line, text, text_capacity) < 1) return 1;

  char* cursor = text;
  if (*cursor == '\t') {
    // The message type's caption: the page shows the label instead.
    cursor = std::strchr(cursor, '\n');
    // A caption with no newline is the whole text, so the cursor moves to the terminator.
    cursor = cursor != nullptr ? cursor + 1 : text + std::strlen(text);
    while (*cursor == '\n') ++cursor;
  }

  int row = 0;
  // One row is held back for the end marker, so a row_count of 1 fills nothing. A row that fill_ie
  // refuses becomes the marker.
  while (row < row_count - 1) {
    rows[row].caption = nullptr;
    if (fill_ie(&cursor, &rows[row]) != 0) break;
    ++row;
  }
  rows[row].octet = nullptr;
  return 0;
}

int vorn_dss1_known_message(const char* line) { return vorn_dss1_known_message_color(line) >= 0 ? 1 : 0; }

int vorn_dss1_known_message_color(const char* line) {
  if (FindMessageToken(line) == nullptr || vorn_mt_get_message_direction(line) == -1) return -1;
  char label[kLabelBufferSize];
  int colour = -1;
  // The test is above 0 because an unlabelled type returns 0 yet sets a colour of 0 or more, which
  // would pass as known.
  return Analise(line, label, kLabelBufferSize, colour) > 0 ? colour : -1;
}
