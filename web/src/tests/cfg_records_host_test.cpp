// The configuration records of a large configuration, read from the host program itself as the
// configuration pages read them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "device_entry.h"
#include "temp_dir.h"
#include "testing/host_process.h"
#include "testing/unread_writes.h"
#include "vorn_q.h"
#include "vorns_control.h"

namespace {

constexpr int kRecords = 2000;
constexpr int kValueBytes = 40;
const uint32_t nextRecord = 2;

int value_byte(int record, int at) { return 0x10 + (record + at) % 90; }

std::string record_name(int i) {
  char name[16];
  std::snprintf(name, sizeof(name), "A%04d", i);
  return name;
}

// The cards file: one card and kRecords configuration values, each 40 bytes long.
std::string cards_file() {
  std::string text = "card name=BRI-1 type=0x05 channels=2 logical=1 serial=1001 number=1001\n";
  for (int i = 0; i < kRecords; i++) {
    text += "config kind=10 name=" + record_name(i) + " path=Key\\Value type=1 value=";
    for (int j = 0; j < kValueBytes; j++)
      text += (j ? "," : "") + std::to_string(value_byte(i, j));
    text += "\n";
  }
  return text;
}

// The records the host offers for it, in its order.
std::vector<std::string> offered_records() {
  std::vector<std::string> records;
  for (int i = 0; i < kRecords; i++) {
    std::string text = "kind=10 name=" + record_name(i) + " instance=0 path=Key\\Value type=1 value=";
    for (int j = 0; j < kValueBytes; j++) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), j ? " %02x" : "%02x", value_byte(i, j));
      text += hex;
    }
    records.push_back(text);
  }
  return records;
}

// A record of exactly `size` bytes for each size, in the host's order: the name (which orders them)
// takes what the value's hex bytes leave.
struct SizedRecords {
  std::string cards = "card name=BRI-1 type=0x05 channels=2 logical=1 serial=1001 number=1001\n";
  std::vector<std::string> offered;
};

SizedRecords sized_records(const std::vector<size_t>& sizes) {
  SizedRecords out;
  const std::string head = "kind=10 name=";
  const std::string middle = " instance=0 path=Key\\Value type=1 value=";
  for (size_t i = 0; i < sizes.size(); i++) {
    size_t value_bytes = (sizes[i] - head.size() - middle.size() - 20) / 3;
    size_t name_size = sizes[i] - head.size() - middle.size() - (3 * value_bytes - 1);
    std::string name = "S" + std::string(1, static_cast<char>('a' + i));
    name += std::string(name_size - name.size(), 'x');
    std::string text = head + name + middle;
    out.cards += "config kind=10 name=" + name + " path=Key\\Value type=1 value=";
    for (size_t j = 0; j < value_bytes; j++) {
      int byte = value_byte(static_cast<int>(i), static_cast<int>(j));
      char hex[4];
      std::snprintf(hex, sizeof(hex), j ? " %02x" : "%02x", byte);
      text += hex;
      out.cards += (j ? "," : "") + std::to_string(byte);
    }
    out.cards += "\n";
    out.offered.push_back(text);
  }
  return out;
}

std::vector<std::string> take_texts(vorn_q_header* list) {
  std::vector<std::string> texts;
  while (vorn_q_link* record = vorn_q_get_head(list)) {
    vorn_q_remove(list, record);
    texts.push_back(reinterpret_cast<const char*>(record + 1));
    vorn_os_free(nullptr, record);
  }
  return texts;
}

// A program reading the records with the configuration pages' loop, one step at a time: a request
// word, then a record while one is ready.
class RecordReader {
 public:
  RecordReader() {
    int connection = vorn_device_open((std::string(getenv("VORN_DEV_DIR")) + "/VornsDIDD").c_str(), O_RDWR);
    fd_ = connection < 0 ? -1 : vorn_device_take_didd(connection);
    if (fd_ >= 0)
      (void)!write(fd_, &nextRecord, sizeof(nextRecord));
  }
  ~RecordReader() {
    if (fd_ >= 0)
      vorn_device_close(fd_);
  }
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  bool taken() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::optional<std::string> next() {
    pollfd wanted = {fd_, POLLIN, 0};
    if (poll(&wanted, 1, 0) != 1)
      return std::nullopt;
    char text[4096];
    ssize_t n = read(fd_, text, sizeof(text));
    if (n <= 0 || write(fd_, &nextRecord, sizeof(nextRecord)) != sizeof(nextRecord))
      return std::nullopt;
    return std::string(text, n);
  }

 private:
  int fd_ = -1;
};

class ConfigurationRecordsFromTheHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("dev"));
    setenv("VORN_DEV_DIR", dir.file("dev").c_str(), 1);
    setenv("VORN_PROC_DIR", dir.file("proc").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VORN_DEV_DIR");
    unsetenv("VORN_PROC_DIR");
  }
  // Runs the host on the cards file and `while_up` while it is up; it must stop cleanly.
  void with_host(const std::function<void()>& while_up, const std::string& cards = cards_file()) {
    dir.write("host.cards", cards);
    vsim::HostRun run =
        vsim::run_host(VORNSIM, {"--dev", dir.file("dev"), "--cards", dir.file("host.cards")}, while_up);
    EXPECT_EQ(run.exit_code, 0) << run.err;
  }

  TempDir dir;
  std::vector<std::string> offered = offered_records();
};

