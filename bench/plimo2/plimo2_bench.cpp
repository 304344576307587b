// Transfer rate of plimo2 over a connection paced like a B channel (64 kbit/s, 8000 bytes a
// second each way), as a fraction of that line rate, and the processor time each end spends per
// megabyte moved: client and server each a process of its own, the client's standard input at
// its end, less what a call that moves nothing (start, call set-up and clearing) costs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include <vorn/capi_exchange.h>

#include "plimo2_process.h"

namespace {

constexpr uint32_t line_rate = 8000;
constexpr size_t file_size = 64 * 1024;

constexpr double megabytes = double(file_size) / (1024 * 1024);

}  // namespace

int main() {
  std::string root = plimo2_test::make_temp_dir("plimo2_bench");
  std::string served = root + "/served", client = root + "/client";
  mkdir(served.c_str(), 0755);
  mkdir(client.c_str(), 0755);
  std::mt19937 gen(7);
  std::string data(file_size, '\0');
  for (auto& c : data) c = char(gen());
  plimo2_test::write_file(client + "/file.bin", data);
  plimo2_test::write_file(served + "/file.bin", data);

  vorn_capi::capi_exchange exchange(root);
  std::string error;
  if (!exchange.start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  exchange.set_line_rate(line_rate);
  std::printf("plimo2 over a line paced at %u bytes/s, %zu-byte file, whole call (set-up to clearing)\n", line_rate,
              file_size);
  std::printf("%-7s %-6s %8s %8s %10s %16s %16s %11s %11s\n", "packet", "run", "wall", "bytes/s", "line rate",
              "client CPU s/MB", "server CPU s/MB", "client CPU/wall", "server CPU/wall");
  int failures = 0;
  for (const char* packet : {"-p2048", "-p1024", "-p128"}) {
    struct {
      const char* what;
      std::vector<std::string> args;
    } runs[] = {{"call", {packet, "-num", "-n1:"}},
                {"send", {packet, "file.bin", "-n1:up.bin"}},
                {"fetch", {packet, "-n1:file.bin", "down.bin"}}};
    double client_base = 0, server_base = 0;
    for (auto& run : runs) {
      // A server per run, so that its processor time is this call's.
      plimo2_test::server_process server({packet, "-serve"}, served, exchange.device_path());
      if (!server.ready()) return 1;
      plimo2_test::run_result client_run = plimo2_test::run_plimo2(run.args, client, exchange.device_path(), "", 600);
      plimo2_test::run_result server_run = server.stop();
      bool ok = client_run.status == 0 && server_run.status == 0;
      failures += !ok;
      if (&run == &runs[0]) {
        client_base = client_run.cpu_seconds;
        server_base = server_run.cpu_seconds;
        continue;
      }
      double rate = file_size / client_run.wall_seconds;
      // The ratios are of whole processes: the client's run, the server's from start to stop.
      std::printf("%-7s %-6s %6.2f s %8.0f %10.3f %16.4f %16.4f %15.5f %15.5f%s\n", packet, run.what,
                  client_run.wall_seconds, rate, rate / line_rate,
                  std::max(0.0, client_run.cpu_seconds - client_base) / megabytes,
                  std::max(0.0, server_run.cpu_seconds - server_base) / megabytes,
                  client_run.cpu_seconds / client_run.wall_seconds, server_run.cpu_seconds / server_run.wall_seconds,
                  ok ? "" : "  (FAILED)");
    }
  }
  for (const char* f : {"/client/file.bin", "/client/down.bin", "/served/file.bin", "/served/up.bin"}) unlink((root + f).c_str());
  rmdir(served.c_str());
  rmdir(client.c_str());
  rmdir(root.c_str());
  return failures ? 1 : 0;
}
