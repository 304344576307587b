// Result codes as an application reads them from its port: every code under each X setting,
// verbose (V1) and numeric (V0). X reduces NO DIALTONE, BUSY and NO ANSWER to NO CARRIER where
// its set lacks them; every other code passes.
#include <string>

#include "at.h"
#include "layers_fixture.h"

namespace ttytest {
namespace {

class ResultCodes : public OnePortTest {
 protected:
  // What the port has for the application now.
  std::string read() {
    std::string text;
    locked([&] {
      vorn_u8 buffer[256];
      int n = 0;
      while (PortRead(port_, buffer, sizeof(buffer), &n) && n > 0)
        text.append(reinterpret_cast<char*>(buffer), n);
    });
    return text;
  }
  // Writes a command line as the application does; its answer.
  std::string command(const std::string& line) {
    locked([&] {
      int written = 0;
      PortWrite(port_, reinterpret_cast<const vorn_u8*>(line.data()), (int)line.size(), &written);
    });
    return read();
  }
  std::string result(int code) {
    locked([&] { atRsp(port_, code); });
    return read();
  }
};

// Verbose texts of codes 0 to 9 as each X setting sends them.
const char* const verbose[5][10] = {
    {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "CONNECT", "NO CARRIER", "NO CARRIER", "NO CARRIER", "CONNECT"},
    {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "CONNECT", "NO CARRIER", "NO CARRIER", "NO CARRIER", "CONNECT"},
    {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "CONNECT", "NO DIALTONE", "NO CARRIER", "NO CARRIER", "CONNECT"},
    {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "CONNECT", "NO CARRIER", "BUSY", "NO CARRIER", "CONNECT"},
    {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "CONNECT", "NO DIALTONE", "BUSY", "NO ANSWER", "CONNECT"}};
// The same numeric.
const char* const numeric[5][10] = {{"0", "1", "2", "3", "4", "5", "3", "3", "3", "9"},
                                    {"0", "1", "2", "3", "4", "5", "3", "3", "3", "9"},
                                    {"0", "1", "2", "3", "4", "5", "6", "3", "3", "9"},
                                    {"0", "1", "2", "3", "4", "5", "3", "7", "3", "9"},
                                    {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}};

TEST_F(ResultCodes, EveryCodeUnderEveryXSettingVerboseAndNumeric) {
  ASSERT_EQ(command("ATE0\r"), "ATE0\r\r\nOK\r\n");  // echoed: E is on until the line ran
  for (int x = 0; x <= 4; x++) {
    for (int v = 0; v <= 1; v++) {
      std::string setting = "ATX" + std::to_string(x) + "V" + std::to_string(v);
      ASSERT_EQ(command(setting + "\r"), v ? "\r\nOK\r\n" : "0\r");
      for (int code = 0; code <= 9; code++) {
        std::string expected = v ? std::string("\r\n") + verbose[x][code] + "\r\n" : std::string(numeric[x][code]) + "\r";
        EXPECT_EQ(result(code), expected) << setting << ", code " << code;
      }
    }
  }
}

}  // namespace
}  // namespace ttytest
