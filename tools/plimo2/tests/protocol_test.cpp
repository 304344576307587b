// The block protocol against a scripted peer: the messages plimo2 reads are written in advance
// into a socket pair that stands for the CAPI device, and what it writes is read back.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "call_control.h"
#include "capi20.h"
#include "plimo2.h"
#include "plimo2_process.h"
#include "server.h"
#include "transfer.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr uint32_t ncci = 0x10101;

void put16(bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

bytes message(uint16_t code, uint16_t length) {
  bytes m(length);
  put16(m, 0, length);
  put16(m, 4, code);
  put16(m, 8, uint16_t(ncci));
  put16(m, 10, uint16_t(ncci >> 16));
  return m;
}

class scripted_peer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    capi_fd = sv[0];
    NCCIcode = ncci;
    PLCIcode = 0x101;
    returncode = 0;
    api_message = 0;
    packet_size = 128;
    buffer_size = 8192;
    max_data_buffers = 7;
    d_bit = 0;
    security_enabled = 0;
    std::memset(req, 0, sizeof req);
  }
  void TearDown() override {
    close(sv[0]);
    close(sv[1]);
    capi_fd = -1;
    NCCIcode = PLCIcode = 0;
  }
  void write_message(const bytes& m) { ASSERT_EQ(send(sv[1], m.data(), m.size(), 0), ssize_t(m.size())); }
  void confirmation() { write_message(message(DATA_B3_CONF, 16)); }
  void indication(const bytes& data, uint16_t flags, uint16_t handle = 3) {
    bytes m = message(DATA_B3_IND, 22);
    put16(m, 16, uint16_t(data.size()));
    put16(m, 18, handle);
    put16(m, 20, flags);
    m.insert(m.end(), data.begin(), data.end());
    write_message(m);
  }
  static bytes reply(char first, const char* name) {
    bytes r(64);
    r[0] = uint8_t(first);
    std::memcpy(r.data() + 1, name, std::strlen(name));
    return r;
  }
  // Everything plimo2 wrote so far.
  std::vector<bytes> written() {
    std::vector<bytes> all;
    for (;;) {
      uint8_t frame[4096];
      ssize_t n = recv(sv[1], frame, sizeof frame, MSG_DONTWAIT);
      if (n <= 0) return all;
      all.emplace_back(frame, frame + n);
    }
  }
  static uint16_t code(const bytes& m) { return uint16_t(m[4] | m[5] << 8); }
  // The data blocks plimo2 sent, without their messages.
  std::vector<bytes> blocks_sent() {
    std::vector<bytes> blocks;
    for (auto& m : written()) {
      if (code(m) == DATA_B3_REQ) blocks.emplace_back(m.begin() + 22, m.end());
    }
    return blocks;
  }
  int sv[2];
};

TEST_F(scripted_peer, reply_that_overtakes_its_confirmation_is_kept) {
  indication(reply('G', "x.txt"), 0);
  confirmation();
  char path[PATH_BUFFER] = "a/b.txt";
  EXPECT_EQ(request(path, 1), 0);
  EXPECT_STREQ(path, "x.txt");
  std::vector<bytes> out = written();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(code(out[0]), DATA_B3_REQ);
  EXPECT_EQ(out[0][22], 1) << "request code";
  EXPECT_STREQ(reinterpret_cast<const char*>(out[0].data() + 23), "a\\b.txt") << "DOS form on the wire";
  EXPECT_EQ(code(out[1]), DATA_B3_RESP);
  EXPECT_EQ(out[1][12], 3) << "the reply's data handle";
}

