// vorn_kova in the real host program: loaded with --insmod, managed through the host's IDI
// channel on the real clock, and unloaded on SIGTERM with nothing left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "man_client.h"
#include "testing/idi_client.h"
#include "vorn_man.h"

extern char** environ;

namespace {

using kova_test::idi_value;
using kova_test::text_value;
using kova_test::u32_value;

struct HostRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Starts vornsim with `cards` and the module, waits for its "ready" line, runs `while_up` with
// the device folder and stops the host with SIGTERM.
HostRun run_host(const std::string& cards, const std::function<void(const std::string&)>& while_up) {
  auto dir = std::filesystem::temp_directory_path() / ("kova-host-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "cards") << cards;
  std::vector<std::string> words = {VORNSIM, "--dev", (dir / "dev").string(), "--cards", (dir / "cards").string(),
                                    "--insmod", KOVA_MODULE};
  std::vector<char*> argv;
  for (auto& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);

  HostRun run;
  FILE* stdout_of = fdopen(out[0], "r");
  char line[512];
  while (fgets(line, sizeof(line), stdout_of)) {
    run.out += line;
    if (std::string(line) == "ready\n") {
      while_up((dir / "dev").string());
      kill(pid, SIGTERM);
    }
  }
  fclose(stdout_of);
  FILE* stderr_of = fdopen(err[0], "r");
  while (fgets(line, sizeof(line), stderr_of))
    run.err += line;
  fclose(stderr_of);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::filesystem::remove_all(dir);
  return run;
}

TEST(KovaInTheHost, ACreatedVirtualAdapterJoinsTheCardsAndTheUnloadLeavesNothing) {
  const std::string cards =
      "card name=BRI-1 type=0x05 channels=2 logical=1 serial=100001\n"
      "card name=PRI-1 type=0x06 channels=30 logical=2 serial=200002\n"
      // read by the virtual adapter named KOVA101 when it is created (the service's type 2 is
      // the module's type 1)
      "config kind=10 name=KOVA101 path=Cfg\\Ctrl\\ECT\\Emulation type=2 value=0x01\n";
  vorn_u32 created = 0, channels = 0, members = 0, emulation = 0;
  std::string second_member;
  HostRun run = run_host(cards, [&](const std::string& dev) {
    vsim::IdiClient mgmt(dev, 1004);
    ASSERT_TRUE(mgmt.bound());
    ASSERT_EQ(mgmt.assign(), ASSIGN_OK);
    ASSERT_EQ(mgmt.write("Create", MIF_UINT, u32_value(0)), OK);
    created = idi_value(mgmt, "Create").number();

    vsim::IdiClient va(dev, 101);
    ASSERT_TRUE(va.bound());
    ASSERT_EQ(va.assign(), ASSIGN_OK);
    EXPECT_EQ(va.write("Cfg\\Adapters\\Adapter", MIF_UINT, u32_value(1)), OK);
    EXPECT_EQ(va.execute("Cfg\\Adapters\\Add"), OK);
    EXPECT_EQ(va.write("Cfg\\AdaptersByName\\Adapter", MIF_ASCIIZ, text_value("PRI-1")), OK);
    EXPECT_EQ(va.execute("Cfg\\AdaptersByName\\Add"), OK);
    members = idi_value(va, "Status\\XDI\\Count").number();
    second_member = idi_value(va, "Status\\XDI\\A2\\Name").text();
    channels = idi_value(va, "Info\\Channels").number();
    emulation = idi_value(va, "Cfg\\Ctrl\\ECT\\Emulation").number();
    // The program leaves with its entities assigned: the host removes them.
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(created, 101u);
  EXPECT_EQ(members, 2u);
  EXPECT_EQ(second_member, "PRI-1");
  EXPECT_EQ(channels, 32u);
  EXPECT_EQ(emulation, 1u);
  EXPECT_NE(run.err.find("KOVA(101) add adapter nr:2 <PRI-1>"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vorn_kova: module unloaded."), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("still in the driver directory"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("were not freed"), std::string::npos) << run.err;
}

}  // namespace
