// A program that writes to one of the host's channels and never reads what comes back, for tests
// of what the host keeps for such a program.
#pragma once

#include <cstddef>

namespace vsim {

struct Written {
  long taken = 0;        // messages the host took
  bool closed = false;   // the host closed the connection
  bool stalled = false;  // the host stopped taking messages (5 s without room)
};

// Writes one message up to `most` times without reading, until the host closes the connection
// or stops taking messages.
Written write_without_reading(int fd, const void* message, size_t size, long most);

}  // namespace vsim