// Descriptors open in the host, whose pid the peer of a descriptor it handed over names.
size_t host_descriptors(int handed) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (getsockopt(handed, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return 0;
  auto entries = std::filesystem::directory_iterator("/proc/" + std::to_string(peer.pid) + "/fd");
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// The host's descriptors once it has taken in the end of every program that closed before this
// call. In one round the host hands over to a new program, then takes in the ends it saw; the
// records past the first few answer request words it reads in later rounds, so a program that
// has read them all meets a host done with its own hand-over and with those ends.
size_t settled_host_descriptors() {
  RecordReader reader;
  EXPECT_TRUE(reader.taken()) << "no descriptor handed over";
  int records = 0;
  while (reader.next())
    records++;
  EXPECT_EQ(records, kRecords);
  return reader.taken() ? host_descriptors(reader.fd()) : 0;
}

}  // namespace

// One program stops halfway, another reads everything meanwhile, then the first one reads on.
TEST_F(ConfigurationRecordsFromTheHost, EveryRecordReachesEachProgramInTurn) {
  with_host([&] {
    RecordReader first;
    ASSERT_TRUE(first.taken()) << "no descriptor handed over";
    std::vector<std::string> first_texts;
    for (int i = 0; i < 3; i++) {
      std::optional<std::string> text = first.next();
      ASSERT_TRUE(text) << i;
      first_texts.push_back(*text);
    }

    vorn_q_header list = {nullptr, nullptr};
    EXPECT_EQ(vorn_cfg_lib_read_configuration(&list), kRecords);
    std::vector<std::string> texts = take_texts(&list);
    EXPECT_TRUE(texts == offered) << texts.size() << " records, first one: " << (texts.empty() ? "" : texts[0]);

    while (std::optional<std::string> text = first.next())
      first_texts.push_back(*text);
    EXPECT_TRUE(first_texts == offered) << first_texts.size() << " records";
  });
}

// A program that writes request words and reads no record: its words are taken, what the host
// keeps for it passes its bound and the host closes it, and another program is served meanwhile.
TEST_F(ConfigurationRecordsFromTheHost, AProgramThatReadsNoRecordIsBoundedAndHoldsNobody) {
  with_host([&] {
    RecordReader silent;
    ASSERT_TRUE(silent.taken()) << "no descriptor handed over";
    vsim::Written written = vsim::write_without_reading(silent.fd(), &nextRecord, sizeof(nextRecord), kRecords + 100);
    EXPECT_FALSE(written.stalled) << "the host stopped taking request words after " << written.taken;
    EXPECT_TRUE(written.closed) << "still open after " << written.taken << " request words";
    EXPECT_LT(written.taken, kRecords) << "the records left unread are more than the host keeps for a program";

    vorn_q_header list = {nullptr, nullptr};
    EXPECT_EQ(vorn_cfg_lib_read_configuration(&list), kRecords);
    EXPECT_TRUE(take_texts(&list) == offered);
  });
}

// Each program has the host hold its connection and its end of the pair, and no more once it closes.
TEST_F(ConfigurationRecordsFromTheHost, WhatTheHostKeepsForAProgramGoesWhenItCloses) {
  with_host([&] {
    size_t before = settled_host_descriptors();
    ASSERT_GT(before, 0u) << "no descriptor handed over";
    {
      std::vector<RecordReader> readers(20);
      for (RecordReader& reader : readers)
        EXPECT_TRUE(reader.next());
      EXPECT_EQ(settled_host_descriptors(), before + 2 * readers.size()) << "a connection and a pair's end each";
    }
    EXPECT_EQ(settled_host_descriptors(), before);
  });
}

// A record longer than the program's first room of 4096 bytes fails that read, stays, and is read
// whole with more room, 1024 bytes at a time.
TEST_F(ConfigurationRecordsFromTheHost, ARecordOfAnySizeIsReadWholeAndExact) {
  const std::vector<size_t> sizes = {100, 4095, 4096, 4097, 5120, 5121, 20000};
  SizedRecords records = sized_records(sizes);
  for (size_t i = 0; i < sizes.size(); i++)
    ASSERT_EQ(records.offered[i].size(), sizes[i]);
  with_host(
      [&] {
        vorn_q_header list = {nullptr, nullptr};
        EXPECT_EQ(vorn_cfg_lib_read_configuration(&list), static_cast<int>(records.offered.size()));
        std::vector<std::string> texts = take_texts(&list);
        ASSERT_EQ(texts.size(), records.offered.size());
        for (size_t i = 0; i < texts.size(); i++)
          EXPECT_TRUE(texts[i] == records.offered[i])
              << "record of " << records.offered[i].size() << " bytes read as " << texts[i].size();
      },
      records.cards);
}
