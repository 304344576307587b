// The port's flow control towards the program when the ISDN layer stops and restarts the
// transmitter of a call in data state: the XOFF and XON bytes put into the received data and the
// CTS line, by the &K setting.
#include "layers_fixture.h"

namespace ttytest {
namespace {

struct FlowCase {
  int amp_k;
  const char* stopped;    // what the program reads after the stop
  const char* restarted;  // and after the restart of a held transmitter
  bool cts_stopped;
};

void PrintTo(const FlowCase& c, std::ostream* out) { *out << "&K" << c.amp_k; }

class PortFlow : public OnePortTest, public ::testing::WithParamInterface<FlowCase> {
 protected:
  void SetUp() override {
    OnePortTest::SetUp();
    if (HasFatalFailure())
      return;
    locked([&] {
      port_->at.state = AT_DATA;
      port_->at.call = &Machine.channels[0];
      port_->at.s.p[P_AMP_K] = (vorn_u8)GetParam().amp_k;
    });
  }
  void release() override {
    if (port_)
      port_->at.call = nullptr;
    OnePortTest::release();
  }
  // What the program reads now, and whether CTS is on.
  std::pair<std::string, bool> received() {
    std::string text;
    bool cts = false;
    locked([&] {
      vorn_u8 buffer[16];
      int read = 0;
      PortRead(port_, buffer, sizeof(buffer), &read);
      text.assign(reinterpret_cast<char*>(buffer), (size_t)read);
      cts = *port_->pMsr & MS_CTS_ON;
    });
    return {text, cts};
  }
};

// Software flow control (&K4 and above) tells the program with XOFF and CTS off when the ISDN
// layer stops the transmitter, and with XON and CTS on when a held one goes on; below &K4 the
// program is told nothing.
TEST_P(PortFlow, StopAndRestartReachTheProgramOnlyWithSoftwareFlowControl) {
  const FlowCase& c = GetParam();
  isdn_channel* channel = &Machine.channels[0];
  locked([&] { PortIndications.portStop(channel, port_); });
  EXPECT_EQ(received(), std::make_pair(std::string(c.stopped), c.cts_stopped));
  locked([&] {
    vorn_u32 out = 0;
    PortEscapeFunction(port_, 1, 0, &out);  // the transmitter held
    PortIndications.portGo(channel, port_);
  });
  EXPECT_EQ(received(), std::make_pair(std::string(c.restarted), true));
}

INSTANTIATE_TEST_SUITE_P(Settings, PortFlow,
                         ::testing::Values(FlowCase{0, "", "", true}, FlowCase{3, "", "", true},
                                           FlowCase{4, "\x13", "\x11", false}, FlowCase{6, "\x13", "\x11", false}));

}  // namespace
}  // namespace ttytest
