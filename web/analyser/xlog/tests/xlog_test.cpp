// One record at a time: every record code's line, built byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "xlog_record.h"

namespace {

// A reset before each test clears collected pieces and a stored first half of the register dump,
// which would otherwise outlast the test that left them.
class XlogTest : public ::testing::Test {
 protected:
  void SetUp() override { xlog_reset(); }
};

// Gives the expected dump text for bytes that count up: Bytes(0, 3) is " 00 01 02". The mask keeps
// each number to two digits, so blank, digits and terminator fit the four characters of hex.
std::string Bytes(int from, int count) {
  std::string text;
  char hex[4];
  for (int i = 0; i < count; i++) {
    snprintf(hex, sizeof(hex), " %02X", (from + i) & 0xFF);
    text += hex;
  }
  return text;
}

// Fills the record from offset at to its end with 0, 1, 2 and so on, so a dump that starts at the
// wrong offset shows wrong numbers. The count words lie before at, so setting them afterwards
// leaves the data as it is.
Record Counting(unsigned code, unsigned selector, size_t at) {
  Record record(code, selector);
  for (size_t i = at; i < sizeof(vorn_xlog_record); i++) record.Bytes(i, {static_cast<unsigned>(i - at)});
  return record;
}

// Holds the record by value: the setters return a reference into a temporary, which is copied here
// before the temporary ends.
struct Case {
  const char* what;
  Record record;
  std::string text;
};

// The bytes map to the text as follows. Network records hold code, channel, id and the bracketed
// number in bytes 2 to 5, so 11 02 45 07 gives [07], Id:45, Ch:02. XDI records hold the A()
// number, the bracketed number, id, channel and code in bytes 2 to 6, then a byte that selects the
// letter: 00 S, 20 N, E0 M, and 40 gives "?". For 0xDD, byte 8 picks DELIVERY, CALLBACK or ASSIGN
// (0, 1, 2); for 0xDE, byte 9 picks RNR, RNum or COMPLETE (1, 2, 3).
TEST_F(XlogTest, EachRecordCodeWritesItsLine) {
  const Case cases[] = {
      {"D-X with more than the dump shows", Counting(3, 0, 4).Word(2, 45), "D-X(045)" + Bytes(0, 30) + " cont\n"},
      {"D-R of three bytes", Counting(4, 0, 4).Word(2, 3), "D-R(003)" + Bytes(0, 3) + "\n"},
      {"B channel 2, empty", Record(1, 2).Word(2, 0), "B2-X(000)\n"},
      {"B channel without selector", Counting(2, 0, 4).Word(2, 2), "B-R(002) 00 01\n"},
      {"negative selector printed signed", Record(1, 0xFF), "B-1-X(000)\n"},
      {"X-X", Counting(12, 0, 4).Word(2, 1), "X-X(001) 00\n"},
      {"X-R", Counting(13, 0, 4).Word(2, 1), "X-R(001) 00\n"},
      {"SIG-EVENT", Counting(5, 0, 6).Word(2, 0x1234).Word(4, 2), "SIG-EVENT(002)1234 - 00 01\n"},
      {"DEBUG", Counting(8, 0, 6).Word(2, 0xBEEF).Word(4, 31), "DEBUGBEEF -" + Bytes(0, 30) + " cont\n"},
      {"layer 2 indication", Record(6).Word(2, 2), "LL_ESTABLISH IND\n"},
      {"layer 2 request", Record(7).Word(2, 13), "LL_XID_R REQ\n"},
      {"unknown layer 2", Record(7).Word(2, 14), "UNKNOWN LL REQ\n"},
      {"MDL error", Record(9).Bytes(2, {'A', 'B'}), "MDL-ERROR(AB)\n"},
      {"MDL error of one letter", Record(9).Bytes(2, {'C', 0}), "MDL-ERROR(C)\n"},
      {"to the PC", Record(10).Word(2, 0x3C), "UTASK->PC(3C)\n"},
      {"from the PC", Record(11).Word(2, 0x3C), "PC->UTASK(3C)\n"},
      {"task text", Record(16).Word(2, 7).Text(6, "ready"), "TASK 07: ready\n"},
      {"IO request", Record(18).Word(2, 0xab), "IO-REQ ab\n"},
      {"IO confirmation", Record(19).Word(2, 0xab), "IO-CON ab\n"},
      {"layer 1 state", Record(20).Word(2, 3), "L1_UP\n"},
      {"unknown layer 1 state", Record(20).Word(2, 11), "UNKNOWN L1 STATE (0x000b)\n"},
      {"eye of two words", Record(23, 1).Word(2, 4).Bytes(4, {0x34, 0x12, 0xCD, 0xAB}), "[*,1] EYE 1234 ABCD\n"},
      {"eye without selector", Record(23).Word(2, 2).Bytes(4, {0x01, 0xF0}), "[*,*] EYE F001\n"},
      {"text record", Record(24).Text(2, "hello"), "hello\n"},
      {"code without a row", Record(17).Word(2, 5), "\n"},
      {"network indication, low four bits select", Record(14).Bytes(2, {0x11, 0x02, 0x45, 0x07}),
       "[07] N-MDATA IND Id:45, Ch:02\n"},
      {"network indication N-CDATA", Record(14).Bytes(2, {0x0F, 0x00, 0x01, 0x00}), "[00] N-CDATA IND Id:01, Ch:00\n"},
      {"unknown network indication", Record(14).Bytes(2, {0x0E, 0x01, 0x02, 0x03}),
       "[03] N-UNKNOWN NS IND(0e) Id:02, Ch:01\n"},
      {"network assign whatever the code", Record(15).Bytes(2, {0x77, 0x01, 0x20, 0x00}),
       "[00] N-ASSIGN REQ Id:NL_ID, Ch:01\n"},
      {"network remove", Record(15).Bytes(2, {0xFF, 0x01, 0x21, 0x00}), "[00] N-REMOVE REQ Id:21, Ch:01\n"},
      {"network data request", Record(15).Bytes(2, {0x08, 0x01, 0x21, 0x00}), "[00] N-DATA REQ Id:21, Ch:01\n"},
      {"unknown network request", Record(15).Bytes(2, {0x0E, 0x01, 0x21, 0x00}),
       "[00] N-UNKNOWN NS REQ(0e) Id:21, Ch:01\n"},
      {"network return code", Record(0xC9).Bytes(2, {0xFF, 0x01, 0x21, 0x05}), "[05] N-RC=OK Id:21, Ch:01\n"},
      {"network return code of the error id", Record(0xC9).Bytes(2, {0x03, 0x01, 0x3F, 0x05}),
       "[05] N-RC=WRONG_ID Id:NL_ID+GL_ERR_ID, Ch:01\n"},
      {"network not ready", Record(0xCA).Bytes(2, {0x00, 0x02, 0x21, 0x05}), "[05] N-RNR Id:21, Ch:02\n"},
      {"XDI signalling request", Record(0xDC).Bytes(2, {0x01, 0x09, 0x12, 0x03, 0x01, 0x00}),
       "XDI[09] S-CALL_REQ REQ Id:12, Ch:03, A(01)\n"},
      {"XDI signalling assign", Record(0xDC).Bytes(2, {0x01, 0x09, 0x00, 0x03, 0x01, 0x00}),
       "XDI[09] S-ASSIGN REQ Id:DSIG_ID, Ch:03, A(01)\n"},
      {"XDI network assign", Record(0xDC).Bytes(2, {0x02, 0x00, 0x20, 0x00, 0x01, 0x20}),
       "XDI[00] N-ASSIGN REQ Id:NL_ID, Ch:00, A(02)\n"},
      {"XDI unknown network request", Record(0xDC).Bytes(2, {0x02, 0x00, 0x21, 0x00, 0x0E, 0x20}),
       "XDI[00] N-UNKNOWN NS(0e) REQ Id:21, Ch:00, A(02)\n"},
      {"XDI management request", Record(0xDC).Bytes(2, {0x02, 0x00, 0xE0, 0x00, 0x02, 0xE0}),
       "XDI[00] M-MAN_READ REQ Id:MAN_ID, Ch:00, A(02)\n"},
      {"XDI request of another entity", Record(0xDC).Bytes(2, {0x02, 0x00, 0x41, 0x00, 0x05, 0x40}),
       "XDI[00] ?-(05) REQ Id:41, Ch:00, A(02)\n"},
      {"XDI network return code", Record(0xDD).Bytes(2, {0x02, 0x00, 0x21, 0x01, 0xFF, 0x20, 0x00, 0x00}),
       "XDI[00] N-RC=OK Id:21, Ch:01 DELIVERY A(02)\n"},
      {"XDI ready interrupt", Record(0xDD).Bytes(2, {0x02, 0x00, 0x1F, 0x01, 0xFD, 0x00, 0x02, 0x00}),
       "XDI[00] S-RC=READY_INT Id:DSIG_ID+GL_ERR_ID, Ch:01 ASSIGN A(02)\n"},
      {"XDI management return code", Record(0xDD).Bytes(2, {0x02, 0x00, 0xFF, 0x01, 0xEF, 0xE0, 0x01, 0x00}),
       "XDI[00] MAN-RC=ASSIGN_OK Id:MAN_ID+GL_ERR_ID, Ch:01 CALLBACK A(02)\n"},
      {"XDI signalling indication", Record(0xDE).Bytes(2, {0x03, 0x04, 0x00, 0x01, 0x02, 0x00, 0x05, 0x01}),
       "XDI[04] S-CALL_IND IND Id:DSIG_ID, Ch:01 RNR=5 A(03)\n"},
      {"XDI network indication", Record(0xDE).Bytes(2, {0x03, 0x04, 0x20, 0x01, 0x0F, 0x20, 0x00, 0x03}),
       "XDI[04] N-CDATA IND Id:NL_ID, Ch:01 COMPLETE A(03)\n"},
      {"XDI management indication", Record(0xDE).Bytes(2, {0x03, 0x04, 0xE0, 0x01, 0x04, 0xE0, 0x00, 0x02}),
       "XDI[04] M-MAN_TRACE_IND IND Id:MAN_ID, Ch:01 RNum=0 A(03)\n"},
  };
  for (const Case& c : cases) {
    // Keeps the rows independent of each other, so their order in the table does not matter.
    xlog_reset();
    EXPECT_EQ(Format(c.record), c.text) << c.what;
  }
}

// Codes without a name come out as two lower-case hex digits. 0xE0 shows its name together with
// its number, while 0xE3 shows only the number.
TEST_F(XlogTest, ReturnCodesAreNamed) {
  const struct {
    unsigned code;
    const char* text;
  } cases[] = {{0xFF, "OK"}, {0xFE, "TIMER_INT"}, {0xFD, "READY_INT"}, {0xFC, "OK_FC"}, {0xF5, "f5"},
               {0xEF, "ASSIGN_OK"}, {0xE0, "ASSIGN_RC | e0"}, {0xE3, "e3"}, {0x20, "20"}, {0x01, "UNKNOWN_COMMAND"},
               {0x03, "WRONG_ID"}, {0x07, "OUT_OF_RESOURCES"}, {0x10, "N_FLOW_CONTROL"}, {0x11, "11"}, {0x00, "00"}};
  for (const auto& c : cases) {
    // The function is given no size, so the buffer must have at least vornXlogNameSize bytes.
    char text[vornXlogNameSize];
    rc2str(c.code, text);
    EXPECT_STREQ(text, c.text) << c.code;
  }
}

// The last argument chooses between the request and the indication names, as one code means
// different things in each: signalling code 2 is LISTEN_REQ as a request and CALL_IND as an
// indication.
TEST_F(XlogTest, SignallingAndManagementNamesTakeTheirForm) {
  char text[vornXlogNameSize];
  encode_sig_req(2, text, 1);
  EXPECT_STREQ(text, "S-LISTEN_REQ");
  encode_sig_req(2, text, 0);
  EXPECT_STREQ(text, "S-CALL_IND");
  encode_sig_req(3, text, 0);
  EXPECT_STREQ(text, "S-HANGUP");
  encode_sig_req(7, text, 1);
  EXPECT_STREQ(text, "S-UNKNOWN(07)");
  encode_man_req(3, text, 0);
  EXPECT_STREQ(text, "M-MAN_EVENT_IND");
  encode_man_req(255, text, 1);
  EXPECT_STREQ(text, "M-REMOVE");
  encode_man_req(9, text, 1);
  EXPECT_STREQ(text, "M-UNKNOWN(09)");
}

TEST_F(XlogTest, CapiMessagesShowHeaderAndParameters) {
  Record put(0x80);
  // The length 14 counts the 12 header bytes, so two parameter bytes remain. The message starts at
  // record byte 2, which puts them at byte 14.
  put.Word(2, 14).Word(4, 0x0001).Bytes(6, {0xFF, 0x80}).Word(8, 0x0007).Long(10, 0x00010203).Bytes(14, {0xAA, 0xBB});
  EXPECT_EQ(Format(put), "CAPI20_PUT(014) APPL 0001 0007:00010203 MANUFACTURER REQ\n" + std::string(46, ' ') +
                             " AA BB\n");
  Record get(0x81);
  // A length equal to the header leaves no parameters, yet the second line is still written with
  // its 46 blanks. Command and subcommand without a name show their numbers in hex.
  get.Word(2, 12).Word(4, 2).Bytes(6, {0x77, 0x99});
  EXPECT_EQ(Format(get), "CAPI20_GET(012) APPL 0002 0000:00000000 CMD(77) SUB(99)\n" + std::string(46, ' ') + "\n");
  Record old(0x82);
  // CAPI 1.1 messages have a header of 8 bytes and no long word after the number, so length 9
  // leaves one parameter byte, at record byte 10.
  old.Word(2, 9).Word(4, 3).Bytes(6, {0x86, 0x02}).Word(8, 0x10).Bytes(10, {0x5A});
  EXPECT_EQ(Format(old), "CAPI11_PUT(009) APPL 0003 0010:DATA_B3 IND\n" + std::string(46, ' ') + " 5A\n");
}

TEST_F(XlogTest, CapiLengthBeyondTheRecordIsCutAtItsEnd) {
  Record put(0x80);
  // The header line prints the length as logged, 65535; only the bytes read for the dump are
  // limited.
  put.Word(2, 0xFFFF);
  std::string text = Format(put);
  // Message bytes 12.. are record bytes 14..121: 108 bytes.
  EXPECT_EQ(text.size(), std::string("CAPI20_PUT(65535) APPL 0000 0000:00000000 CMD(0) SUB(0)\n").size() + 46 + 108 * 3 + 1);
}

TEST_F(XlogTest, AudioSamplesAreRowsOfReversedBytes) {
  Record samples(25, 2);
  samples.Word(2, 22);
  // Bytes 01 80 must appear as 0180, in stored order, whereas the eye records print their words
  // low byte last. The 22 bytes make one row of ten words and a second row with the last word,
  // labelled with its decimal byte offset 20.
  for (unsigned i = 0; i < 22; i++) samples.Bytes(4 + i, {i == 0 ? 0x01u : i == 1 ? 0x80u : 0x00u});
  std::string text = Format(samples);
  EXPECT_EQ(text.substr(0, 12), "Audio2 (022)");
  EXPECT_NE(text.find("\n  (0000) - [*,2] SAMPLE[] 0180 0000 0000 0000 0000 0000 0000 0000 0000 0000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  (0020) - [*,2] SAMPLE[] 0000\n"), std::string::npos) << text;
  Record none(25);
  EXPECT_EQ(Format(none), "Audio (000)\n");
}

// The dump arrives as two records of 20 long words each, told apart by the selector. The first is
// only stored and acknowledged; the second prints both, so the order of the two Format calls
// matters.
TEST_F(XlogTest, RegisterDumpPrintsBothHalvesTogether) {
  Record first(50, 0);
  for (unsigned i = 0; i < 20; i++) first.Long(2 + 4 * i, 0x1000 + i);
  // The cause sits above the two lowest bits of cr, the second long word: 16 << 2 is 0x40, which
  // the dump shows as cr, and cause 16 has no text.
  first.Long(2 + 4, 0x10 << 2);  // cr: cause 16
  EXPECT_EQ(Format(first), "Register Dump part #1 received.\n");
  Record second(50, 1);
  for (unsigned i = 0; i < 20; i++) second.Long(2 + 4 * i, 0x2000 + i);
  // The last long word of the second half supplies the exception class, of which only the low 16
  // bits are shown: 0xABCD1234 gives 1234.
  second.Long(2 + 4 * 19, 0xABCD1234);
  second.Long(2 + 4 * 1, 0);
  std::string text = Format(second);
  EXPECT_EQ(text.rfind("Register Dump part #2 received, printing now:\nCPU Exception Class: 1234 Code:Unknown Code", 0), 0u)
      << text;
  EXPECT_NE(text.find("sr  = 00001000\tcr  = 00000040\tepc = 00001002\tvadr= 00001003\n"), std::string::npos) << text;
  EXPECT_NE(text.find("mdlo= 00002010\tmdhi= 00002011\n\n"), std::string::npos) << text;
  xlog_reset();
  Record cause(50, 0);
  // Cause 9 is stored as 9 << 2 in the first half. The second half below is all zero, so the name
  // Breakpoint can come only from the stored half.
  cause.Long(2 + 4, 9 << 2);
  Format(cause);
  EXPECT_NE(Format(Record(50, 1)).find("Code:Breakpoint                 \n"), std::string::npos);
}

TEST_F(XlogTest, TextWithoutTerminatorEndsAtTheRecordsEnd) {
  Record task(16);
  // 116 characters from byte 6 fill the record to its last byte, so there is no zero byte to stop
  // at; the text record below does the same with 120 from byte 2.
  task.Word(2, 1).Text(6, std::string(116, 'x'));
  EXPECT_EQ(Format(task), "TASK 01: " + std::string(116, 'x') + "\n");
  Record text(24);
  text.Text(2, std::string(120, 'y'));
  EXPECT_EQ(Format(text), std::string(120, 'y') + "\n");
}

TEST_F(XlogTest, CountsBeyondTheRecordAreCut) {
  Record eye(23);
  eye.Word(2, 0xFFFF);
  // Data from byte 4 to the end is 118 bytes, or 59 words, each printed as a blank and four
  // digits; the last 1 is the newline.
  EXPECT_EQ(Format(eye).size(), std::string("[*,*] EYE").size() + 59 * 5 + 1);
  Record audio(25);
  audio.Word(2, 0xFFFF);
  std::string text = Format(audio);
  EXPECT_NE(text.find("(0100) - "), std::string::npos);  // 118 bytes: rows at 0, 20 ... 100
  EXPECT_EQ(text.find("(0120)"), std::string::npos);
}

TEST_F(XlogTest, OutputIsBoundedByTheBufferAndEndsTheLine) {
  Record d(3);
  d.Word(2, 45);
  // The full line would be 104 characters: 8 for the head, 90 for 30 bytes, 5 for " cont" and the
  // newline. Every room here is smaller, so each one cuts; with room 2 only the newline is left.
  for (size_t room : {size_t{2}, size_t{3}, size_t{10}, size_t{20}}) {
    std::vector<char> out(room + 8, '#');
    unsigned short n = xlog(out.data(), room, &d.Get());
    ASSERT_EQ(n, room - 1) << room;
    EXPECT_EQ(out[n - 1], '\n');
    EXPECT_EQ(out[room], '#') << "nothing written past the room";
  }
  std::vector<char> out(4, '#');
  // One byte of room is too little for even the newline and the caller's 0 byte, so nothing is
  // written and the count is 0.
  EXPECT_EQ(xlog(out.data(), 1, &d.Get()), 0);
  EXPECT_EQ(out[0], '#');
}

}  // namespace
