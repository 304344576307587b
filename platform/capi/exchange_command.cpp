/*
 * Turns one line of text into a query or change on the switch core and returns the reply. The line
 * is split at whitespace, the first word picks the branch, and numbers are range-checked before
 * the core is changed. No state is kept here between calls.
 */
#include "exchange_command.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace vorn_capi {

namespace {

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "010" gives 8; *value may be
// overwritten even on false.
bool number(const std::string& text, unsigned long max, unsigned long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtoul(text.c_str(), &end, 0);
  // strtoul wraps "-1" to a huge value instead of failing, hence the minus check.
  return *end == '\0' && *value <= max && text[0] != '-';
}

std::string profile_command(capi_switch& core, const std::vector<std::string>& words) {
  capi_profile p = core.profile();
  for (size_t i = 1; i < words.size(); ++i) {
    size_t eq = words[i].find('=');
    std::string key = words[i].substr(0, eq);
    unsigned long v = 0;
    if (eq == std::string::npos || !number(words[i].substr(eq + 1), 0xFFFFFFFFUL, &v)) return "error bad value " + words[i];
    // Over the limit, no later key matches either, so controllers=200 ends in the final error.
    if (key == "controllers" && v <= 127) p.controllers = uint16_t(v);
    else if (key == "bchannels" && v <= 0xFFFF) p.b_channels = uint16_t(v);
    else if (key == "global") p.global_options = uint32_t(v);
    else if (key == "b1") p.b1_support = uint32_t(v);
    else if (key == "b2") p.b2_support = uint32_t(v);
    else if (key == "b3") p.b3_support = uint32_t(v);
    else return "error bad value " + words[i];
  }
  // The edits went to a copy, so one bad word leaves the core's profile unchanged.
  core.set_profile(p);
  return "ok";
}

}  // namespace

std::string capi_exchange_command(capi_switch& core, const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return "error empty command";
  const std::string& verb = words[0];
  unsigned long a = 0, b = 0;
  if (verb == "profile") return profile_command(core, words);
  if (verb == "status" && words.size() == 1) return "ok " + core.status();
  if (verb == "pace" && words.size() == 2 && number(words[1], 0xFFFFFFFFUL, &a)) {
    core.set_line_rate(uint32_t(a));
    return "ok";
  }
  if (verb == "refuse" && words.size() == 2 && number(words[1], 127, &a)) {
    core.refuse_next_call(uint8_t(a));
    return "ok";
  }
  if (verb == "clear-after" && words.size() == 3 && number(words[1], 0xFFFFFFFFUL, &a) && number(words[2], 127, &b)) {
    core.clear_call_after(uint32_t(a), uint8_t(b));
    return "ok";
  }
  if (verb == "queue-full" && words.size() == 2 && number(words[1], 0xFFFFFFFFUL, &a)) {
    core.refuse_data_writes(uint32_t(a));
    return "ok";
  }
  // Known verbs with a wrong word count or range also land here, such as "refuse 200".
  return "error unknown command: " + line;
}

}  // namespace vorn_capi
