// Counting one call log record: time of day, weekday, day of month, direction, call type,
// duration and the busy channels of its adapter.
#include "call_statistics.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "vorn_exception.h"

static const char* const unit = "src/value";

const char* const vorn_duration_labels[vornDurationBins] = {"<= 5  Min", "<= 30 Min", "<= 60 Min", "<= 2  Hrs",
                                                            "<= 4  Hrs", "<= 8  Hrs", "<= 12 Hrs", "<= 18 Hrs",
                                                            "<= 24 Hrs", ">  24 Hrs"};
// Inclusive upper bounds in seconds, in the order of the labels above; the last label has no bound
// and takes the rest. So 300 seconds fall in bin 0, 301 in bin 1 and 86401 in bin 9.
static const unsigned long durationBounds[vornDurationBins - 1] = {300,   1800,  3600,  7200, 14400,
                                                                   28800, 43200, 64800, 86400};

namespace {

const char* const weekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int nameIndex(const char* text, const char* const* names, int count) {
  for (int i = 0; i < count; i++)
    if (text[0] == names[i][0] && text[1] == names[i][1] && text[2] == names[i][2]) return i;
  return -1;
}

// Up to nine decimal digits at the cursor; false without any.
bool readNumber(const char** cursor, int* value) {
  const char* c = *cursor;
  int digits = 0;
  long number = 0;
  // Nine digits always fit an int; a tenth makes the check below refuse the number instead of
  // cutting it short.
  while (*c >= '0' && *c <= '9' && digits < 9) {
    number = number * 10 + (*c - '0');
    c++;
    digits++;
  }
  if (digits == 0 || (*c >= '0' && *c <= '9')) return false;
  *value = static_cast<int>(number);
  *cursor = c;
  return true;
}

// Moves past the next separator and one blank right after it.
bool skipTo(const char** cursor, char separator) {
  const char* found = strchr(*cursor, separator);
  if (found == nullptr) return false;
  found++;
  if (*found == ' ') found++;
  *cursor = found;
  return true;
}

// Where a malformed time stops reading, for the message of string2time.
struct TimeFields {
  struct tm time;
  const char* failure;
};

// Reads a time such as "Mon Jan  5 10:20:30 2004". Weekday, month and day sit at the fixed
// positions 0, 4 and 8, hence the minimum of 10 characters; the later parts are found by their
// separators. On success failure is null.
TimeFields parseTime(const char* text) {
  TimeFields fields = {};
  struct tm& t = fields.time;
  size_t length = strnlen(text, 10);
  if (length < 10) return {t, text + length};
  t.tm_wday = nameIndex(text, weekdayNames, 7);
  if (t.tm_wday < 0) return {t, text};
  t.tm_mon = nameIndex(text + 4, monthNames, 12);
  if (t.tm_mon < 0) return {t, text + 4};
  const char* c = text[8] == ' ' ? text + 9 : text + 8;
  if (!readNumber(&c, &t.tm_mday) || t.tm_mday < 1 || t.tm_mday > 31) return {t, text + 8};
  const char* at = c;
  if (!skipTo(&c, ' ') || !readNumber(&c, &t.tm_hour) || t.tm_hour > 23) return {t, at};
  at = c;
  if (!skipTo(&c, ':') || !readNumber(&c, &t.tm_min) || t.tm_min > 59) return {t, at};
  at = c;
  if (!skipTo(&c, ':') || !readNumber(&c, &t.tm_sec) || t.tm_sec > 59) return {t, at};
  at = c;
  int year;
  if (!skipTo(&c, ' ') || !readNumber(&c, &year) || year < 1900) return {t, at};
  t.tm_year = year - 1900;
  // Lets mktime decide whether daylight saving time applies.
  t.tm_isdst = -1;
  fields.failure = nullptr;
  return fields;
}

// Turns the fields into seconds, as mktime does, but calls mktime only once for a date that stays
// in the cache. Either way *t comes back normalised: the weekday follows from the date, not from
// the text.
long localTime(struct tm* t, vornDayCache* cache) {
  if (cache == nullptr) return mktime(t);
  // Unique for each date, as the day part runs from 0 to 30: 5 Jan 2004 gives (104 * 12 + 0) * 31
  // + 4 = 38692. Dates that share a slot replace each other.
  long key = (static_cast<long>(t->tm_year) * 12 + t->tm_mon) * 31 + t->tm_mday - 1;
  vornDayStart& day = cache->days[key % vornDayCacheSize];
  if (!day.known || day.key != key) {
    struct tm first = *t, last = *t;
    first.tm_hour = first.tm_min = first.tm_sec = 0;
    last.tm_hour = 23;
    last.tm_min = last.tm_sec = 59;
    long start = mktime(&first);
    long end = mktime(&last);
    day.known = true;
    day.key = key;
    // Only a day of full length that starts at 0:00 may be computed by plain addition; on a day
    // with a clock change each time goes through mktime.
    day.regular = start != -1 && end - start == 86399 && first.tm_hour == 0;
    day.when = start;
    day.time = first;
  }
  if (!day.regular) return mktime(t);
  int hours = t->tm_hour, minutes = t->tm_min, seconds = t->tm_sec;
  *t = day.time;
  t->tm_hour = hours;
  t->tm_min = minutes;
  t->tm_sec = seconds;
  return day.when + hours * 3600 + minutes * 60 + seconds;
}

const char* callType(const char* service) {
  // The first mark found wins, so the order matters: a service text with both "Fax" and "Modem"
  // counts as Fax.
  static const struct {
    const char* mark;
    const char* name;
  } rules[] = {{"Fax", "Fax"},     {"Modem", "Modem"},     {"V.110", "V.110"}, {"V.120", "V.120"},
               {"PIAFS", "PIAFS"}, {"T.70", "T.70"},       {"ISO", "ISO8208"}, {"HDLC", "Digital"},
               {"Transparent", "Voice"}};
  for (const auto& rule : rules)
    if (strstr(service, rule.mark) != nullptr) return rule.name;
  return "Other ?";
}

// A decimal number as atoi reads it (blanks, a sign, digits), kept within int; end is set past it.
int decimal(const char* text, const char** end) {
  const char* c = text;
  while (*c == ' ' || *c == '\t') c++;
  bool negative = *c == '-';
  if (*c == '-' || *c == '+') c++;
  long value = 0;
  // Digits beyond INT_MAX are still consumed, so that end lies behind the whole number, but no
  // longer added, so value cannot overflow.
  for (; *c >= '0' && *c <= '9'; c++)
    if (value <= INT_MAX) value = value * 10 + (*c - '0');
  if (value > INT_MAX) value = INT_MAX;
  *end = c;
  return static_cast<int>(negative ? -value : value);
}

int fieldNumber(const char* text) {
  const char* end;
  return decimal(text, &end);
}

// The type of a service text through the texts seen last.
int serviceType(_vorn_log_statistics* statistics, const char* service) {
  vornServiceTypes& seen = statistics->service_types;
  for (int i = 0; i < seen.count; i++)
    if (strcmp(seen.texts[i], service) == 0) return seen.types[i];
  int type = update_call_types(statistics, service);
  // Only a text that fits with its NUL is remembered. When all slots are taken, the next one in
  // turn is overwritten.
  if (strlen(service) < sizeof seen.texts[0]) {
    int slot = seen.count < vornServiceTexts ? seen.count++ : seen.next++ % vornServiceTexts;
    strcpy(seen.texts[slot], service);
    seen.types[slot] = type;
  }
  return type;
}

}  // namespace

