#include <cstdlib>

#include "vorn_idi.h"

// A whole number of seconds from the environment, at least 1.
static int seconds(const char* variable, int fallback) {
  const char* text = getenv(variable);
  if (text == nullptr || text[0] == 0) return fallback;
  long value = strtol(text, nullptr, 10);
  if (value < 1) return 1;
  return value > 3600 ? 3600 : static_cast<int>(value);
}

int vorn_idi_lock_seconds() { return seconds("VORN_IDI_LOCK_SECONDS", 10); }
int vorn_idi_answer_seconds() { return seconds("VORN_IDI_ANSWER_SECONDS", 10); }
