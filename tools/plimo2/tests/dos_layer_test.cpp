// The DOS layer: dates and times both ways, paths, 8.3 folding, wildcards, the directory search,
// and the target names of the copy rule.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "dos.h"
#include "plimo2_process.h"
#include "server.h"
#include "transfer.h"

namespace {

// Sets the time zone for one scope and restores the previous one on every way out, including a
// failed ASSERT.
class local_zone {
 public:
  explicit local_zone(const char* tz) {
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may overwrite what getenv points to. had_ is kept apart
    // from it, since an unset TZ selects the system zone while an empty one does not.
    saved_ = old ? old : "";
    had_ = old != nullptr;
    setenv("TZ", tz, 1);
    // Makes the C library read TZ again; not every conversion function is bound to do so by
    // itself.
    tzset();
  }
  ~local_zone() {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_;
};

// timegm ignores TZ, so the expected moments do not depend on the zone under test.
time_t utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

// The date packs the year since 1980, month and day as 7, 4 and 5 bits; the time packs hour,
// minute and half the seconds. 15 March 2003 is 23 << 9 | 3 << 5 | 15 = 0x2E6F, and 17:42:10 is 17
// << 11 | 42 << 5 | 5 = 0x8D45. Odd seconds cannot survive the way back, so the cases use even
// ones.
TEST(dos_time, local_time_with_daylight_saving_both_ways) {
  local_zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct {
    const char* what;
    time_t moment;
    uint16_t date, time;
  } cases[] = {
      {"winter, 15 March 2003 17:42:10 local", utc(2003, 3, 15, 16, 42, 10), 0x2E6F, 0x8D45},
      {"summer, 1 July 2020 12:00:00 local", utc(2020, 7, 1, 10, 0, 0), uint16_t(40 << 9 | 7 << 5 | 1), uint16_t(12 << 11)},
      {"end of day, 31 December 2003 23:59:58 local", utc(2003, 12, 31, 22, 59, 58), uint16_t(23 << 9 | 12 << 5 | 31),
       uint16_t(23 << 11 | 59 << 5 | 29)},
      {"first DOS day", utc(1980, 1, 1, 0, 0, 0) - 3600, uint16_t(0 << 9 | 1 << 5 | 1), 0},
  };
  for (auto& c : cases) {
    uint16_t date, time;
    unix_to_dos_time(c.moment, &date, &time);
    EXPECT_EQ(date, c.date) << c.what;
    EXPECT_EQ(time, c.time) << c.what;
    time_t back;
    EXPECT_EQ(dos_to_unix_time(c.date, c.time, &back), c.moment) << c.what;
    EXPECT_EQ(back, c.moment) << c.what;
  }
}

TEST(dos_time, file_time_set_from_packed_value) {
  local_zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  std::string dir = plimo2_test::make_temp_dir("dos_time");
  std::string file = dir + "/f";
  plimo2_test::write_file(file, "x");
  // The date sits in the upper 16 bits and the time in the lower.
  ASSERT_EQ(set_file_td(file.c_str(), uint32_t(0x2E6F) << 16 | 0x8D45), 0);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, utc(2003, 3, 15, 16, 42, 10));
  // 17:00 on 1 July 2020 is summer time, two hours ahead of UTC, hence 15:00 below.
  ASSERT_EQ(set_file_td(file.c_str(), uint32_t(40 << 9 | 7 << 5 | 1) << 16 | uint32_t(17 << 11)), 0);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, utc(2020, 7, 1, 15, 0, 0)) << "a summer file is not put an hour off";
  unlink(file.c_str());
  rmdir(dir.c_str());
}

// A drive such as "C:" becomes a plain directory "C", and a path without a drive keeps its leading
// separator. A path without any slash splits into "." and the name, while "/c.txt" keeps "/" as
// its directory.
TEST(dos_path, conversions) {
  struct {
    const char* dos;
    const char* unix_path;
  } cases[] = {{"C:\\TMP\\X", "C/TMP/X"}, {"C:\\DATA\\A.TXT", "C/DATA/A.TXT"}, {"a.txt", "a.txt"}, {"\\x", "/x"}};
  for (auto& c : cases) {
    char out[DOS_PATH_MAX + 1];
    EXPECT_TRUE(dos_to_unix_pathname(c.dos, out));
    EXPECT_STREQ(out, c.unix_path);
  }
  std::string too_long(300, 'a');
  char out[DOS_PATH_MAX + 1];
  EXPECT_FALSE(dos_to_unix_pathname(too_long.c_str(), out)) << "never overruns its buffer";
  // Has to be an array, since the conversion writes into its argument.
  char path[] = "a/b/c";
  unix_to_dos_pathname(path);
  EXPECT_STREQ(path, "a\\b\\c");
  struct {
    const char* path;
    const char* dir;
    const char* name;
  } splits[] = {{"a/b/c.txt", "a/b", "c.txt"}, {"c.txt", ".", "c.txt"}, {"/c.txt", "/", "c.txt"}};
  for (auto& s : splits) {
    char d[DOS_PATH_MAX + 1], n[DOS_PATH_MAX + 1];
    split_name(s.path, d, n);
    EXPECT_STREQ(d, s.dir) << s.path;
    EXPECT_STREQ(n, s.name) << s.path;
    EXPECT_STREQ(get_file_name(s.path), s.name);
  }
}

