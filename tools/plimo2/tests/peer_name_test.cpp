// Names from the other end: the check that refuses control characters, their escaped form, and
// the server's gate that applies the check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "peer_name.h"
#include "plimo2_process.h"
#include "server.h"
#include "transfer.h"

namespace {

TEST(peer_name, control_bytes_are_found_anywhere_in_a_name) {
  struct {
    std::string name;
    bool control;
  } cases[] = {
      {"", false},
      {"readme.txt", false},
      {"C:\\DATA\\*.*", false},
      {"~$ !#%&'()-@^_`{}", false},
      {"\x82t\xE9.txt", false},  // a DOS code page's letters
      {"\x7E", false},
      {"\x01", true},
      {"x\x1B[2Jy", true},
      {"name\x1F", true},
      {"\x7F", true},
      {"a\tb", true},
      {"a\nb", true},
  };
  for (auto& c : cases) EXPECT_EQ(has_control_bytes(c.name.c_str()), c.control) << c.name;
}

TEST(peer_name, terminal_controls_are_shown_escaped_and_the_rest_as_it_is) {
  struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"", ""},
      {"C:\\DATA\\readme.txt", "C:\\DATA\\readme.txt"},
      {"x\x1B[2J\x1B]0;title\x07y", "x\\x1B[2J\\x1B]0;title\\x07y"},
      {"\x01\x1F\x20\x7E\x7F", "\\x01\\x1F \x7E\\x7F"},
      {"\x80\x9B\x9F\xA0\xE9", "\\x80\\x9B\\x9F\xA0\xE9"},  // 0x9B opens an escape sequence as ESC [ does
      {"caf\xC3\xA9", "caf\xC3\xA9"},                       // UTF-8 letters pass
      {"\xC2\x9B" "2J", "\xC2\\x9B" "2J"},                  // a UTF-8 coded 8-bit control does not
  };
  for (auto& c : cases) EXPECT_EQ(shown(c.name.c_str()), c.text) << c.name;
}

TEST(peer_name, a_cut_name_stops_at_its_length_or_its_end) {
  EXPECT_EQ(shown("abc\x1B" "def", 4), "abc\\x1B");
  EXPECT_EQ(shown("ab", 9), "ab");
  EXPECT_EQ(shown("ab", 0), "");
}

TEST(peer_name, a_long_name_is_shown_whole) {
  std::string name(600, '\x1B');
  EXPECT_EQ(shown(name.c_str()).size(), 4 * name.size());
}

// The served directory refuses a name with control characters, whatever the request.
TEST(served_folder, names_with_control_characters_are_not_served) {
  EXPECT_EXIT(
      {
        std::string dir = plimo2_test::make_temp_dir("plimo2_control_names");
        char unix_path[PATH_BUFFER];
        bool ok = chdir(dir.c_str()) == 0 && set_served_root() && served_path("plain.txt", unix_path) &&
                  served_path("*.*", unix_path) && !served_path("x\x1B[2Jy.txt", unix_path) &&
                  !served_path("sub\x07\\a.txt", unix_path) && !served_path("a\x7F", unix_path);
        ok = chdir("/") == 0 && rmdir(dir.c_str()) == 0 && ok;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
