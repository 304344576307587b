// The start-up page over a long start-up report: the page shows the whole report with its status
// words coloured, and a server process is held until it is built.
//
//     vorn_startup_report_bench [MB]     (default 50)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "namespace.h"
#include "value_files.h"
#include "vorn_memory_file.h"

namespace {

// A report as the installation's scripts write it, every line with a status word or none.
void writeReport(const std::string& path, long bytes) {
  static const char* const lines[] = {
      "Starting adapter %ld ... OK\n",
      "Loading the firmware of adapter %ld ... FAILED\n",
      "Adapter %ld: RESTART needed, the configuration changed\n",
      "Download of adapter %ld succeeded\n",
      "ERROR: adapter %ld did not answer, the start failed\n",
      "Adapter %ld started Successfully\n",
      "Reading the configuration of adapter %ld & its ports <1-4>\n",
  };
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    perror(path.c_str());
    exit(1);
  }
  long written = 0;
  for (long line = 0; written < bytes; line++) {
    int count = fprintf(out, lines[line % 7], line);
    if (count < 0) exit(1);
    written += count;
  }
  fclose(out);
}

double seconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Figure {
  double wall = 1e30;
  double cpu = 1e30;
  unsigned int length = 0;
};

// Best of a few builds of a page that shows the report through the value named name; the page's
// templates lie in the working folder.
Figure build(const char* name, const std::string& report) {
  Figure best;
  vornNamespace ns("startup.html", "/startup", 0, "/startup.cgi", "startup.html", "startup.html");
  for (int round = 0; round < 3; round++) {
    vornValueFileContext value("", name, report.c_str(), "none");
    vornMemoryFile page;
    page += (std::string("<P>@") + name + "@</P>").c_str();
    double wall = seconds(CLOCK_MONOTONIC), cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
    value.PathValue(ns, page, 0);
    best.wall = std::min(best.wall, seconds(CLOCK_MONOTONIC) - wall);
    best.cpu = std::min(best.cpu, seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
    best.length = page.Length();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  long megabytes = argc > 1 ? atol(argv[1]) : 50;
  if (megabytes <= 0) {
    fprintf(stderr, "usage: %s [MB]\n", argv[0]);
    return 2;
  }
  char folder[] = "/tmp/vorn-startup-report-bench.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  FILE* page = fopen("startup.html", "w");
  if (page == nullptr) return 1;
  fclose(page);
  std::string report = std::string(folder) + "/startup.txt";
  const double budget = 1.0;  // seconds: a page the administrator waits for
  int status = 0;
  for (long size : {megabytes / 4, megabytes / 2, megabytes}) {
    if (size == 0) continue;
    writeReport(report, size * 1000000);
    Figure coloured = build("startup_info", report);
    Figure plain = build("report", report);
    if (coloured.length <= plain.length) {
      fprintf(stderr, "the report was not coloured\n");
      status = 1;
    }
    printf(
        "%ld MB report: coloured page %.3f s wall, %.3f s CPU (%.2f of the %.0f s budget; %.2f times the "
        "page without colouring, %.3f s); page %.1f MB\n",
        size, coloured.wall, coloured.cpu, coloured.wall / budget, budget, coloured.wall / plain.wall, plain.wall,
        coloured.length / 1e6);
  }
  std::filesystem::remove_all(folder);
  return status;
}