TEST(dos_path, fopen_modes_drop_b) {
  std::string dir = plimo2_test::make_temp_dir("dos_fopen");
  std::string dos = dir + "\\f.txt";
  // The order matters: "wb" creates the file that "rb" needs to find.
  for (const char* mode : {"wb", "w+b", "rb"}) {
    FILE* f = dos_fopen(dos.c_str(), mode);
    ASSERT_NE(f, nullptr) << mode;
    std::fclose(f);
  }
  EXPECT_EQ(dos_unlink(dos.c_str()), 0);
  std::string sub = dir + "\\sub";
  EXPECT_EQ(dos_mkdir(sub.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat((dir + "/sub").c_str(), &st), 0);
  // umask can only be read by setting it, so it is zeroed and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0771u & ~mask);
  EXPECT_EQ(dos_rmdir(sub.c_str()), 0);
  rmdir(dir.c_str());
}

// A base over eight characters keeps seven and gets "~"; an extension over three keeps two and
// gets "~". A second dot also turns into "~" and drops what follows, so "a.b.c" becomes "a.b~".
// Both can happen at once: "abcdefghijk.long.x" gives "abcdefg~.lo~~", 13 characters, which still
// fits the buffer with its terminator.
TEST(dos_name, eight_three_folding) {
  struct {
    const char* name;
    const char* folded;
  } cases[] = {{"readme.txt", "readme.txt"},   {"longfilename.txt", "longfil~.txt"}, {"archive.tar.gz", "archive.tar~"},
               {"notes.text", "notes.te~"},    {"a.b.c", "a.b~"},                   {"makefile", "makefile"},
               {".", "."},                     {"..", ".~"},                        {"", ""},
               {"abcdefgh.txt", "abcdefgh.txt"}, {"abcdefghi", "abcdefg~"},         {"abcdefghijk.long.x", "abcdefg~.lo~~"}, {"abcdefghijk.longer", "abcdefg~.lo~"},
               {".profile", ".pr~"}};
  for (auto& c : cases) {
    char out[16];
    unix_to_dos_fname(out, c.name);
    EXPECT_STREQ(out, c.folded) << c.name;
  }
}

// These are not shell rules. A closing star needs at least one character, so "abc*" misses "abc".
// A star does not try again at a later match either: "*a.txt" misses "banana.txt" although the
// name ends that way. Case counts, and "*.*" needs a dot in the name.
TEST(dos_name, wildcard_matching) {
  struct {
    const char* pattern;
    const char* name;
    int match;
  } cases[] = {{"*.*", "a.txt", 1},       {"*.*", "sub", 0},          {"abc*", "abc", 0},    {"abc*", "abcd", 1},
               {"*a.txt", "banana.txt", 0}, {"*a.txt", "ba.txt", 1},  {"?.txt", "a.txt", 1}, {"?.txt", "ab.txt", 0},
               {"A.TXT", "a.txt", 0},     {"*", "anything", 1},       {"*?", "x", 1},        {"a?c", "abc", 1},
               {"", "", 1},               {"x", "", 0}};
  for (auto& c : cases) EXPECT_EQ(wildmatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Provides one directory with a dot in its name and one without, because "*.*" finds only the
// first, and one file name long enough to be folded.
class find_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = plimo2_test::make_temp_dir("dos_find");
    plimo2_test::write_file(dir + "/a.txt", "12345");
    plimo2_test::write_file(dir + "/b.dat", "");
    plimo2_test::write_file(dir + "/longfilename.txt", "x");
    mkdir((dir + "/sub").c_str(), 0755);
    mkdir((dir + "/d.dir").c_str(), 0755);
  }
  void TearDown() override {
    for (const char* f : {"a.txt", "b.dat", "longfilename.txt"}) unlink((dir + "/" + f).c_str());
    rmdir((dir + "/sub").c_str());
    rmdir((dir + "/d.dir").c_str());
    rmdir(dir.c_str());
  }
  // find_n takes no argument and continues the search that find_f began, so searches cannot be
  // interleaved. Each name is copied before the next step, and the set makes the directory order
  // irrelevant, though it would also hide a name found twice.
  std::set<std::string> all(const std::string& pattern, uint8_t mask) {
    std::set<std::string> names;
    for (dos_find_record* r = find_f(pattern.c_str(), mask); r; r = find_n()) names.insert(r->name);
    return names;
  }
  std::string dir;
};

// Mask 0x10 adds directories to the files, while 0 gives files alone. The parent entry ".."
// appears folded as ".~", which is why it passes "*.*".
TEST_F(find_fixture, search_with_wildcards_and_attributes) {
  std::string dos_dir = dir;
  EXPECT_EQ(all(dos_dir + "\\*.*", 0x10), (std::set<std::string>{"a.txt", "b.dat", "longfil~.txt", "d.dir", ".~"}))
      << "\".\" has no dot after its first character";
  EXPECT_EQ(all(dos_dir + "\\*.*", 0), (std::set<std::string>{"a.txt", "b.dat", "longfil~.txt"}));
  EXPECT_EQ(all(dos_dir + "\\*", 0x10),
            (std::set<std::string>{"a.txt", "b.dat", "longfil~.txt", "d.dir", "sub", ".", ".~"}));
  EXPECT_EQ(all(dos_dir + "\\a.txt", 0), (std::set<std::string>{"a.txt"}));
  EXPECT_EQ(all(dos_dir + "\\a.tx", 0), (std::set<std::string>{})) << "no wildcard: exact name only";
  EXPECT_EQ(all(dos_dir + "\\*\\a.txt", 0), (std::set<std::string>{})) << "a wildcard in the directory part";
  EXPECT_EQ(all(dir + "/missing/*.*", 0), (std::set<std::string>{}));

  dos_find_record* r = find_f((dos_dir + "\\a.txt").c_str(), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->attrib, 0);
  EXPECT_EQ(r->size, 5u);
  struct stat st;
  stat((dir + "/a.txt").c_str(), &st);
  uint16_t date, time;
  unix_to_dos_time(st.st_mtime, &date, &time);
  EXPECT_EQ(r->date, date);
  EXPECT_EQ(r->time, time);
  // Returns the stamp of the entry found last, so it has to be called before another search.
  EXPECT_EQ(get_file_td(), uint32_t(date) << 16 | time);
  uint8_t wire[DOS_ENTRY_BYTES];
  dos_entry_bytes(r, wire);
  // On the wire the time comes first, then the date at byte 2, the size at byte 4 and the name
  // from byte 8, numbers low byte first.
  EXPECT_EQ(wire[0], uint8_t(time));
  EXPECT_EQ(wire[2], uint8_t(date));
  EXPECT_EQ(wire[4], 5);
  EXPECT_STREQ(reinterpret_cast<char*>(wire + 8), "a.txt");
  r = find_f((dos_dir + "\\sub").c_str(), 0x10);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->attrib, 0x10);
}

