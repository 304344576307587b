/*
 * Builds the call history page from the call log: records are counted into one shared statistics
 * structure, charts are drawn from it, and the page's placeholders are replaced.
 * vorn_fill_call_history_statistics leads the work. countFile must have gone through the log and
 * all its copies before drawBars and draw_pie read the counters. Placeholder pictures are written
 * first under the fixed names, so a chart that is skipped later still has a file.
 */
#include "statistics_page.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "call_log_reader.h"
#include "call_statistics.h"
#include "page_text.h"
#include "statistic_pictures.h"
#include "vorn_pictures.h"
#include "vorn_exception.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"

namespace {

// Holds borrowed pointers only; adapterPictures points them at local buffers that outlive the
// drawing call.
struct Picture {
  const char* file;
  const char* title;
  int firstLabel = 0;  // of a bar chart: hours count from 0, days of the month from 1
};

const Picture hours = {"total_calls24.jpg", "Total calls/time of day"};
const Picture incomingHours = {"total_incoming_calls24.jpg", "Total incoming calls/time of day"};
const Picture outgoingHours = {"total_outgoing_calls24.jpg", "Total outgoing calls/time of day"};
const Picture callTypes = {"services.jpg", "Call types"};
const Picture directions = {"incoming_outgoing.jpg", "Incoming/Outgoing calls"};
const Picture weekdays = {"total_day_of_week.jpg", "Total calls/day of week"};
const Picture days = {"total_day_of_month.jpg", "Total calls/day of month", 1};
const Picture meanDurations = {"midle_duration_day_of_week.jpg", "Middle call duration, minutes/day of week"};
const Picture durations = {"total_duration.jpg", "Call duration"};
// The names that get a placeholder picture; a fixed chart left out here would have no file when it
// is not drawn.
const Picture pictures[] = {hours, incomingHours, outgoingHours, callTypes, directions,
                            weekdays, days, meanDurations, durations};

// Copies a counter array of whatever type into unsigned longs. The copy also lets draw_pie
// overwrite its input without touching the statistics.
template <class Counter, size_t N>
std::vector<unsigned long> counts(const Counter (&values)[N]) {
  return std::vector<unsigned long>(values, values + N);
}

void drawBars(const Picture& picture, const char* dir, const std::vector<unsigned long>& values) {
  draw_chart(picture.title, dir, picture.file, values.data(), static_cast<int>(values.size()), picture.firstLabel);
}

// Counts every record of one file; false when it cannot be opened.
bool countFile(const std::string& path, _vorn_log_statistics* statistics, unsigned long* overlong) {
  // Declared outside the try block so that only a failure to open returns false; an exception
  // while reading goes on to the caller.
  std::unique_ptr<vornCallLogReader> reader;
  try {
    reader = std::make_unique<vornCallLogReader>(path.c_str());
  } catch (vornException&) {
    return false;
  }
  while (char* record = reader->Next()) update_record_statistics(record, statistics);
  *overlong += reader->Overlong();
  // Runs after the last record of each file, and so before adapterPictures reads the hourly peaks.
  vorn_flush_adapter_load(statistics, -1);
  return true;
}

// Draws one chart for each adapter in use and returns the script lines that list them. Two used
// adapters give two image entries followed by one with "none"; without any, only the "none" entry
// is left.
std::string adapterPictures(const char* dir, _vorn_log_statistics* statistics) {
  std::string script = "\n";
  for (int a = 0; a < vornLoadAdapters; a++) {
    const _vorn_estimated_adapter_load& window = statistics->adapters[a];
    if (!window.used) continue;
    char file[64], title[96];
    // Adapters are counted from 0 in the array but from 1 in names and titles: index 0 gives
    // "total_adapter1_24.jpg".
    snprintf(file, sizeof file, "total_adapter%d_24.jpg", a + 1);
    snprintf(title, sizeof title, "Vorn adapter %d - peak load, channels/time of day", a + 1);
    drawBars({file, title}, dir, counts(window.hourly_peaks));
    script += "info[i] = new Object();\ninfo[i].image = \"";
    script += vorn_script_string((std::string(dir) + file).c_str());
    script += "\";\ni++;\n";
  }
  return script + "info[i] = new Object();\ninfo[i].image = \"none\";\n";
}

}  // namespace

// A failed drawing is only logged, so the page is still sent and the remaining charts are still
// tried.
void draw_chart(const char* title, const char* dir, const char* file, const unsigned long* values, int count,
                int first_label) {
  std::string path = std::string(dir) + file;
  if (vorn_draw_chart(title, values, count, first_label, path.c_str()) != 0)
    vorn_report_log_string("can't draw <%s>", path.c_str());
}

