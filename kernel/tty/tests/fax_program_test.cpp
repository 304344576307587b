// Real fax programs drive the ports of a running host through its pseudo-terminals, on real time
// with every wait bounded: efax sends two pages to efax in class 1 and in class 2, and sendfax
// sends them in class 2 to efax. The received pages must decode to the sent images, both sides
// must end well, the driver's "TTY" tree must count the class-2 faxes, and the host's call log
// must keep each end's fax speed and, in class 2, the far station's id.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_process.h"
#include "testing/host_process.h"
#include "testing/idi_client.h"
#include "vorn_man.h"
#include "vorn_xdi.h"


namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vsim::file_text;
using vsim::installed;
using vsim::spawn;
using vsim::wait_for;

// A bitmap: rows of pixels, 1 black.
struct Image {
  int width = 0;
  std::vector<std::vector<bool>> rows;
};

// A raw PBM (P4).
Image read_pbm(const fs::path& path) {
  std::string data = file_text(path);
  std::istringstream in(data);
  std::string magic;
  Image image;
  int height = 0;
  in >> magic >> image.width >> height;
  in.get();
  size_t at = static_cast<size_t>(in.tellg());
  size_t stride = static_cast<size_t>(image.width + 7) / 8;
  if (magic != "P4" || image.width <= 0 || height <= 0 || data.size() < at + stride * height)
    return {};
  for (int y = 0; y < height; y++) {
    std::vector<bool> row(image.width);
    for (int x = 0; x < image.width; x++)
      row[x] = (static_cast<unsigned char>(data[at + y * stride + x / 8]) >> (7 - x % 8)) & 1;
    image.rows.push_back(row);
  }
  return image;
}

void write_pbm(const fs::path& path, const Image& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << image.width << " " << image.rows.size() << "\n";
  for (const auto& row : image.rows)
    for (int x = 0; x < image.width; x += 8) {
      unsigned char b = 0;
      for (int k = 0; k < 8; k++)
        b = static_cast<unsigned char>(b << 1 | (x + k < image.width && row[x + k]));
      out.put(static_cast<char>(b));
    }
}

// A page of 1728 pixels: blocks and a diagonal that differ by page.
Image page_image(int page) {
  Image image;
  image.width = 1728;
  for (int y = 0; y < 120; y++) {
    std::vector<bool> row(image.width);
    for (int x = 0; x < image.width; x++)
      row[x] = ((x / 64 + y / 20 + page) % 2 == 0 && x % 64 < 40 && y % 20 < 12) || x == (y * (9 + page)) % 1728;
    image.rows.push_back(row);
  }
  return image;
}

// The rows that carry anything, each cut to `width` pixels; false when a pixel beyond is black.
bool content(const Image& image, int width, std::vector<std::vector<bool>>* rows) {
  size_t first = 0, last = image.rows.size();
  auto blank = [](const std::vector<bool>& row) { return std::find(row.begin(), row.end(), true) == row.end(); };
  while (first < last && blank(image.rows[first]))
    first++;
  while (last > first && blank(image.rows[last - 1]))
    last--;
  for (size_t y = first; y < last; y++) {
    const auto& row = image.rows[y];
    if (std::find(row.begin() + std::min<int>(width, image.width), row.end(), true) != row.end())
      return false;
    std::vector<bool> cut(row.begin(), row.begin() + std::min<int>(width, image.width));
    cut.resize(width);
    rows->push_back(cut);
  }
  return true;
}

class FaxPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"efax", "efix", "sendfax"})
      ASSERT_TRUE(installed(program)) << "this test needs " << program
                                      << " (efax, mgetty-fax); scripts/install-deps.sh installs them";
    dir_ = fs::temp_directory_path() / ("vorntty-fax-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int page = 1; page <= 2; page++) {
      fs::path pbm = dir_ / ("page" + std::to_string(page) + ".pbm");
      write_pbm(pbm, page_image(page));
      std::string name = (dir_ / ("page" + std::to_string(page) + ".%03d")).string();
      pid_t efix = spawn({"efix", "-i", "pbm", "-o", "fax", "-R", "204x98", "-r", "204x98", "-n", name, pbm.string()},
                         dir_ / "efix.out");
      ASSERT_EQ(wait_for(efix, 20s), 0) << file_text(dir_ / "efix.out");
      pages_.push_back(dir_ / ("page" + std::to_string(page) + ".001"));
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    host_ = spawn_host(out);
    ASSERT_GT(host_, 0);
    std::string seen;
    auto until = std::chrono::steady_clock::now() + 20s;
    while (seen.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buffer[512];
        ssize_t n = read(out[0], buffer, sizeof(buffer));
        if (n <= 0)
          break;
        seen.append(buffer, n);
      }
    }
    close(out[0]);
    ASSERT_NE(seen.find("ready\n"), std::string::npos) << seen << file_text(dir_ / "host.err");
    ASSERT_TRUE(fs::exists(dev("Vorntty01")) && fs::exists(dev("Vorntty03")))
        << "the host said ready before the ports' entries were there";
  }

  void TearDown() override {
    if (!link_.empty())
      fs::remove(link_);
    if (host_ > 0) {
      kill(host_, SIGTERM);
      EXPECT_EQ(wait_for(host_, 20s), 0) << file_text(dir_ / "host.err");
    }
    if (!HasFailure())
      fs::remove_all(dir_);
  }

  pid_t spawn_host(int out[2]) {
    std::vector<std::string> words = {VORNSIM, "--dev", (dir_ / "dev").string(), "--cards",
                                      std::string(SOURCE_DIR) + "/platform/host/demo.cards", "--call-log",
                                      (dir_ / "calls.log").string(), "--insmod", VORNTTY_MODULE};
    int err = open((dir_ / "host.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t pid = spawn(std::move(words), out[1], err);
    if (err >= 0)
      close(err);
    close(out[1]);
    return pid;
  }

  fs::path dev(const std::string& name) const { return dir_ / "dev" / name; }

  // efax waiting on the first port: it answers, in the fax profile, and saves the pages.
  pid_t receiver(const std::string& fax_class) {
    return spawn({"efax", "-d", dev("Vorntty01").string(), "-x", (dir_ / "lock.rx").string(), "-o" + fax_class,
                  "-iZ13", "-iS0=1", "-w", "-l", "RECEIVER", "-r", (dir_ / "received").string(), "-v", "ewinchmr"},
                 dir_ / "receiver.log");
  }

  // efax on the third port calls the primary-rate card's first number with both pages.
  pid_t efax_sender(const std::string& fax_class) {
    return spawn({"efax", "-d", dev("Vorntty03").string(), "-x", (dir_ / "lock.tx").string(), "-o" + fax_class, "-l",
                  "SENDER", "-h", "", "-v", "ewinchmr", "-t", "5552000", pages_[0].string(), pages_[1].string()},
                 dir_ / "sender.log");
  }

  // Runs a sender against the waiting receiver; both must end with 0.
  void exchange(pid_t receiver_pid, const std::function<pid_t()>& sender) {
    ASSERT_GT(receiver_pid, 0);
    // The receiver has set its port up (class, answer on the first ring) once it waits for a call;
    // a call that came before would find a port that does not answer.
    auto until = std::chrono::steady_clock::now() + 60s;
    while (file_text(dir_ / "receiver.log").find("waiting for activity") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    ASSERT_NE(file_text(dir_ / "receiver.log").find("waiting for activity"), std::string::npos)
        << file_text(dir_ / "receiver.log");
    pid_t sender_pid = sender();
    ASSERT_GT(sender_pid, 0);
    int sent = wait_for(sender_pid, 90s);
    int received = wait_for(receiver_pid, 30s);
    EXPECT_EQ(sent, 0) << file_text(dir_ / "sender.log");
    EXPECT_EQ(received, 0) << file_text(dir_ / "receiver.log");
  }

  // Each received page decodes to the page sent.
  void expect_pages_received() {
    for (int page = 1; page <= 2; page++) {
      fs::path file = dir_ / ("received.00" + std::to_string(page));
      ASSERT_TRUE(fs::exists(file)) << "page " << page << " was not received";
      std::string name = (dir_ / ("decoded" + std::to_string(page) + ".%03d")).string();
      pid_t efix = spawn({"efix", "-i", "fax", "-o", "pbm", "-n", name, file.string()}, dir_ / "efix.out");
      ASSERT_EQ(wait_for(efix, 20s), 0) << file_text(dir_ / "efix.out");
      Image got = read_pbm(dir_ / ("decoded" + std::to_string(page) + ".001"));
      ASSERT_FALSE(got.rows.empty()) << "page " << page << " does not decode";
      std::vector<std::vector<bool>> want_rows, got_rows;
      ASSERT_TRUE(content(page_image(page), 1728, &want_rows));
      EXPECT_TRUE(content(got, 1728, &got_rows)) << "page " << page << " has black pixels beyond its width";
      EXPECT_EQ(got_rows.size(), want_rows.size()) << "page " << page;
      EXPECT_TRUE(got_rows == want_rows) << "page " << page << " differs from the page sent";
    }
    EXPECT_FALSE(fs::exists(dir_ / "received.003"));
  }

  // The host's call log holds the fax call as both ends saw it, the sender's record first, each
  // with its fax fields from the fifteenth on: speed, second speed, a field not read, the far
  // station's id, the free text.
  void expect_call_log(const std::string& sender_fax, const std::string& receiver_fax) {
    std::vector<std::string> records = vsim::call_log_records((dir_ / "calls.log").string(), 2);
    ASSERT_EQ(records.size(), 2u) << file_text(dir_ / "calls.log");
    std::regex fax(R"((OUT|IN),[^,]*,[^,]*,\d+,\d+,Fax/T\.30,0x10,\d,\d+,,,,,,(.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(records[0], m, fax)) << records[0];
    EXPECT_EQ(m[1].str() + "," + m[2].str(), "OUT," + sender_fax) << records[0];
    ASSERT_TRUE(std::regex_match(records[1], m, fax)) << records[1];
    EXPECT_EQ(m[1].str() + "," + m[2].str(), "IN," + receiver_fax) << records[1];
  }

  // A counter of the driver's tree, read over the host's IDI channel.
  unsigned statistic(const std::string& path) {
    vsim::IdiClient client((dir_ / "dev").string(), 1001);
    EXPECT_TRUE(client.bound());
    EXPECT_EQ(client.assign(), ASSIGN_OK);
    for (const auto& e : client.read(path).elements)
      if (e.path == path)
        return e.number();
    ADD_FAILURE() << path << " not listed";
    return 0;
  }

  fs::path dir_, link_;
  std::vector<fs::path> pages_;
  pid_t host_ = -1;
};

TEST_F(FaxPrograms, EfaxSendsTwoPagesToEfaxInClassOne) {
  exchange(receiver("1"), [&] { return efax_sender("1"); });
  expect_pages_received();
  // The card's modem carries the frames without reading them: it knows the speed, not the ids.
  expect_call_log("14400,,,'',,", "14400,,,'',,");
}

TEST_F(FaxPrograms, EfaxSendsTwoPagesToEfaxInClassTwo) {
  exchange(receiver("2"), [&] { return efax_sender("2"); });
  expect_pages_received();
  EXPECT_NE(file_text(dir_ / "receiver.log").find("+FHNG: 0"), std::string::npos);
  EXPECT_NE(file_text(dir_ / "sender.log").find("+FHNG: 0"), std::string::npos);
  EXPECT_EQ(statistic("Statistics\\FAX\\Speed\\Total\\Total"), 2u);
  EXPECT_EQ(statistic("Statistics\\FAX\\FHNG\\Total\\0"), 2u);
  expect_call_log("14400,,,'RECEIVER',,", "14400,,,'SENDER',,");
}

TEST_F(FaxPrograms, SendfaxSendsTwoPagesToEfaxInClassTwo) {
  // sendfax takes only devices under /dev: a link there names the host's pseudo-terminal
  link_ = fs::path("/dev") / ("vorntty-fax-" + std::to_string(getpid()));
  std::error_code error;
  fs::create_symlink(dev("Vorntty03"), link_, error);
  ASSERT_FALSE(error) << "sendfax needs a device link in /dev, which " << link_ << " could not be: " << error.message()
                      << " (run as root)";
  exchange(receiver("2"), [&] {
    return spawn({"sendfax", "-v", "-x", "4", "-C", "cls2", "-l", link_.filename().string(), "5552000",
                  pages_[0].string(), pages_[1].string()},
                 dir_ / "sender.log");
  });
  expect_pages_received();
  EXPECT_NE(file_text(dir_ / "receiver.log").find("+FHNG: 0"), std::string::npos);
  EXPECT_EQ(statistic("Statistics\\FAX\\FHNG\\Total\\0"), 2u);
}

}  // namespace
