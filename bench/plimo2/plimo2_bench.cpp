// Transfer rate of plimo2 over a connection paced like a B channel (64 kbit/s, 8000 bytes a
// second each way), as a fraction of that line rate.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include <vorn/capi_exchange.h>

#include "plimo2_process.h"

namespace {

constexpr uint32_t line_rate = 8000;
constexpr size_t file_size = 64 * 1024;

double timed_run(const std::vector<std::string>& args, const std::string& cwd, const std::string& device, int* status) {
  auto start = std::chrono::steady_clock::now();
  *status = plimo2_test::run_plimo2(args, cwd, device, "", 600).status;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  int failures = 0;
  for (const char* packet : {"-p2048", "-p1024", "-p128"}) {
    plimo2_test::server_process server({packet, "-serve"}, served, exchange.device_path());
    if (!server.ready()) return 1;
    struct {
      const char* what;
      std::vector<std::string> args;
    } runs[] = {{"send", {packet, "file.bin", "-n1:up.bin"}}, {"fetch", {packet, "-n1:file.bin", "down.bin"}}};
    for (auto& run : runs) {
      int status = 0;
      double seconds = timed_run(run.args, client, exchange.device_path(), &status);
      double rate = file_size / seconds;
      std::printf("  %-6s %-7s %6.2f s  %7.0f bytes/s  %.3f of the line rate%s\n", packet, run.what, seconds, rate,
                  rate / line_rate, status == 0 ? "" : "  (FAILED)");
      failures += status != 0;
    }
    server.stop();
  }
  for (const char* f : {"/client/file.bin", "/client/down.bin", "/served/file.bin", "/served/up.bin"}) unlink((root + f).c_str());
  rmdir(served.c_str());
  rmdir(client.c_str());
  rmdir(root.c_str());
  return failures ? 1 : 0;
}
