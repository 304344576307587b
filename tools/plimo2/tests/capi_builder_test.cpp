// The message builder, the fixed parameter structures, the called-party and NCPI forms, the trace
// names and the cause tables, byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "call_control.h"
#include "capi20.h"
#include "capi_params.h"
#include "plimo2.h"

namespace {

using bytes = std::vector<uint8_t>;

// The first byte counts the bytes after it, so {3, 1, 0, 0} yields four bytes, length included.
// The array must really hold that many, as nothing here checks it.
bytes structure(const uint8_t* s) { return bytes(s, s + s[0] + 1); }

// capi_fd is a pipe while these tests run: what the builder writes is read back here.
class capi_builder_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without O_NONBLOCK a test that reads after nothing was sent would hang in read instead of
    // getting an empty result.
    ASSERT_EQ(pipe2(pipe_, O_NONBLOCK), 0);
    capi_fd = pipe_[1];
    Verbosity = 0;
  }
  void TearDown() override {
    close(pipe_[0]);
    close(pipe_[1]);
    capi_fd = -1;
  }
  // One read takes whatever the pipe holds, so two messages sent without a read between them come
  // back joined. On an empty pipe read returns -1, which becomes an empty vector.
  bytes written() {
    uint8_t frame[4096];
    ssize_t n = read(pipe_[0], frame, sizeof frame);
    return bytes(frame, frame + (n > 0 ? n : 0));
  }
  int pipe_[2];
};

// Each case lists just the bytes expected after the 12-byte header. Brackets in a format open a
// structure whose length is filled in: "(w(b))" with 0x0102 and 9 gives 4, 2, 1, 1, 9, where the
// outer 4 counts the word, the inner length byte and its one content byte.
TEST_F(capi_builder_test, formats_build_byte_exact_messages) {
  static const uint8_t empty[1] = {0};
  static const uint8_t ncpi[4] = {3, 1, 0, 0};
  struct {
    const char* what;
    std::function<int()> send;
    bytes params;
  } cases[] = {
      {"empty format", [] { return capi_sendf(1, 0x8303, 0x0101, 7, ""); }, {}},
      {"empty structure", [&] { return capi_sendf(1, 0x8004, 0x0101, 7, "s", empty); }, {0x00}},
      {"word", [] { return capi_sendf(1, 0x8303, 0x0101, 7, "w", 0x1234u); }, {0x34, 0x12}},
      {"word and structure", [&] { return capi_sendf(1, 0x8382, 0x0101, 7, "ws", 0u, ncpi); }, {0, 0, 3, 1, 0, 0}},
      {"dwww", [] { return capi_sendf(1, 0x8186, 0x0101, 7, "dwww", 0x11223344u, 0u, 5u, 2u); },
       {0x44, 0x33, 0x22, 0x11, 0, 0, 5, 0, 2, 0}},
      {"dddss", [&] { return capi_sendf(1, 0x8005, 1, 7, "dddss", 0x52u, 0x4u, 0u, empty, empty); },
       {0x52, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"byte and texts", [] { return capi_sendf(1, 0x8303, 1, 7, "baz", 0x1FFu, "ab", ""); }, {0xFF, 2, 'a', 'b', 0}},
      {"nested structures", [] { return capi_sendf(1, 0x8303, 1, 7, "(w(b))", 0x0102u, 9u); }, {4, 2, 1, 1, 9}},
      {"B protocol", [] { return capi_sendf(1, 0x8002, 1, 7, "s", B_T90NL); }, structure(B_T90NL)},
      {"modem B protocol", [] { return capi_sendf(1, 0x8002, 1, 7, "f", B_MDM_T90NL); }, structure(B_MDM_T90NL)},
      {"channel identification", [] { return capi_sendf(1, 0x8002, 1, 7, "s", ai_bchannel_id); }, structure(ai_bchannel_id)},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.send(), 0) << c.what;
    // The total length is expected low byte first, so "dwww" with its 10 parameter bytes starts
    // with 22. The application number stays zero in the message although the calls pass 1. The
    // cast to one byte holds only for messages under 256 bytes.
    bytes expected = {uint8_t(12 + c.params.size()), 0, 0, 0};
    bytes msg = written();
    // Has to be an ASSERT: the iterators below reach to byte 12 and would run past a shorter
    // message.
    ASSERT_GE(msg.size(), 12u) << c.what;
    // Code, number and address are copied from the message itself, so this comparison cannot fail
    // on them. The header test below checks them, and the last check in this loop covers the low
    // byte of the number.
    expected.insert(expected.end(), msg.begin() + 4, msg.begin() + 12);
    expected.insert(expected.end(), c.params.begin(), c.params.end());
    EXPECT_EQ(msg, expected) << c.what;
    EXPECT_EQ(msg[6], 7) << "message number";
  }
}

