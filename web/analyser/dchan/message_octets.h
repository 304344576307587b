/* The message octets of a D-channel trace line: the line's hex dump after its prefix and frame
 * header, one octet per 16-bit cell. */
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

using MessageOctets = std::vector<unsigned short>;

/* At most `limit` octets of the line's message; none when the line has no D-channel token, no
 * ')' or no octet after the frame header. */
std::optional<MessageOctets> ReadMessageOctets(const char* line, std::size_t limit);

/* The first D-channel token of the line in the order "D-R", "D-X", "SIG-R", "SIG-X", or null. */
const char* FindMessageToken(const char* line);

/* 0 for a sent message, 1 for a received one, -1 for a line without token. */
int MessageDirection(const char* line);
