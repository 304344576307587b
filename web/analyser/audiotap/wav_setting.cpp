/*
 * Takes the WAV path from the environment, or a fixed one when the variable is unset or empty.
 */
#include <cstdlib>

#include "vorn_audiotap.h"

const char* vorn_wav_file() {
  const char* path = getenv("VORN_WAV_FILE");
  return (path != nullptr && path[0] != 0) ? path : "/var/log/vorntrace.wav";
}