TEST_F(scripted_peer, over_long_path_is_refused_not_cut) {
  char path[PATH_BUFFER];
  std::memset(path, 'p', 50);
  path[50] = '\0';
  testing::internal::CaptureStdout();
  EXPECT_EQ(request(path, 1), 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Maximum length of filenames is 50 characters!\n");
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(returncode, 1);
}

// A fetched file lands under the last component of its name, and only under a plain name: one
// with control characters is received into nothing and shown escaped.
TEST_F(scripted_peer, fetched_file_lands_under_a_plain_last_name_component_only) {
  struct {
    const char* name;
    const char* mask;
    uint16_t returncode;
    const char* landed;   // the file that holds the data, if any
    const char* printed;  // the whole output, where it is checked
  } cases[] = {
      {"..\\..\\tmp\\evil.txt", "*.*", 0, "evil.txt", nullptr},
      {"x\x1B[2J\x1B]0;t\x07y", "*", 3, nullptr,
       "can't open x\\x1B[2J\\x1B]0;t\\x07y\nx\\x1B[2J\\x1B]0;t\\x07y .3 Bytes received\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = plimo2_test::make_temp_dir("plimo2_name");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    returncode = 0;
    confirmation();
    indication(reply('G', c.name), 0);
    indication({'a', 'b', 'c'}, 0);
    confirmation();
    confirmation();
    indication({'R'}, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(receive("*.*", c.mask, false), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(returncode, c.returncode) << out;
    if (c.printed) {
      EXPECT_EQ(out, c.printed);
    }
    if (c.landed) {
      EXPECT_EQ(plimo2_test::read_file(dir + "/" + c.landed), "abc") << out;
      unlink((dir + "/" + c.landed).c_str());
    }
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "nothing else was created in " << dir;
  }
}

// Listing entries, deleted names and the calling number come from the server: shown escaped.
TEST_F(scripted_peer, names_from_the_server_are_printed_escaped) {
  bytes entry(26);
  put16(entry, 0, 12 << 11);
  put16(entry, 2, (23 << 9) | (5 << 5) | 17);
  entry[4] = 7;
  std::memcpy(entry.data() + 8, "\x1B]0;x\x07.t\x9B", 10);
  indication(entry, 0);
  confirmation();
  testing::internal::CaptureStdout();
  EXPECT_EQ(r_dir(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\\x1B]0;x\\x07t\\x9B        7  17.05.2003  12.00\n");

  confirmation();
  indication(reply('G', "a\x1B[2J.txt"), 0);
  confirmation();
  indication({'R'}, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(del("*.txt", nullptr), 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\\x1B[2J.txt deleted\n");

  bytes number = reply('G', "");
  const uint8_t calling[] = {6, 0x81, '1', '2', 0x1B, '[', 'J', 0};
  std::memcpy(number.data() + 1, calling, sizeof calling);
  confirmation();
  indication(number, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(num(nullptr, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Calling Station: 12\\x1B[J\n");
}

TEST_F(scripted_peer, block_larger_than_the_local_packet_size_is_kept_whole) {
  FILE* file = std::tmpfile();
  stream = file;
  bytes big(2048);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 31);
  for (int i = 0; i < 5; ++i) indication(big, 2);
  indication(big, 0);
  confirmation();
  testing::internal::CaptureStdout();
  EXPECT_EQ(r_data(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(total, 6 * 2048);
  std::rewind(file);
  bytes back(6 * 2048 + 1);
  EXPECT_EQ(std::fread(back.data(), 1, back.size(), file), 6u * 2048);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::equal(big.begin(), big.end(), back.begin() + i * 2048)) << i;
  std::fclose(file);
  stream = nullptr;
}

TEST_F(scripted_peer, empty_file_is_received_with_one_dot) {
  FILE* file = std::tmpfile();
  stream = file;
  indication({}, 0);
  confirmation();
  testing::internal::CaptureStdout();
  EXPECT_EQ(r_data(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
  EXPECT_EQ(total, 0);
  std::vector<bytes> blocks = blocks_sent();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(blocks[0].empty()) << "the closing block";
  std::fclose(file);
  stream = nullptr;
}

TEST_F(scripted_peer, server_refuses_short_and_continued_request_blocks) {
  struct {
    const char* what;
    bytes block;
    uint16_t flags;
    bool answered;
    const char* printed;
  } steps[] = {
      {"short block", bytes{6, 0, 0}, 0, true, "protocol error\n"},
      {"block with the more-data flag", reply(6, ""), 2, false, "protocol error\n"},
      {"block after it", reply(6, ""), 0, true, "protocol error\n"},
      {"sound block", reply(6, ""), 0, true, "NUMBER request \n"},
      {"unknown request", reply(42, ""), 0, true, "unknown request(42)\n"},
  };
  for (auto& s : steps) {
    if (s.answered) confirmation();
    testing::internal::CaptureStdout();
    server_request(s.block.data(), int(s.block.size()), s.flags);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), s.printed) << s.what;
    std::vector<bytes> blocks = blocks_sent();
    ASSERT_EQ(blocks.size(), s.answered ? 1u : 0u) << s.what;
    if (s.answered) {
      EXPECT_EQ(blocks[0][0], std::strcmp(s.printed, "NUMBER request \n") == 0 ? 'G' : 'R') << s.what;
    }
  }
}

// A caller that hangs up after a block with the more-data flag leaves nothing for the next one.
TEST_F(scripted_peer, more_data_flag_ends_with_its_connection) {
  testing::internal::CaptureStdout();
  server_request(reply(6, "").data(), 64, 2);
  reset_request_state();
  confirmation();
  server_request(reply(6, "").data(), 64, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "protocol error\nNUMBER request \n");
  std::vector<bytes> blocks = blocks_sent();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0][0], 'G');
}

TEST_F(scripted_peer, number_reply_fits_long_calling_structures) {
  std::memset(calling_number, 0, sizeof calling_number);
  std::memset(calling_subaddress, 0, sizeof calling_subaddress);
  calling_number[0] = 62;
  calling_number[1] = 0x81;
  std::memset(calling_number + 2, '7', 61);
  calling_subaddress[0] = 62;
  calling_subaddress[1] = 0x80;
  std::memset(calling_subaddress + 2, '8', 61);
  confirmation();
  testing::internal::CaptureStdout();
  server_request(reply(6, "").data(), 64, 0);
  testing::internal::GetCapturedStdout();
  std::vector<bytes> blocks = blocks_sent();
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].size(), 64u) << "the reply never grows past its block";
  EXPECT_EQ(blocks[0][1], 40) << "the number structure is cut to what the reply holds";
  EXPECT_EQ(blocks[0][42], 0xFF);
  EXPECT_EQ(blocks[0][43], 20);
  calling_number[0] = calling_subaddress[0] = 0;
}

}  // namespace
