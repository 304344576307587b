/*
 * Throws decoder faults as the web server's exception; the cast relies on both enums sharing their
 * numbers.
 */
#include "dchan/decoder_fault.h"

#include "vorn_exception.h"

void ThrowDecoderFault(int line, DecoderFault fault) {
  throw vornException("analyser/analyser", line, 0, static_cast<_vornExceptionType>(fault), "");
}
