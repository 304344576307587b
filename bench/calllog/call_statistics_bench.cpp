// The call statistics page over a long call history: the page reads the whole call log with its
// rotated copies on every showing, so its time is what the administrator waits for.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "call_log_reader.h"
#include "call_statistics.h"
#include "statistics_page.h"
#include "vorn_memory_file.h"

namespace {

// Indexed by tm_wday, which counts from 0 for Sunday, so the order must stay as it is. The months
// are likewise indexed by tm_mon, with 0 for January.
const char* const weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The position matters: index 1, the modem service, is the one writeLog gives extra speed fields.
// The modulo 6 there must match the number of entries.
const char* const services[] = {"Voice Transparent", "Modem V.34", "Fax G3", "HDLC 64k", "X.75 T.70 NL", "V.110"};

// A call logger's file: count calls in time order from the given start, about 200 a day on 4
// adapters of 30 channels, as ctime writes local time.
void writeLog(const std::string& path, long count, time_t start) {
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    perror(path.c_str());
    exit(1);
  }
  // A heading line, not a call. The run later demands that no record is skipped, so the reader
  // must not count this line as one.
  fprintf(out, "# call log\n");
  // Each file starts again from the same seed, so files of equal length repeat the same gaps,
  // durations and services, and only the dates differ.
  unsigned seed = 7;
  time_t when = start;
  for (long k = 0; k < count; k++) {
    seed = seed * 1103515245 + 12345;
    // Gaps run from 60 to 659 seconds, about 360 on average, and are never zero, so the times in a
    // file strictly rise.
    when += 60 + (seed >> 8) % 600;
    struct tm t;
    localtime_r(&when, &t);
    // Durations stay below one hour: 3599 is written as 00:59:59, and the hours field is always
    // 00.
    int duration = static_cast<int>((seed >> 4) % 3600);
    int service = static_cast<int>((seed >> 12) % 6);
    fprintf(out, "%s,%s %s %2d %02d:%02d:%02d %d,%02d:%02d:%02d,0301%06ld,4711,%s,x,%d,%d,", k % 3 ? "OUT" : "IN",
            weekdays[t.tm_wday], months[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900,
            duration / 3600, duration / 60 % 60, duration % 60, k % 1000000, services[service],
            1 + static_cast<int>(k % 4), 1 + static_cast<int>((seed >> 16) % 30));
    // Only modem records carry these four speeds; the others end at the comma after the channel.
    if (service == 1) fprintf(out, "33600,31200,28800,26400,");
    fputc('\n', out);
  }
  fclose(out);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  char folder[] = "/tmp/vorn-call-statistics-bench.XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  std::string dir = folder;
  std::string log = dir + "/vorncalls.log";
  const long total = 1000000;
  const int files = 4;  // the current log and three rotated copies, the oldest last
  time_t start = 1700000000;
  long bytes = 0;
  // Counts down so that the oldest calls go into the copy with suffix .3 and the newest into the
  // log without a suffix.
  for (int f = files - 1; f >= 0; f--) {
    std::string path = f == 0 ? log : log + "." + std::to_string(f);
    writeLog(path, total / files, start);
    // Moves on by 390 seconds a call, more than the average gap of about 360. For 250000 calls
    // that is 97500000 seconds, enough for the next file to begin after this one ends.
    start += (total / files) * 390;
    bytes += static_cast<long>(std::filesystem::file_size(path));
  }
  printf("call log: %ld records in %d files, %.1f MB\n", total, files, bytes / 1e6);

  const int repeats = 5;
  double best = 1e30, counting = 1e30;
  for (int r = 0; r < repeats; r++) {
    auto statistics = std::make_unique<_vorn_log_statistics>();
    vornMemoryFile page;
    page += "@statistics@ @skipped@ @adapter_load@";
    auto begin = std::chrono::steady_clock::now();
    vorn_fill_call_history_statistics("statistics", (dir + "/").c_str(), log.c_str(), statistics.get(), "No calls",
                                      page);
    best = std::min(best, secondsSince(begin));
    // A wrong result ends the run, so no time is printed for a page that was not filled as
    // expected.
    if (page.GetData()[0] != '1' || statistics->skipped != 0) {
      fprintf(stderr, "statistics failed: %.40s\n", page.GetData());
      return 1;
    }

    // A new object keeps the page's counts out of this second measurement, which reads the same
    // four files without building a page. Opening each file is part of the time.
    statistics = std::make_unique<_vorn_log_statistics>();
    begin = std::chrono::steady_clock::now();
    for (int f = 0; f < files; f++) {
      vornCallLogReader reader((f == 0 ? log : log + "." + std::to_string(f)).c_str());
      while (char* record = reader.Next()) update_record_statistics(record, statistics.get());
    }
    counting = std::min(counting, secondsSince(begin));
  }
  // The pictures alone: an empty call log still draws every chart.
  std::string empty = dir + "/empty.log";
  // Opening for writing is enough to create the file with no records, and it has no rotated copies
  // beside it.
  FILE* touch = fopen(empty.c_str(), "w");
  if (touch != nullptr) fclose(touch);
  double pictures = 1e30;
  for (int r = 0; r < repeats; r++) {
    auto statistics = std::make_unique<_vorn_log_statistics>();
    vornMemoryFile page;
    auto begin = std::chrono::steady_clock::now();
    vorn_fill_call_history_statistics("statistics", (dir + "/").c_str(), empty.c_str(), statistics.get(), "No calls",
                                      page);
    pictures = std::min(pictures, secondsSince(begin));
  }
  printf("statistics page (counting and all pictures): %.3f s for %ld records (goal: under 1 s)\n", best, total);
  printf("counting alone: %.3f s, %.0f records/s; the pictures of an empty call log: %.3f s\n", counting,
         total / counting, pictures);
  std::filesystem::remove_all(dir);
  return 0;
}
