// vornsim: plays the kernel and the cards' core driver in one process. It creates the
// simulated cards of a cards file, loads kernel modules built as shared objects, serves the
// core driver's device entries under a device folder and unloads everything on SIGINT/SIGTERM.
// Modules named with --insmod-on-usr1 are loaded after "ready", when SIGUSR1 comes: for a module
// that needs what a client creates first (a virtual adapter under Vorntty).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "card/core.h"
#include "cards_file.h"
#include "line_control.h"
#include "line_watchers.h"
#include "host_log.h"
#include "device_service.h"
#include "tty_bridge.h"
#include "control_channel.h"
#include "didd_device.h"
#include "idi_channel.h"
#include "kernel/modules.h"
#include "kernel/sim.h"
#include "line/line.h"
#include "testing/client_entity.h"
#include "vorn/capi_exchange.h"

namespace {

struct ModuleToLoad {
  std::string path;
  std::vector<std::string> params;
};

struct Options {
  std::string dev;
  std::string proc;
  std::string cards;
  std::vector<ModuleToLoad> modules;
  std::vector<ModuleToLoad> later;  // loaded on SIGUSR1
  vsim::LineWatchSettings watch;
  bool cfglib = true;  // the /proc entry names the configuration library
  unsigned long line_rate = 8000;  // bytes a second per B channel and direction
  std::string log_file;  // the kernel log and the maintenance driver's lines; none when ""
  size_t log_bytes = vsim::HostLog::kDefaultFileBytes;
};

// The least size of the log file: room for the longest line a module formats.
constexpr size_t kLeastLogBytes = 4096;

void usage() {
  std::cerr << "usage: vornsim --dev DIR [--proc DIR [--no-cfglib]] --cards FILE [--insmod MODULE.so [name=value ...]]...\n"
               "       [--insmod-on-usr1 MODULE.so [name=value ...]]...\n"
               "       [--trace FILE] [--trace-cards all|N,N...] [--call-log FILE] [--line-rate BYTES]\n"
               "       [--log-file FILE [--log-size BYTES]]\n";
  std::exit(2);
}

// "all" is every card (an empty set); else adapter numbers separated by commas.
std::set<int> traced_cards(const std::string& text) {
  std::set<int> cards;
  if (text == "all")
    return cards;
  std::stringstream list(text);
  for (std::string number; std::getline(list, number, ',');) {
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos)
      usage();
    cards.insert(std::stoi(number));
  }
  if (cards.empty())
    usage();
  return cards;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i++) {
    std::string word = argv[i];
    if (word == "--dev" && i + 1 < argc) {
      options.dev = argv[++i];
    } else if (word == "--proc" && i + 1 < argc) {
      options.proc = argv[++i];
    } else if (word == "--no-cfglib") {
      options.cfglib = false;
    } else if (word == "--cards" && i + 1 < argc) {
      options.cards = argv[++i];
    } else if (word == "--trace" && i + 1 < argc) {
      options.watch.trace_file = argv[++i];
    } else if (word == "--trace-cards" && i + 1 < argc) {
      options.watch.traced_at_start = traced_cards(argv[++i]);
    } else if (word == "--call-log" && i + 1 < argc) {
      options.watch.call_log = argv[++i];
    } else if (word == "--line-rate" && i + 1 < argc) {
      options.line_rate = std::strtoul(argv[++i], nullptr, 10);
      if (!options.line_rate || options.line_rate > 1000000 || 1000000 % options.line_rate)
        usage();  // a byte time of whole microseconds
    } else if (word == "--log-file" && i + 1 < argc) {
      options.log_file = argv[++i];
    } else if (word == "--log-size" && i + 1 < argc) {
      std::string bytes = argv[++i];
      if (bytes.empty() || bytes.size() > 12 || bytes.find_first_not_of("0123456789") != std::string::npos)
        usage();
      options.log_bytes = std::stoul(bytes);
      if (options.log_bytes < kLeastLogBytes)
        usage();
    } else if ((word == "--insmod" || word == "--insmod-on-usr1") && i + 1 < argc) {
      auto& list = word == "--insmod" ? options.modules : options.later;
      list.push_back({argv[++i], {}});
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
        list.back().params.push_back(argv[++i]);
    } else {
      usage();
    }
  }
  if (options.dev.empty() || options.cards.empty())
    usage();
  if (options.watch.trace_file.empty())
    options.watch.trace_file = options.dev + "/vorntrace.txt";
  return options;
}

const char* kind_of(vorn_u8 type) {
  if (type == IDI_DADAPTER)
    return "directory";
  if (type == IDI_DIMAINT)
    return "maintenance driver";
  if (type == IDI_KADAPTER)
    return "virtual adapter";
  if (type == IDI_DRIVER_MANAGEMENT)
    return "management adapter";
  return "card";
}

void print_directory(vsim::CoreDriver& core) {
  std::printf("driver directory:\n");
  int index = 0;
  for (const vorn_adapter_descriptor& d : core.directory().entries()) {
    std::string name;
    vorn_u32 number = 0;
    if (d.type != IDI_DADAPTER && d.type != IDI_DIMAINT) {
      name = vsim::sync_get_name(d.request);
      number = vsim::sync_get_logical_adapter_number(d.request);
    }
    std::printf("  %3d  type 0x%02x  %-18s  %-10s  %3d channels", index++, d.type, kind_of(d.type), name.c_str(),
                d.channels);
    if (number)
      std::printf("  adapter %u", number);
    std::printf("\n");
  }
  std::fflush(stdout);
}

