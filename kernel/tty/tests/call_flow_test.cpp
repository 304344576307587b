// Flow control during a call as the program meets it: the data it reads and the CTS line it
// sees, with hardware (&K3) and software (&K4) flow control, while the card takes and answers
// its writes; and the room its writes find once the line falls behind.
#include "call_fixture.h"

#include <linux24/tty.h>

namespace ttytest {
namespace {

class CallFlow : public Call, public ::testing::WithParamInterface<const char*> {
 protected:
  bool cts(vsim::TtyFile& tty) {
    unsigned int lines = 0;
    EXPECT_EQ(tty.ioctl(TIOCMGET, reinterpret_cast<unsigned long>(&lines)), 0);
    return lines & TIOCM_CTS;
  }
};

// The card answering each block lets the port send on; no XON or XOFF byte joins the data the
// program reads, and CTS stays on.
TEST_P(CallFlow, TheReceivedDataHoldOnlyWhatTheFarEndSent) {
  connect("1", std::string("&K") + GetParam());
  std::string there = pattern(6000, 3), back = pattern(6000, 4);
  std::string a_got, b_got;
  size_t a_sent = 0, b_sent = 0;
  for (int i = 0; i < 400 && (a_got.size() < back.size() || b_got.size() < there.size()); i++) {
    // both ways at once, in small writes, so that the card answers many blocks on each side
    a_sent += static_cast<size_t>(std::max(0, a_->write(there.substr(a_sent, 100))));
    b_sent += static_cast<size_t>(std::max(0, b_->write(back.substr(b_sent, 100))));
    a_got += wait(*a_, 20);
    b_got += b_->read();
    EXPECT_TRUE(cts(*a_));
  }
  EXPECT_EQ(a_got, back);
  EXPECT_EQ(b_got, there);
}

INSTANTIATE_TEST_SUITE_P(HardwareAndSoftware, CallFlow, ::testing::Values("3", "4"));

// Writes faster than the line carries fill the port and then the tty's queue; the room reported is
// what the queue takes before 1024 bytes wait: one with 1023 waiting, none with 1024, when a
// write waits. Nothing written is lost.
TEST_F(Call, TheWriteRoomAtItsEdgeAndNothingLost) {
  connect("1");
  std::string data = pattern(200000, 5), written;
  auto write = [&](size_t n) {
    int taken = a_->write(data.substr(written.size(), n));
    if (taken > 0)
      written += data.substr(written.size(), static_cast<size_t>(taken));
    return taken;
  };
  while (written.size() < 150000 && a_->write_room() == 1024)  // the port still takes everything
    ASSERT_EQ(write(256), 256);
  ASSERT_EQ(a_->write_room(), 1024 - 256) << "the last write waits in the tty's queue";
  EXPECT_EQ(write(767), 767);
  EXPECT_EQ(a_->write_room(), 1);
  EXPECT_EQ(write(1), 1) << "1023 bytes waiting";
  EXPECT_EQ(a_->write_room(), 0);
  EXPECT_EQ(write(1), 0) << "1024 bytes waiting";
  std::string got;
  for (int i = 0; i < 100 && got.size() < written.size(); i++)
    got += wait(*b_, 100);
  EXPECT_EQ(got.size(), written.size());
  EXPECT_TRUE(got == written) << "the data arrived whole and in order";
}

}  // namespace
}  // namespace ttytest