// Every field goes out low byte first: 0x8002 becomes 02 80 and 0xBEEF becomes EF BE. The
// application number 9 does not show up; its two bytes are zero.
TEST_F(capi_builder_test, header_carries_code_number_and_address) {
  capi_sendf(9, 0x8002, 0x00030201, 0xBEEF, "");
  EXPECT_EQ(written(), (bytes{12, 0, 0, 0, 0x02, 0x80, 0xEF, 0xBE, 0x01, 0x02, 0x03, 0x00}));
}

// A format error is only printed: the call still returns 0 and a message is written. An unopened
// ")" and an unclosed "(" share the same text.
TEST_F(capi_builder_test, bad_formats_are_reported_and_still_sent) {
  struct {
    const char* format;
    const char* printed;
  } cases[] = {
      {"x", "capi_sendf: unknown format \"x\"\n"},
      {")", "capi_sendf: inconsistent format \")\"\n"},
      {"(", "capi_sendf: inconsistent format \"(\"\n"},
  };
  for (auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(capi_sendf(1, 0x8303, 1, 0, c.format), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_FALSE(written().empty()) << c.format;
  }
}

// Each structure takes 199 content bytes plus its length byte, so two of them and the 12-byte
// header would need 412 bytes. Unlike a bad format, this makes the call return 1.
TEST_F(capi_builder_test, message_longer_than_the_buffer_is_not_sent) {
  uint8_t big[201];
  std::memset(big, 0, sizeof big);
  big[0] = 199;
  testing::internal::CaptureStdout();
  EXPECT_EQ(capi_sendf(1, 0x8002, 1, 0, "ss", big, big), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "capi_sendf: message too long \"ss\"\n");
}

// The message is 12 header bytes, a dword and three words, 22 in all. The three data bytes follow
// it, making 25, but the length field stays at 22.
TEST_F(capi_builder_test, data_block_travels_behind_its_message) {
  const uint8_t data[3] = {'a', 'b', 'c'};
  // put_data is global and is left pointing at this local array when the test ends, so a later
  // test that sends a non-empty DATA_B3_REQ must set its own.
  put_data = data;
  capi_sendf(1, DATA_B3_REQ, 0x10101, 1, "dwww", 0u, 3u, 0u, 2u);
  bytes msg = written();
  ASSERT_EQ(msg.size(), 25u);
  EXPECT_EQ(msg[0], 22);
  EXPECT_EQ(bytes(msg.begin() + 22, msg.end()), (bytes{'a', 'b', 'c'}));
  capi_sendf(1, DATA_B3_REQ, 0x10101, 1, "dwww", 0u, 0u, 0u, 0u);
  EXPECT_EQ(written().size(), 22u) << "no data part for an empty block";
}

// At level 1 the data request leaves no line between LISTEN_R and UNKNOWN. At level 2 it appears
// with a hex dump of its 22 message bytes, followed by the data.
TEST_F(capi_builder_test, trace_levels) {
  Verbosity = 1;
  testing::internal::CaptureStderr();
  capi_sendf(1, 0x8005, 1, 0, "");
  const uint8_t data[2] = {0xAB, 0xCD};
  put_data = data;
  capi_sendf(1, DATA_B3_REQ, 1, 0, "dwww", 0u, 2u, 0u, 0u);
  capi_sendf(1, 0x8099, 1, 0, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "CAPI_PUT_MESSAGE: LISTEN_R (0) \nCAPI_PUT_MESSAGE: UNKNOWN (0) \n");
  Verbosity = 2;
  testing::internal::CaptureStderr();
  capi_sendf(1, DATA_B3_REQ, 1, 0, "dwww", 0u, 2u, 0u, 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CAPI_PUT_MESSAGE: DATA_B3_R (2) 16 00 00 00 86 80 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00 00 \n"
            "CAPI TX DATA: ab cd \n");
  // Takes the four messages, 72 bytes with their data, back out of the pipe.
  for (int i = 0; i < 3; ++i) written();
}

// The T90NL and ISO8208 variants differ only in byte 5, the low byte of the B3 protocol word: 1
// against 2. The arrays are writable globals, so these values hold only while tests that change
// them put them back.
TEST(capi_structures, fixed_structures_as_initialised) {
  struct {
    const char* name;
    const uint8_t* s;
    bytes expected;
  } cases[] = {
      {"B_T90NL", B_T90NL, {0x09, 0, 0, 0, 0, 0x01, 0, 0, 0, 0}},
      {"B_ISO8208", B_ISO8208, {0x09, 0, 0, 0, 0, 0x02, 0, 0, 0, 0}},
      {"B_MDM_ISO8208", B_MDM_ISO8208,
       {0x16, 0x09, 0, 0, 0, 0x02, 0, 0x0C, 0xB0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0}},
      {"B_MDM_T90NL", B_MDM_T90NL,
       {0x16, 0x09, 0, 0, 0, 0x01, 0, 0x0C, 0xB0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0}},
      {"B_LAPD_X25", B_LAPD_X25, {0x0E, 0, 0, 0x03, 0, 0x02, 0, 0, 0x05, 0x01, 0x40, 0, 0x03, 0, 0}},
      {"V110sync_x75", V110sync_x75, {0x11, 0x03, 0, 0, 0, 0x01, 0, 0x08, 0, 0x96, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ai_b_channel", ai_b_channel, {0x00}},
      {"ai_d_channel", ai_d_channel, {0x06, 0x02, 0x01, 0, 0, 0, 0}},
      {"ai_bchannel_id", ai_bchannel_id, {0x0C, 0x08, 0x04, 0, 0x05, 0x18, 0x03, 0xA1, 0x83, 0x81, 0, 0, 0}},
  };
  for (auto& c : cases) EXPECT_EQ(structure(c.s), c.expected) << c.name;
}

TEST(capi_structures, options_change_their_bytes) {
  uint8_t modem[23];
  std::memcpy(modem, B_MDM_ISO8208, sizeof modem);
  set_modem_rate(modem, 33600);
  // 33600 is 0x8340, stored low byte first.
  EXPECT_EQ(modem[8], 0x40);
  EXPECT_EQ(modem[9], 0x83);
  EXPECT_EQ(modem[18], 3) << "speed negotiation above 14400";
  set_modem_rate(modem, 9600);
  EXPECT_EQ(modem[18], 1);

  // The setters below write into the shared arrays, so their contents are saved here and restored
  // at the end. The checks between are EXPECT, not ASSERT, because a failed ASSERT would leave the
  // test before the restore.
  uint8_t saved_lapd[15], saved_id[13], saved_v110[18];
  std::memcpy(saved_lapd, B_LAPD_X25, 15);
  std::memcpy(saved_id, ai_bchannel_id, 13);
  std::memcpy(saved_v110, V110sync_x75, 18);
  set_lapd_tei(5);
  // The value is stored shifted left by one with the lowest bit set: 5 * 2 + 1 = 11.
  EXPECT_EQ(B_LAPD_X25[9], 11);
  set_b_channel_id(3);
  // Channel 3 is stored with the top bit set, 0x80 | 3.
  EXPECT_EQ(ai_bchannel_id[9], 0x83);
  set_v110_rate(9600);
  EXPECT_EQ(V110sync_x75[8], 0x80);
  EXPECT_EQ(V110sync_x75[9], 0x25);
  std::memcpy(B_LAPD_X25, saved_lapd, 15);
  std::memcpy(ai_bchannel_id, saved_id, 13);
  std::memcpy(V110sync_x75, saved_v110, 18);
}

// Bit 5 of the mask turns byte 5 of the channel list to 0xFF. With 31 channels the inner length is
// 4 + 31 = 35 (0x23) and the outer one 1 + 35 + 3 = 39 (0x27). With 32 channels the outer length
// is 40, which fills the 41-byte buffer exactly.
TEST(capi_structures, channel_allocation_for_a_permanent_connection) {
  uint8_t out[41];
  ConfigChannel(1u << 5, 31, out);
  bytes expected = {0x27, 0x23, 0x03, 0x00, 0x00, 0x00};
  for (int i = 0; i < 31; ++i) expected.push_back(i == 5 ? 0xFF : 0x00);
  expected.insert(expected.end(), {0, 0, 0});
  EXPECT_EQ(structure(out), expected);
  ConfigChannel(0xFFFFFFFFu, 32, out);
  EXPECT_EQ(out[0], 40);
  EXPECT_EQ(out[37], 0xFF);
}

// "*" starts the subaddress, "+" the X.25 address, and a backslash keeps a "*" in the number. For
// "+78.9" the byte 0x12 holds one digit after the dot and two before it, and the digits follow
// packed as 78 90. The pvc 0x0102 goes in high byte first.
TEST(called_party, numbers_subaddresses_and_x25_addresses) {
  struct {
    const char* text;
    uint16_t pvc;
    bytes number, subaddress, ncpi;
    bool d_channel;
  } cases[] = {
      {"0301234", 0, {8, 0x81, '0', '3', '0', '1', '2', '3', '4'}, {0}, {5, 1, 0, 0, 0, 0}, false},
      {"1234*56+78.9", 0, {5, 0x81, '1', '2', '3', '4'}, {4, 0x80, 0x50, '5', '6'}, {7, 1, 0, 0, 0x12, 0x78, 0x90, 0}, false},
      {"+78", 0, {0}, {0}, {6, 1, 0, 0, 0x02, 0x78, 0}, true},
      {"12\\*3*4", 0x0102, {5, 0x81, '1', '2', '*', '3'}, {3, 0x80, 0x50, '4'}, {5, 1, 1, 2, 0, 0}, false},
  };
  for (auto& c : cases) {
    called_party p;
    ASSERT_TRUE(parse_called_party(c.pvc, c.text, &p)) << c.text;
    EXPECT_EQ(structure(p.number), c.number) << c.text;
    EXPECT_EQ(structure(p.subaddress), c.subaddress) << c.text;
    EXPECT_EQ(structure(p.ncpi), c.ncpi) << c.text;
    EXPECT_EQ(p.d_channel, c.d_channel) << c.text;
    EXPECT_EQ(p.b_protocol, c.d_channel ? B_LAPD_X25 : std::strchr(c.text, '+') ? B_ISO8208 : B_T90NL) << c.text;
  }
  // With this set a number without "+" is refused, and one with "+" selects the modem protocol. It
  // is a global, so it must return to 0 for the results in the table above to hold.
  vorn_copy_selected_protocol = 1;
  called_party p;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(parse_called_party(0, "1234", &p));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: please add '+' to Called Party Number (1234+78)\n");
  EXPECT_TRUE(parse_called_party(0, "1234+5", &p));
  EXPECT_EQ(p.b_protocol, B_MDM_ISO8208);
  vorn_copy_selected_protocol = 0;
}

TEST(trace_names, table_lookup) {
  struct {
    uint16_t code;
    const char* name;
  } cases[] = {{0x8001, "ALERT_R"},           {0x8101, "ALERT_R ACK"},        {0x8302, "CONNECT_I ACK"},
               {0x8141, "SELECT_B_REQ ACK"}, {0x83FF, "MANUFACTURER_I ACK"}, {0x8288, "CONNECT_B3_T90_ACTIVE_I"},
               {0x8286, "DATA_B3_I"},         {0x1234, "UNKNOWN"}};
  for (auto& c : cases) EXPECT_STREQ(value_to_text(capi_msg_tab, c.code), c.name) << std::hex << c.code;
  int rows = 0;
  // The count stops at the row with a null name and leaves that row out.
  for (const capi_code_name* r = capi_msg_tab; r->name; ++r) ++rows;
  EXPECT_EQ(rows, 48);
}

// Causes without a text, here 4 and 120, come back as their own number with result code 0. Code 0
// does not mean an unknown cause, as 16 has a text and gives 0 too.
TEST(cause_tables, texts_and_result_codes) {
  struct {
    unsigned cause;
    const char* text;
    uint16_t code;
  } cases[] = {{1, "Unallocated (unassigned) number", 15}, {4, "4", 0},  {16, "Normal call clearing", 0},
               {17, "User busy", 12},  {18, "No user responding", 13},  {41, "Temporary failure", 19},
               {88, "Incompatible destination", 20},   {111, "Protocol error, unspecified", 21}, {127, "Internetworking, unspecified", 19},
               {120, "120", 0}};
  for (auto& c : cases) {
    EXPECT_STREQ(cau_q931(c.cause), c.text);
    EXPECT_EQ(cau_rcode(c.cause), c.code) << c.cause;
  }
}

}  // namespace