bool read_call_time(const char* text, struct tm* time, long* when, vornDayCache* cache) {
  TimeFields fields = parseTime(text);
  if (fields.failure != nullptr) return false;
  // The range check below leaves two days of room under INT32_MAX, so the window of the call's day
  // also fits 32 bits.
  long seconds = localTime(&fields.time, cache);
  // The adapter windows keep 32-bit times.
  if (seconds == -1 || seconds < 0 || seconds > INT32_MAX - 2 * 86400L) return false;
  *time = fields.time;
  *when = seconds;
  return true;
}

void string2time(char* text, struct tm* time, long* when) {
  TimeFields fields = parseTime(text);
  // The exception carries the place in the text where reading stopped; the call below can then
  // fail only on the range of the time.
  if (fields.failure != nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, fields.failure);
  if (!read_call_time(text, time, when, nullptr)) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, "time");
}

// Seconds of a text "hours:minutes:seconds", or -1 when a part is missing or out of range:
// "0:02:05" gives 125. Minutes and seconds may exceed 59, so "0:90:00" gives 5400.
long get_call_duration(const char* text) {
  const char* c = text;
  long parts[3];
  for (int i = 0; i < 3; i++) {
    if (i > 0) {
      c = strchr(c, ':');
      if (c == nullptr) return -1;
      c++;
    }
    parts[i] = decimal(c, &c);
    // Beyond ten million hours (or below zero) a duration is no call's.
    if (parts[i] < 0 || parts[i] > 10000000) return -1;
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

// Names take the free entries in the order they first appear and keep their index, which is also
// the index of their counter in call_types. Returns -1 when the name is new and no entry is free.
int update_call_types(_vorn_log_statistics* statistics, const char* service) {
  const char* name = callType(service);
  for (int i = 0; i < vornCallTypes; i++) {
    char* entry = statistics->call_type_names[i];
    if (entry[0] == 0) {
      strncpy(entry, name, vornCallTypeName);
      return i;
    }
    if (strcmp(entry, name) == 0) return i;
  }
  return -1;
}

void update_call_duration_chart(_vorn_log_statistics* statistics, unsigned long seconds) {
  int bin = 0;
  while (bin < vornDurationBins - 1 && seconds > durationBounds[bin]) bin++;
  statistics->durations[bin]++;
}

// Marks channel, counted from 0, as busy in the 30-second slots the call covers. A call from
// second 45 to second 100 of the window starts at slot (45 + 29) / 30 = 2 and marks slots 2, 3 and
// 4; slot 4 begins at 120, is still marked, and ends the loop.
void update_adapter_load_bins(_vorn_estimated_adapter_load* window, long from, long to, int channel) {
  // The first slot starting at or after from, up to the first starting after to, that one included.
  long first = from <= window->start ? 0 : (from - window->start + 29) / 30;
  uint32_t bit = 1u << channel;
  for (long slot = first; slot < vornLoadSlots; slot++) {
    // The mask counts a channel once per slot, even when several records overlap there.
    if (window->busy_counts[slot] < 255 && (window->busy_masks[slot] & bit) == 0) {
      window->busy_masks[slot] |= bit;
      window->busy_counts[slot]++;
    }
    if (window->start + 30 * slot > to) break;
  }
}

// Folds the slot counts into the hourly peaks and empties the window; a negative adapter flushes
// all of them. The peaks keep the highest count over all flushed days, so the last open windows
// need a flush before the peaks are read.
void vorn_flush_adapter_load(_vorn_log_statistics* statistics, int adapter) {
  for (int a = 0; a < vornLoadAdapters; a++) {
    _vorn_estimated_adapter_load& window = statistics->adapters[a];
    if ((adapter >= 0 && a != adapter) || !window.used) continue;
    for (int hour = 0; hour < 24; hour++)
      for (int slot = hour * 120; slot < hour * 120 + 120; slot++)
        if (window.busy_counts[slot] > window.hourly_peaks[hour]) window.hourly_peaks[hour] = window.busy_counts[slot];
    memset(window.busy_counts, 0, sizeof window.busy_counts);
    memset(window.busy_masks, 0, sizeof window.busy_masks);
    window.start = 0;
    window.end = 0;
  }
}

// Keeps one day's window per adapter. A call that starts after the window flushes it and opens the
// day of that call, so records should come in order of time: a call that ended before the window
// is dropped. A call running past midnight is counted only up to the end of its window.
void update_adapter_statistics(_vorn_log_statistics* statistics, struct tm*, long when, unsigned long duration,
                               int adapter, int channel) {
  _vorn_estimated_adapter_load& window = statistics->adapters[adapter];
  long end = when + static_cast<long>(duration);
  if (end < window.start) return;
  window.used = 1;
  if (when > window.end) {
    vorn_flush_adapter_load(statistics, adapter);
    time_t start = when;
    struct tm midnight;
    if (localtime_r(&start, &midnight) == nullptr) VORN_THROW(unit, vornExcBadArguments, 0, "");
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    // Midnight may lie on the other side of a clock change than the call, so the flag copied from
    // the call's time must not be used.
    midnight.tm_isdst = -1;
    time_t opened = mktime(&midnight);
    if (opened == -1) VORN_THROW(unit, vornExcBadArguments, 0, "");
    window.start = static_cast<int32_t>(opened);
    window.end = window.start + 86399;
  }
  update_adapter_load_bins(&window, when, end, channel);
}

// Cuts the record up, so it must be writable. A short record counts for as much as it holds: each
// check of count below ends the work before the first field that is absent.
void update_record_statistics(char* record, _vorn_log_statistics* statistics) {
  // The first nine fields that a ',' follows, cut in place.
  char* fields[9];
  int count = 0;
  fields[0] = record;
  for (char* c = record; *c != 0 && count < 9; c++) {
    if (*c != ',') continue;
    *c = 0;
    if (++count < 9) fields[count] = c + 1;
  }
  if (count < 1) return;
  struct tm time;
  long when = 0;
  // Tested before anything is counted, so a record with an unreadable time raises only skipped.
  if (count >= 2 && !read_call_time(fields[1], &time, &when, &statistics->day_cache)) {
    statistics->skipped++;
    return;
  }
  bool incoming = strstr(fields[0], "IN") != nullptr;
  statistics->directions[incoming ? 0 : 1]++;
  if (count < 2) return;
  statistics->hours[time.tm_hour]++;
  (incoming ? statistics->incoming_hours : statistics->outgoing_hours)[time.tm_hour]++;
  statistics->weekdays[time.tm_wday]++;
  statistics->days[time.tm_mday - 1]++;
  if (count < 3) return;
  long duration = get_call_duration(fields[2]);
  // Covers -1 for an unreadable duration as well as 0; such a call stays in the counts above but
  // gets no duration, type or load.
  if (duration <= 0) return;
  update_call_duration_chart(statistics, static_cast<unsigned long>(duration));
  statistics->duration_sums[time.tm_wday] += static_cast<uint64_t>(duration);
  statistics->duration_counts[time.tm_wday]++;
  if (count < 6) return;
  int type = serviceType(statistics, fields[5]);
  if (type >= 0) statistics->call_types[type]++;
  if (count < 8) return;
  int adapter = fieldNumber(fields[7]);
  if (adapter < 1 || adapter > 100 || count < 9) return;
  int channel = fieldNumber(fields[8]);
  if (channel <= 0) return;
  // Higher channels share the last bit, which keeps the shift in update_adapter_load_bins() within
  // the mask.
  if (channel > vornLoadChannels) channel = vornLoadChannels;
  update_adapter_statistics(statistics, &time, when, static_cast<unsigned long>(duration), adapter - 1, channel - 1);
}
