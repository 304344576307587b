/*
 * Finds message lines in a log by their tokens and turns the hex dump after the first closing
 * bracket into octets. ReadMessageOctets strips blanks, makes signal lines look like frame lines,
 * drops the cut mark and skips the frame header before reading digit pairs. Lines without a token,
 * a bracket or a full octet give no result.
 */
#include "dchan/message_octets.h"

#include <cstring>
#include <string>
#include <string_view>

#include "dchan/bounded_cursor.h"

namespace {

constexpr std::string_view kFrameSent = "D-X";
constexpr std::string_view kFrameReceived = "D-R";
constexpr std::string_view kSignalSent = "SIG-X";
constexpr std::string_view kSignalReceived = "SIG-R";
// Layer-3 lines carry no frame header; this stand-in lets both forms be read alike.
constexpr std::string_view kDummyFrameHeader = "00010000";
constexpr std::size_t kFrameHeaderDigits = 8;
// The card log marks a cut hex dump with " cont".
constexpr std::string_view kCutMark = "cont";

bool Contains(std::string_view text, std::string_view token) { return text.find(token) != std::string_view::npos; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* A pair of characters as a hex number; a character that is no hex digit ends it early. */
unsigned short ReadHexPair(TextCursor& text) {
  // Both characters are consumed even after a bad one, so later pairs stay aligned: 4G reads as 4
  // and G4 as 0.
  unsigned short value = 0;
  bool ended = false;
  for (int digit = 0; digit < 2; ++digit) {
    const int nibble = HexDigit(text.Next());
    if (nibble < 0) ended = true;
    if (!ended) value = static_cast<unsigned short>(value * 16 + nibble);
  }
  return value;
}

}  // namespace

const char* FindMessageToken(const char* line) {
  if (line == nullptr) return nullptr;
  // List order decides when a line holds several tokens, not their place in the line. strstr needs
  // a terminating null, which these views have because they cover whole literals.
  for (std::string_view token : {kFrameReceived, kFrameSent, kSignalReceived, kSignalSent}) {
    if (const char* found = std::strstr(line, token.data())) return found;
  }
  return nullptr;
}

int MessageDirection(const char* line) {
  if (line == nullptr) return -1;
  const std::string_view text(line);
  if (Contains(text, kFrameSent) || Contains(text, kSignalSent)) return 0;
  if (Contains(text, kFrameReceived) || Contains(text, kSignalReceived)) return 1;
  return -1;
}

std::optional<MessageOctets> ReadMessageOctets(const char* line, std::size_t limit) {
  if (line == nullptr) return std::nullopt;
  std::string text;
  for (const char* c = line; *c != '\0'; ++c)
    if (*c != ' ' && *c != '\t') text.push_back(*c);

  if (!Contains(text, kFrameSent) && !Contains(text, kFrameReceived) && !Contains(text, kSignalSent) &&
      !Contains(text, kSignalReceived))
    return std::nullopt;
  const std::size_t prefix_end = text.find(')');
  if (prefix_end == std::string::npos) return std::nullopt;
  // SIG-R(1)0802 becomes SIG-R(1)000100000802, and the header skip below then leaves 0802, octets
  // 8 and 2.
  if (Contains(text, kSignalReceived) || Contains(text, kSignalSent))
    text.insert(prefix_end + 1, kDummyFrameHeader);
  // Blanks are already gone, so the mark is searched without its leading space; its c would
  // otherwise read as a hex digit.
  if (const std::size_t cut = text.find(kCutMark); cut != std::string::npos) text.resize(cut);
  if (text.size() <= prefix_end + 1 + kFrameHeaderDigits) return std::nullopt;

  TextCursor hex(text.data(), text.size());
  hex.Skip(prefix_end + 1 + kFrameHeaderDigits);
  MessageOctets octets;
  // An odd last digit is dropped, and a limit of zero yields no result.
  const std::size_t count = std::min(hex.Remaining() / 2, limit);
  octets.reserve(count);
  while (octets.size() < count) octets.push_back(ReadHexPair(hex));
  if (octets.empty()) return std::nullopt;
  return octets;
}
