/* Faults of the D-channel decoder leave it as the web server's exception, carrying this unit's
 * path. Malformed trace lines are not faults: they decode to error lines. */
#pragma once

/* The exception types the decoder raises, numbered as the web server's exception types. */
enum class DecoderFault {
  NoMemory = 0,
  BadArguments = 1,
  IndexOverflow = 3,
  BadIndex = 4,
};

[[noreturn]] void ThrowDecoderFault(int line, DecoderFault fault);
