// Serves the CAPI 2.0 exchange in DIR until SIGINT or SIGTERM; each further argument is one
// control command applied at start (for example "profile b3=0x1" or "pace 8000").
#include <csignal>
#include <cstdio>
#include <string>

#include <vorn/capi_exchange.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [command ...]\n", argv[0]);
    return 2;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  vorn_capi::capi_exchange exchange(argv[1]);
  std::string error;
  if (!exchange.start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    std::string reply = exchange.command(argv[i]);
    if (reply.rfind("ok", 0) != 0) {
      std::fprintf(stderr, "%s\n", reply.c_str());
      return 2;
    }
  }
  std::printf("serving %s\n", exchange.device_path().c_str());
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  return 0;
}
