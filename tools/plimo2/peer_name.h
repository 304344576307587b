// Names that come from the other end (request paths, reply names, listing entries, party
// numbers): no name with control characters is taken, and none is printed raw, so that a peer
// cannot work the operator's terminal.
#pragma once
#include <cstddef>
#include <string>

// Whether name holds a byte below 0x20 or 0x7F; a DOS name never does.
bool has_control_bytes(const char* name);

// A name as the terminal may see it: each control byte of a 7-bit or an 8-bit terminal (below
// 0x20, 0x7F to 0x9F) written as "\xNN", everything else as it is.
std::string shown(const char* name);
// The same for the first `length` bytes of name (it stops at a NUL).
std::string shown(const char* name, size_t length);