// The driver directory's /proc entry: its text says whether the configuration library is there.
bool write_proc_entry(const std::string& proc, bool cfglib) {
  std::filesystem::path dir = std::filesystem::path(proc) / "net" / "quarn";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  std::FILE* file = std::fopen((dir / "vorndidd").c_str(), "w");
  if (!file)
    return false;
  std::fprintf(file, "driver directory: %d entries\n", VORN_DIDD_ENTRIES);
  if (cfglib)
    std::fprintf(file, "cfglib: loaded\ncfgstate: ready\n");
  return std::fclose(file) == 0;
}

// What a module left behind after its unload: descriptors it published, kernel memory.
bool everything_withdrawn(vsim::CoreDriver& core) {
  bool clean = true;
  for (const vorn_adapter_descriptor& d : core.directory().entries()) {
    if (d.type == IDI_KADAPTER || d.type == IDI_DRIVER_MANAGEMENT) {
      std::fprintf(stderr, "vornsim: a %s is still in the driver directory\n", kind_of(d.type));
      clean = false;
    }
  }
  if (size_t blocks = vsim::allocations_in_use()) {
    std::fprintf(stderr, "vornsim: %zu kernel allocations were not freed\n", blocks);
    clean = false;
  }
  return clean;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);

  // Signals are taken by sigwait below, never by the kernel's threads.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigset_t waited = stop_signals;
  sigaddset(&waited, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &waited, nullptr);

  vsim::CardsFile cards;
  try {
    cards = vsim::read_cards_file(options.cards);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vornsim: %s: %s\n", options.cards.c_str(), e.what());
    return 1;
  }
  std::error_code error;
  std::filesystem::create_directories(options.dev, error);
  if (error) {
    std::fprintf(stderr, "vornsim: %s: %s\n", options.dev.c_str(), error.message().c_str());
    return 1;
  }

  if (!options.proc.empty() && !write_proc_entry(options.proc, options.cfglib)) {
    std::fprintf(stderr, "vornsim: cannot write the directory entry under %s\n", options.proc.c_str());
    return 1;
  }

  vsim::HostLog host_log(options.log_file, options.log_bytes);
  if (!host_log.open()) {
    std::fprintf(stderr, "vornsim: log file %s cannot be written\n", options.log_file.c_str());
    return 1;
  }
  auto to_log = [&host_log](bool console, const std::string& line) { host_log.line(console, line); };
  vsim::send_kernel_log(to_log);
  vsim::start_real_clock();
  int exit_code = 0;
  {
    vsim::CoreDriver core;
    core.maint().send_to(to_log);
    for (const vsim::ConfigRecord& c : cards.config)
      core.directory().set_config(c.kind, c.name, c.instance, c.path, c.type, c.value);
    for (const vsim::CardConfig& card : cards.cards)
      core.add_card(card);
    core.line_call([&](vsim::line::isdn_line& line) { line.set_data_rate(options.line_rate); });

    // The device entries, served from before the first load until the host stops.
    vsim::DeviceFolder folder{options.dev, core};
    vsim::DeviceServices services;
    services.push_back(vsim::start_idi_channel(folder));
    services.push_back(vsim::start_tty_bridge(folder));
    services.push_back(vsim::start_control_channel(folder));
    services.push_back(vsim::start_didd_device(folder));
    // The far end of the line between the cards: DIR/line.ctl.
    services.push_back(vsim::start_line_control(folder));
    // The cards' view of the line, the card trace (DIR/trace.ctl) and the call log.
    services.push_back(vsim::start_line_watchers(folder, options.watch));
    // The CAPI 2.0 device and the ISDN network behind it: DIR/capi20, steered at DIR/capi20.ctl.
    vorn_capi::capi_exchange capi{options.dev};
    if (std::string why; !capi.start(&why))
      std::fprintf(stderr, "vornsim: %s\n", why.c_str());

    std::vector<std::unique_ptr<vsim::Module>> loaded;
    auto load = [&](const std::vector<ModuleToLoad>& modules) {
      for (const ModuleToLoad& m : modules) {
        int status = 0;
        std::string why;
        auto module = vsim::Module::insmod(m.path, m.params, &status, &why);
        if (!module) {
          std::fprintf(stderr, "vornsim: %s\n", why.c_str());
          return false;
        }
        loaded.push_back(std::move(module));
      }
      return true;
    };

    // "ready" and "loaded" promise the device entries of what was loaded.
    auto catch_up = [&] {
      for (auto& service : services)
        service->catch_up();
    };
    if (!load(options.modules))
      exit_code = 1;
    if (exit_code == 0) {
      catch_up();
      print_directory(core);
      std::printf("ready\n");
      std::fflush(stdout);
      int signal_number = 0;
      while (sigwait(&waited, &signal_number) == 0 && signal_number == SIGUSR1) {
        if (options.later.empty())
          continue;
        if (!load(options.later)) {
          exit_code = 1;
          break;
        }
        options.later.clear();
        catch_up();
        std::printf("loaded\n");
        std::fflush(stdout);
      }
    }
    services.clear();

    while (!loaded.empty()) {
      loaded.back()->rmmod();
      loaded.pop_back();
    }
    if (!everything_withdrawn(core))
      exit_code = exit_code ? exit_code : 1;
  }
  vsim::stop_real_clock();
  vsim::send_kernel_log(nullptr);
  return exit_code;
}