// Orders the slices by picking the largest value again and again, setting each picked one to 0 in
// the caller's array. Values 3, 0, 5 are drawn as 5, 3; the zero is left out, and of two equal
// values the one with the lower index comes first.
void draw_pie(const char* title, const char* dir, const char* file, unsigned long* values, unsigned long count,
              const char* const* labels) {
  std::vector<unsigned long> sorted;
  std::vector<const char*> sortedLabels;
  while (sorted.size() < count) {
    unsigned long largest = 0;
    for (unsigned long i = 1; i < count; i++)
      if (values[i] > values[largest]) largest = i;
    if (values[largest] == 0) break;
    sorted.push_back(values[largest]);
    sortedLabels.push_back(labels[largest]);
    values[largest] = 0;
  }
  // With nothing counted no pie is drawn, and the placeholder picture stays in place.
  if (sorted.empty()) return;
  std::string path = std::string(dir) + file;
  if (vorn_draw_pie_chart(title, sorted.data(), static_cast<int>(sorted.size()), sortedLabels.data(), "Other",
                          path.c_str()) != 0)
    vorn_report_log_string("can't draw <%s>", path.c_str());
}

// Replaces the placeholder called name by "1" when the log could be opened and by "0" when not.
// Both branches also replace @skipped@ and @adapter_load@, so neither marker is left in the page.
// The counters are added to, not reset, so statistics must come in ready for counting.
void vorn_fill_call_history_statistics(const char* name, const char* dir, const char* callLog,
                                       _vorn_log_statistics* statistics, const char* placeholderText,
                                       vornMemoryFile& page) {
  for (const Picture& picture : pictures)
    vorn_create_default_statistic_pictures(picture.title, placeholderText, dir, picture.file);
  std::string placeholder = std::string("@") + name + "@";

  unsigned long overlong = 0;
  if (!countFile(callLog, statistics, &overlong)) {
    page.Replace(placeholder.c_str(), "0");
    page.Replace("@skipped@", "0");
    page.Replace("@adapter_load@", "\ninfo[i] = new Object();\ninfo[i].image = \"none\";\n");
    return;
  }
  // The condition does the counting: copies ".1", ".2" and so on are read until one cannot be
  // opened, so a gap in the numbers hides the copies behind it.
  for (int copy = 1; countFile(std::string(callLog) + "." + std::to_string(copy), statistics, &overlong); copy++) {
  }
  // Adds the records passed over while counting to those the reader found too long.
  unsigned long skipped = statistics->skipped + overlong;
  if (skipped > 0) vorn_report_log_string("call log <%s>: %lu records could not be read", callLog, skipped);
  page.Replace(placeholder.c_str(), "1");
  page.Replace("@skipped@", std::to_string(skipped).c_str());

  drawBars(hours, dir, counts(statistics->hours));
  drawBars(incomingHours, dir, counts(statistics->incoming_hours));
  drawBars(outgoingHours, dir, counts(statistics->outgoing_hours));
  std::vector<unsigned long> types = counts(statistics->call_types);
  std::vector<const char*> typeNames;
  for (const char* typeName : statistics->call_type_names) typeNames.push_back(typeName);
  draw_pie(callTypes.title, dir, callTypes.file, types.data(), types.size(), typeNames.data());
  std::vector<unsigned long> inOut = counts(statistics->directions);
  const char* const inOutLabels[] = {"IN", "OUT"};
  draw_pie(directions.title, dir, directions.file, inOut.data(), inOut.size(), inOutLabels);
  drawBars(weekdays, dir, counts(statistics->weekdays));
  drawBars(days, dir, counts(statistics->days));
  std::vector<unsigned long> bins = counts(statistics->durations);
  draw_pie(durations.title, dir, durations.file, bins.data(), bins.size(), vorn_duration_labels);

  page.Replace("@adapter_load@", adapterPictures(dir, statistics).c_str());

  // Starts with zeros, so a weekday without counted durations is drawn as 0 and never used as a
  // divisor.
  std::vector<unsigned long> means(7);
  // The result is cut to whole minutes: 500 seconds over 3 calls give 2.
  for (int day = 0; day < 7; day++)
    if (statistics->duration_counts[day] != 0)
      means[day] = static_cast<unsigned long>(statistics->duration_sums[day] / statistics->duration_counts[day] / 60);
  drawBars(meanDurations, dir, means);
}