TEST(copy_rule, target_names) {
  struct {
    const char* name;
    const char* mask;
    const char* target;
  } cases[] = {{"readme.txt", "*.bak", "readme.bak"},
               {"readme.txt", "\\backup\\*.*", "\\backup\\readme.txt"},
               {"readme.txt", "new.txt", "new.txt"},
               {"readme.txt", "?????.*", "readm.txt"},
               {"readme.txt", "*.*", "readme.txt"},
               {"makefile", "*.*", "makefile."},
               {"a.txt", "out/*", "out/a"},
               {"a.txt", "dir/", "dir/"}};
  for (auto& c : cases) {
    char out[PATH_BUFFER];
    EXPECT_STREQ(fname(c.name, c.mask, out, sizeof out), c.target) << c.name << " " << c.mask;
  }
}

// A mask longer than the output (a local mask from the command line can be) is refused whole.
TEST(copy_rule, target_that_does_not_fit_is_refused) {
  struct {
    std::string mask;
    size_t size;
    bool fits;
  } cases[] = {{std::string(600, 'm'), PATH_BUFFER, false},
               {std::string(600, 'd') + "/*.*", PATH_BUFFER, false},
               {std::string(8, 'm'), 9, true},
               {std::string(9, 'm'), 9, false},
               {"dir/*.*", 8, false},
               {"dir/*.*", 15, true}};
  for (auto& c : cases) {
    // The 16 extra bytes are a guard zone that must still read '#' after the call.
    std::vector<char> out(c.size + 16, '#');
    char* target = fname("readme.txt", c.mask.c_str(), out.data(), c.size);
    EXPECT_EQ(target != nullptr, c.fits) << c.mask.size() << " characters into " << c.size;
    for (size_t i = c.size; i < out.size(); ++i) ASSERT_EQ(out[i], '#') << "written past the output at " << i;
  }
}

// Without a folder to confine it to, a server serves nothing rather than everything.
TEST(served_folder, confinement_fails_closed) {
  // The body runs in a child process, so the changed working directory and served root do not
  // reach the other tests. Removing the current directory leaves nothing to resolve. The exit code
  // is 0 only when every step held.
  EXPECT_EXIT(
      {
        std::string dir = plimo2_test::make_temp_dir("plimo2_gone");
        bool ok = chdir(dir.c_str()) == 0 && rmdir(dir.c_str()) == 0 && !set_served_root();
        char unix_path[PATH_BUFFER];
        ok = ok && !served_path("\\etc\\passwd", unix_path) && !served_path("a.txt", unix_path) &&
             !served_entry("/etc", "passwd");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
