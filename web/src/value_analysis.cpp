/*
 * Shows the audio-tap analysis of one trace file as a page with three pictures. ParseValue takes
 * the settings from the query into the object's fields, each forced into its range, and must run
 * before PathValue for them to count. PathValue puts default pictures in place, fills the settings
 * into the page and then runs the analysis with the same pictures path. A failed analysis ends in
 * an exception, even though the page text is already filled in.
 */
#include <climits>
#include <cstdio>
#include <string>

#include "namespace.h"
#include "query_number.h"
#include "statistic_pictures.h"
#include "text_copy.h"
#include "trace_values.h"
#include "vorn_audiotap.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"

static const char* const unit = "src/value";

vornValueAnalysis::vornValueAnalysis(const char* cfg, const char* name, const char* path, const char* defaultText)
    : vornValueShowOnly(cfg, name, vornMethodHot, path) {
  // The base class does not know this fourth text, so this class makes the copy and frees it in
  // its own destructor.
  this->defaultText = vorn_copy_text(defaultText, unit);
}

vornValueAnalysis::~vornValueAnalysis() { delete[] defaultText; }

namespace {

// The field's number when the query has the key.
bool queryNumber(const char* query, const char* key, long long* value) {
  char* field = ::ParseString(query, key);
  // A missing key leaves the caller's value untouched, so the setting keeps what it had before.
  if (field == nullptr) return false;
  // From here on the field is freed on every way out of the function.
  vornPtr owned(field);
  *value = vorn_query_number(field);
  return true;
}

// The comparison is done in long long, before the value is narrowed, so a huge number ends at the
// limit and does not wrap round.
long clampLong(long long value, long long low, long long high) {
  return static_cast<long>(value < low ? low : value > high ? high : value);
}

// Rounds up to a power of two from 64 to 1024: 100 gives 128, 512 stays 512, and 600 or 5000 gives
// 1024. Zero and negative numbers give 64.
int transformSize(long long requested) {
  for (int size = 64; size <= 512; size *= 2)
    if (requested <= size) return size;
  return 1024;
}

std::string decimal(long value) { return std::to_string(value); }

}  // namespace

int vornValueAnalysis::ParseValue(const vornNamespace&, const char* query) {
  long long value;
  if (queryNumber(query, "offset", &value)) offset = clampLong(value, 0, INT_MAX);
  if (queryNumber(query, "spot", &value)) spot = clampLong(value, 0, INT_MAX);
  // The step must be at least 1, or the buttons would not move. Spot and step are both read before
  // "dir", which builds on them: spot 1000, step 200 and dir -2 give 600, and a move below 0 stops
  // at 0.
  if (queryNumber(query, "step", &value)) step = clampLong(value, 1, INT_MAX);
  // The form's backward and forward buttons move the spot by whole steps.
  if (queryNumber(query, "dir", &value)) spot = clampLong(clampLong(value, INT_MIN, INT_MAX) * step + spot, 0, INT_MAX);
  if (queryNumber(query, "rangex", &value)) rangex = clampLong(value, 64, INT_MAX);
  if (queryNumber(query, "rangey", &value)) rangey = clampLong(value, 10, INT_MAX);
  if (queryNumber(query, "ulaw", &value)) use_ulaw = value != 0 ? 1 : 0;
  if (queryNumber(query, "fftsize", &value)) fftsize = transformSize(value);
  return 0;
}

void vornValueAnalysis::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  // This page's own pictures: a concurrent page never sees them half written.
  pictures = vorn_request_pictures(path, "analysis");
  // The picture names are fixed, and only the path in front of them differs between requests. The
  // page gets that path through @pictures@.
  vorn_create_default_statistic_pictures("Eye patterns", defaultText, pictures.c_str(), "eye.jpg");
  vorn_create_default_statistic_pictures("Spectrum", defaultText, pictures.c_str(), "fft.jpg");
  vorn_create_default_statistic_pictures("Signal", defaultText, pictures.c_str(), "signal.jpg");
  page.Replace("@pictures@", pictures.c_str());

  page.Replace("@offset@", decimal(offset).c_str());
  page.Replace("@rangex@", decimal(rangex).c_str());
  page.Replace("@rangey@", decimal(rangey).c_str());
  page.Replace("@step@", decimal(step).c_str());
  page.Replace("@fftsize@", decimal(fftsize).c_str());
  page.Replace("@spot@", decimal(spot).c_str());
  page.Replace("@view_pictures@", "1");
  page.Replace("@use_ulaw@", use_ulaw ? "1" : "0");

  // The analyser keeps its causes in the log: a missing trace is told here, by name.
  { vornFile trace(cfg); }
  // Any result but 0 is a failure. The arguments from rangex to fftsize are all plain numbers, so
  // the compiler would not notice two of them swapped.
  if (analyse(cfg, pictures.c_str(), use_ulaw, rangex, rangey, spot, offset, fftsize) != 0) {
    std::string text = std::string("the audio-tap analysis of ") + cfg + " failed (the system log tells why)";
    VORN_THROW(unit, vornExcNoMemory, 0, text.c_str());
  }
}
