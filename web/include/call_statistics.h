// Counting the calls of the call log for the statistics page.
#pragma once
#include <cstdint>
#include <ctime>

constexpr int vornLoadSlots = 2880;  // 30-second slots of a day
constexpr int vornLoadAdapters = 101;
constexpr int vornLoadChannels = 30;
constexpr int vornCallTypes = 256;
constexpr int vornCallTypeName = 64;
constexpr int vornDurationBins = 10;

// The 24-hour window of one adapter: which channels were busy in each 30-second slot.
struct _vorn_estimated_adapter_load {
  int32_t start;  // local midnight opening the window; slot i starts at start + 30 * i
  int32_t end;    // start + 86399
  uint32_t busy_masks[vornLoadSlots];
  uint32_t hourly_peaks[24];  // the largest slot count of each hour over all windows folded
  uint8_t busy_counts[vornLoadSlots];
  int used;
};

// mktime reads the time zone anew on every call, which would dominate a long call log: the start of
// each day is asked once, and a time on a day without a clock change is that start plus its hours,
// minutes and seconds.
constexpr int vornDayCacheSize = 512;
struct vornDayStart {
  bool known;
  bool regular;  // no clock change on the day
  long key;
  long when;
  struct tm time;
};
struct vornDayCache {
  vornDayStart days[vornDayCacheSize];
};

// A call log holds few service texts: the types of the last ones seen are kept, as naming one
// takes up to nine text searches.
constexpr int vornServiceTexts = 16;
struct vornServiceTypes {
  char texts[vornServiceTexts][vornCallTypeName + 1];
  int types[vornServiceTexts];
  int count;
  unsigned next;
};

struct _vorn_log_statistics {
  uint32_t call_types[vornCallTypes];
  char call_type_names[vornCallTypes][vornCallTypeName + 1];  // an empty name marks the first free entry
  uint32_t directions[2];                                     // 0 incoming, 1 outgoing
  uint32_t hours[24];
  uint32_t weekdays[7];  // 0 = Sunday
  uint32_t days[31];     // index = day of month - 1
  uint32_t incoming_hours[24];
  uint32_t outgoing_hours[24];
  _vorn_estimated_adapter_load adapters[vornLoadAdapters];  // index = adapter number - 1
  uint32_t durations[vornDurationBins];
  uint64_t duration_sums[7];  // seconds (64 bits: a million long calls pass 2^32), replaced by the mean in minutes
  uint32_t duration_counts[7];
  uint32_t skipped;  // records left out for a malformed start time (or one beyond 32-bit time)
  vornServiceTypes service_types;
  vornDayCache day_cache;
};

// The legend labels of the duration bins.
extern const char* const vorn_duration_labels[vornDurationBins];

// Counts one record (cut at its commas in place). A record whose start time does not read is
// left out entirely and counted as skipped.
void update_record_statistics(char* record, _vorn_log_statistics* statistics);

// The start time field (ctime form, local time) into time and when; false when it does not read.
// The cache, when given, spares mktime for days already seen.
bool read_call_time(const char* text, struct tm* time, long* when, vornDayCache* cache);
// The same; a malformed time throws "HTML Key Not Found" with the text from the failing position.
void string2time(char* text, struct tm* time, long* when);
// Seconds of a duration "hh:mm:ss" (blanks allowed before each number), -1 when malformed.
long get_call_duration(const char* text);
// The index of the service's call type, -1 when the table is full.
int update_call_types(_vorn_log_statistics* statistics, const char* service);
void update_call_duration_chart(_vorn_log_statistics* statistics, unsigned long seconds);
void update_adapter_statistics(_vorn_log_statistics* statistics, struct tm* time, long when, unsigned long duration,
                               int adapter, int channel);
void update_adapter_load_bins(_vorn_estimated_adapter_load* window, long from, long to, int channel);
// Folds the window of the adapter (every adapter when negative) into its hourly peaks and clears it.
void vorn_flush_adapter_load(_vorn_log_statistics* statistics, int adapter);
