// The management engine over a small tree holding every kind of record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vorn_man.h"

namespace {

// One emitted element unpacked into plain values, so a test can compare a whole element at once.
// The size field is the header's value_length, the declared size, not the number of value bytes:
// "Text" has size 32 but carries six bytes.
struct Element {
  vorn_u8 type, access, status, size;
  std::string path;
  std::vector<vorn_u8> value;
  bool operator==(const Element&) const = default;
};

// gtest calls this to show a mismatch. The casts to int make the byte fields print as numbers.
// std::hex stays set on the stream, so the byte count at the end is hexadecimal too.
std::ostream& operator<<(std::ostream& out, const Element& e) {
  return out << "{" << std::hex << int(e.type) << " " << int(e.access) << " " << int(e.status) << " "
             << int(e.size) << " " << e.path << " " << e.value.size() << " bytes}";
}

// Shared by the tests: collect appends to it, and whoever starts a read must clear it first.
// read() does so; the 128-byte test calls man_read itself and clears it by hand.
std::vector<Element> emitted;

// The emit callback for man_read. It returns the element's whole size, which is the length byte
// plus the two bytes that length does not count.
int collect(const vorn_u8* element, void*, void*) {
  const auto* h = reinterpret_cast<const _vorn_man_var_header*>(element);
  EXPECT_EQ(h->escape, 0x7F);
  EXPECT_EQ(h->id, 0x80);
  const char* path = reinterpret_cast<const char*>(element + 8);
  const vorn_u8* value = element + 8 + h->path_length;
  // The length covers six more header bytes, the path and the value. For "Count" it is 6 + 5 + 4 =
  // 15, so 15 - 6 - 5 leaves four value bytes and the element takes 17.
  int value_length = h->length - 6 - h->path_length;
  emitted.push_back({h->type, h->attribute, h->status, h->value_length, std::string(path, h->path_length),
                     std::vector<vorn_u8>(value, value + value_length)});
  return h->length + 2;
}

// Values of the tree.
char name[] = "TTY";
// The write test changes level, mask and text, while the encoding test expects their initial
// values, so the encoding test has to run first, as it does in gtest's default order.
vorn_u32 count = 0x01020304;
int16_t level = -2;
vorn_u32 mask = 0xA5;
vorn_u8 on = 1;
vorn_u16 bits = 0x8001;
char text[32] = "hello";
vorn_u16 channels = 30;
vorn_i32 port_limit = 5;
int executed;
vorn_u8 trace_value[16] = {0, 0, 0, 0, 4, 0};

// Ports 1..3 exist; each reads as its own number.
vorn_u32 port_value;
// A null return means there is no such port. Port 4 is within port_limit but is refused here, so
// it must be missing from the listing. Each read overwrites the one port_value, so a result has to
// be used before the next call.
void* port_handler(void*, man_ctxt* context, int op, void*) {
  if (op == MAN_OP_READ && context->number >= 1 && context->number <= 3) {
    port_value = context->number * 100;
    return &port_value;
  }
  return nullptr;
}

// Returns null even when it runs, yet "Reset" is still listed, with no value bytes: a null from an
// executable entry does not hide it.
void* execute_handler(void*, man_ctxt*, int op, void*) {
  if (op == MAN_OP_EXECUTE)
    executed++;
  return nullptr;
}

// Answers null to every operation, which keeps "Hidden" out of the root listing and makes a direct
// read of it find nothing.
void* absent_handler(void*, man_ctxt*, int, void*) { return nullptr; }

// A handler variable that stores writes itself and has a pending notification.
vorn_u32 handled = 7;
vorn_u8 handled_notify = 1;
std::vector<vorn_u32> handled_writes;
// Reads return the value, and the notify byte of 1 shows up as the element's status. A write is
// only recorded in handled_writes and leaves handled at 7, so the test can tell that the engine
// did not store the value on its own.
void* handled_handler(void* value, man_ctxt*, int op, void*) {
  switch (op) {
    case MAN_OP_READ:
      return &handled;
    case MAN_OP_NOTIFY:
      return &handled_notify;
    case MAN_OP_WRITE: {
      vorn_u32 v;
      // Copied bytewise, as the value pointer need not be aligned for a 32-bit access.
      std::memcpy(&v, value, 4);
      handled_writes.push_back(v);
      return nullptr;
    }
  }
  return nullptr;
}

// The nested directories are defined from the innermost outwards, because each table points to the
// one before it. With D2 in the root, Leaf is the seventh path component and Leaf8 the eighth, one
// on each side of the depth limit.
const man_var deep8[] = {{"Leaf8", MIF_UINT, 0, MAN_FLAG_LAST, 4, {.data = &count}}};
// A leaf and a directory side by side at the seventh component: the leaf can be read, but the
// directory has no level left for its listing.
const man_var deep7[] = {{"Leaf", MIF_UINT, 0, 0, 4, {.data = &count}},
                         {"D8", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = deep8}}};
const man_var deep6[] = {{"D7", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = deep7}}};
const man_var deep5[] = {{"D6", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = deep6}}};
const man_var deep4[] = {{"D5", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = deep5}}};
const man_var deep3[] = {{"D4", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = deep4}}};
const man_var deep2[] = {{"D3", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = deep3}}};

// Reached through the link "More" in the info table. Its entry appears as Info\Spliced, without
// the link's own name in the path.
const man_var spliced[] = {
    {"Spliced", MIF_UINT, 0, MAN_FLAG_LAST, 2, {.data = &channels}},
};

const man_var info[] = {
    {"Channels", MIF_UINT, 0, 0, 2, {.data = &channels}},
    {"Trace", MIF_TRACE, 0, 0, 0, {.data = trace_value}},
    {"More", MIF_LINK, 0, MAN_FLAG_LAST, 0, {.table = spliced}},
};

const man_var ports[] = {
    {"Port", MIF_UINT, 0, MAN_FLAG_HANDLER | MAN_FLAG_ENUMERATED | MAN_FLAG_LAST, 4, {.handler = port_handler},
     {.pointer = &port_limit}},
};

// The encoding test picks elements by position, so the order matters. "Hidden" is never emitted
// and shifts what follows: "Reset" is record 9 here but element 8 of the listing. MAN_FLAG_LAST
// ends a table, so a new record goes before the one that has it.
const man_var root[] = {
    {"Name", MIF_ASCIIZ, 0, 0, 0, {.data = name}},
    {"Count", MIF_UINT, 0, 0, 4, {.data = &count}},
    {"Level", MIF_INT, MAN_ACCESS_WRITABLE, 0, 2, {.data = &level}},
    {"Mask", MIF_HINT, MAN_ACCESS_WRITABLE, 0, 4, {.data = &mask}},
    {"On", MIF_BOOLEAN, MAN_ACCESS_WRITABLE, 0, 1, {.data = &on}},
    {"Bits", MIF_BITFLD, 0, 0, 2, {.data = &bits}},
    {"Text", MIF_ASCIIZ, MAN_ACCESS_WRITABLE, 0, 32, {.data = text}},
    {"Handled", MIF_UINT, MAN_ACCESS_WRITABLE, MAN_FLAG_HANDLER, 4, {.handler = handled_handler}},
    {"Hidden", MIF_UINT, 0, MAN_FLAG_HANDLER, 4, {.handler = absent_handler}},
    {"Reset", MIF_EXECUTE, 0, 0, 0, {.handler = execute_handler}},
    {"Info", MIF_DIR, 0, 0, 0, {.table = info}},
    {"Ports", MIF_DIR, 0, 0, 0, {.table = ports}},
    {"D2", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = deep2}},
};

// Each read starts with zeroed contexts and the depth at MAN_CTXT_TOP, so nothing carries over
// from an earlier walk. The result is a copy and survives the next read.
std::vector<Element> read(const char* path) {
  emitted.clear();
  man_ctxt context[MAN_CTXT_LEVELS] = {};
  vorn_u8 depth = MAN_CTXT_TOP;
  man_read(root, path, collect, nullptr, nullptr, context, &depth);
  return emitted;
}

std::vector<std::string> paths(const std::vector<Element>& elements) {
  std::vector<std::string> out;
  for (const auto& e : elements)
    out.push_back(e.path);
  return out;
}

// The low n bytes of v, lowest first. The level of -2 is expected as le(0xFFFE, 2), which gives FE
// FF.
std::vector<vorn_u8> le(vorn_u32 v, int n) {
  std::vector<vorn_u8> out;
  for (int i = 0; i < n; i++)
    out.push_back(static_cast<vorn_u8>(v >> (8 * i)));
  return out;
}

// Passes on the result of man_write: the number of bytes written, or 0 when the path is missing,
// the variable is read-only or the value does not fit.
int write(const char* path, const void* value) {
  man_ctxt context[MAN_CTXT_LEVELS] = {};
  vorn_u8 depth = MAN_CTXT_TOP;
  return man_write(root, path, value, nullptr, nullptr, context, &depth);
}

TEST(ManEngine, ReadingTheEmptyPathListsTheRootWithoutAbsentVariables) {
  EXPECT_EQ(paths(read("")), (std::vector<std::string>{"Name", "Count", "Level", "Mask", "On", "Bits", "Text",
                                                      "Handled", "Reset", "Info", "Ports", "D2"}));
}

TEST(ManEngine, EveryTypeIsEncodedWithItsSizeAndValue) {
  auto all = read("");
  EXPECT_EQ(all[0], (Element{MIF_ASCIIZ, 0, 0, 0, "Name", {'T', 'T', 'Y', 0}}));
  EXPECT_EQ(all[1], (Element{MIF_UINT, 0, 0, 4, "Count", le(0x01020304, 4)}));
  EXPECT_EQ(all[2], (Element{MIF_INT, 1, 0, 2, "Level", le(0xFFFE, 2)}));
  EXPECT_EQ(all[3], (Element{MIF_HINT, 1, 0, 4, "Mask", le(0xA5, 4)}));
  EXPECT_EQ(all[4], (Element{MIF_BOOLEAN, 1, 0, 1, "On", {1}}));
  EXPECT_EQ(all[5], (Element{MIF_BITFLD, 0, 0, 2, "Bits", le(0x8001, 2)}));
  // A string is sent up to and including its terminator, not padded to the declared 32 bytes.
  EXPECT_EQ(all[6], (Element{MIF_ASCIIZ, 1, 0, 32, "Text", {'h', 'e', 'l', 'l', 'o', 0}}));
  EXPECT_EQ(all[7], (Element{MIF_UINT, 1, 1, 4, "Handled", le(7, 4)})) << "writable with a pending notification";
  EXPECT_EQ(all[8], (Element{MIF_EXECUTE, 0, 0, 0, "Reset", {}}));
  // A directory seen in its parent's listing carries a single zero byte as its value, although its
  // declared size is 0.
  EXPECT_EQ(all[9], (Element{MIF_DIR, 0, 0, 0, "Info", {0}}));
}

TEST(ManEngine, ReadingADirectoryListsItUnderItsPathAndFollowsLinks) {
  auto info_list = read("Info");
  EXPECT_EQ(paths(info_list), (std::vector<std::string>{"Info\\Channels", "Info\\Trace", "Info\\Spliced"}));
  EXPECT_EQ(info_list[1].value, std::vector<vorn_u8>(8, 0)) << "a trace is sent as eight zero bytes";
  // The trailing separator leaves an empty last component, which matches no name, so this is not
  // another way to list the directory.
  EXPECT_TRUE(read("Info\\").empty());
  EXPECT_EQ(read("Info\\Channels"), (std::vector<Element>{{MIF_UINT, 0, 0, 2, "Info\\Channels", le(30, 2)}}));
  EXPECT_EQ(paths(read("Info\\Spliced")), std::vector<std::string>{"Info\\Spliced"});
}

TEST(ManEngine, EnumeratedNamesListOnlyWhatTheHandlerReports) {
  EXPECT_EQ(paths(read("Ports")), (std::vector<std::string>{"Ports\\Port1", "Ports\\Port2", "Ports\\Port3"}));
  // The digits after the name are read as a number, so a leading zero is accepted. No digits, 0, a
  // number past the limit, one the handler refuses and one too large for 32 bits all find nothing.
  struct Case {
    const char* path;
    bool found;
  } cases[] = {{"Ports\\Port2", true}, {"Ports\\Port02", true}, {"Ports\\Port0", false},
               {"Ports\\Port6", false}, {"Ports\\Port", false}, {"Ports\\Port4", false},
               {"Ports\\Port99999999999", false}};
  for (const Case& c : cases) {
    auto found = read(c.path);
    EXPECT_EQ(found.size(), c.found ? 1u : 0u) << c.path;
    if (c.found) {
      // Both paths that are found name port 2, hence 2 * 100.
      EXPECT_EQ(found[0].value, le(200, 4)) << c.path;
    }
  }
}

TEST(ManEngine, PathsThatCannotResolve) {
  // Names must match in full, so neither a prefix nor a longer name will do; a leading separator
  // and a path that continues below a plain value fail as well.
  for (const char* path : {"Count\\More", "Nothing", "Info\\Nothing", "Coun", "Counts", "\\Info", "D2\\D3\\D4\\D5\\D6",
                           "Hidden"}) {
    // The one path here that resolves: it lists D6, whose only entry is D7.
    bool listed_dir = std::string(path) == "D2\\D3\\D4\\D5\\D6";
    EXPECT_EQ(read(path).size(), listed_dir ? 1u : 0u) << path;
  }
  EXPECT_EQ(read("D2\\D3\\D4\\D5\\D6\\D7").size(), 2u) << "six components and their listing";
  EXPECT_EQ(read("D2\\D3\\D4\\D5\\D6\\D7\\Leaf").size(), 1u) << "seven components resolve";
  EXPECT_EQ(read("D2\\D3\\D4\\D5\\D6\\D7\\D8").size(), 0u) << "no level is left to list it";
  EXPECT_EQ(read("D2\\D3\\D4\\D5\\D6\\D7\\D8\\Leaf8").size(), 0u) << "an eighth component";
}

TEST(ManEngine, WritesAreByteExactAndBoundedByTheDeclaredSize) {
  vorn_u8 four[4] = {0x34, 0x12, 0xFF, 0xFF};
  // Only the two declared bytes are taken from the four supplied: 34 12 becomes 0x1234. The mask
  // then takes all four and becomes 0xFFFF1234.
  EXPECT_EQ(write("Level", four), 2);
  EXPECT_EQ(level, 0x1234);
  EXPECT_EQ(write("Mask", four), 4);
  EXPECT_EQ(mask, 0xFFFF1234u);
  EXPECT_EQ(write("Count", four), 0) << "read-only";
  EXPECT_EQ(write("Nothing", four), 0);

  char forty[41];
  std::memset(forty, 'x', 40);
  forty[40] = 0;
  // Forty characters and the terminator do not fit in 32 bytes. The write is refused as a whole
  // rather than cut, so the old text stays.
  EXPECT_EQ(write("Text", forty), 0);
  EXPECT_STREQ(text, "hello");
  // Ending the string at index 31 leaves 31 characters plus the terminator, exactly the declared
  // 32.
  forty[31] = 0;
  EXPECT_EQ(write("Text", forty), 32);
  EXPECT_EQ(std::string(text), std::string(31, 'x'));

  handled_writes.clear();
  vorn_u8 nine[4] = {9, 0, 0, 0};
  // The engine reports the declared size as written although the handler returned null for the
  // write.
  EXPECT_EQ(write("Handled", nine), 4);
  EXPECT_EQ(handled_writes, std::vector<vorn_u32>{9});
  EXPECT_EQ(handled, 7u) << "the handler kept the value itself";
}

TEST(ManEngine, ExecuteRunsOnlyExecutableEntries) {
  executed = 0;
  man_ctxt context[MAN_CTXT_LEVELS] = {};
  vorn_u8 depth = MAN_CTXT_TOP;
  man_execute(root, "Reset", nullptr, nullptr, context, &depth);
  EXPECT_EQ(executed, 1);
  // The depth is passed by pointer and may have moved during the walk, so it is set back before
  // each call.
  depth = MAN_CTXT_TOP;
  man_execute(root, "Count", nullptr, nullptr, context, &depth);
  depth = MAN_CTXT_TOP;
  man_execute(root, "Missing", nullptr, nullptr, context, &depth);
  EXPECT_EQ(executed, 1);
}

// A directory whose names are long enough that one of them makes an element over 128 bytes.
char long_value[128] = "";
// The long string sits between two short entries to show that the listing goes on after an element
// that was left out.
const man_var long_names[] = {
    {"A", MIF_UINT, 0, 0, 2, {.data = &channels}},
    {"B", MIF_ASCIIZ, 0, 0, 0, {.data = long_value}},
    {"C", MIF_UINT, 0, MAN_FLAG_LAST, 2, {.data = &channels}},
};
const man_var long_root[] = {{"Long", MIF_DIR, 0, MAN_FLAG_LAST, 0, {.table = long_names}}};

TEST(ManEngine, AnElementOverOneHundredTwentyEightBytesIsLeftOutOfAListing) {
  // The terminator comes from the zero-initialised rest of the array. The path Long\B has six
  // characters, and 114 characters plus the terminator make 115, so the total is 129.
  std::memset(long_value, 'v', 114);  // 8 + 6 + 115 bytes: one too many
  emitted.clear();
  man_ctxt context[MAN_CTXT_LEVELS] = {};
  vorn_u8 depth = MAN_CTXT_TOP;
  char path[64];
  std::snprintf(path, sizeof(path), "Long");
  man_read(long_root, path, collect, nullptr, nullptr, context, &depth);
  EXPECT_EQ(paths(emitted), (std::vector<std::string>{"Long\\A", "Long\\C"}));

  long_value[113] = 0;  // exactly 128 bytes
  emitted.clear();
  depth = MAN_CTXT_TOP;
  man_read(long_root, path, collect, nullptr, nullptr, context, &depth);
  EXPECT_EQ(paths(emitted), (std::vector<std::string>{"Long\\A", "Long\\B", "Long\\C"}));
}

// The name becomes part of the gtest test name, so it must be unique and made of letters, digits
// and underscores.
struct DecodeCase {
  const char* name;
  std::vector<vorn_u8> data;
  bool accepted;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ChecksTheElementRules) {
  man_request request;
  EXPECT_EQ(man_decode_request(GetParam().data.data(), static_cast<int>(GetParam().data.size()), &request) == 0,
            GetParam().accepted);
}

// L and S are written as given, not computed from the path and value, so a case can state lengths
// that disagree with the bytes. A consistent L is 6 + path + value, such as 6 + 4 + 2 = 12 for
// "Info" with two bytes. The final zero lies outside the element.
std::vector<vorn_u8> element(vorn_u8 L, vorn_u8 S, const std::string& path, int value_bytes) {
  std::vector<vorn_u8> e = {0x7F, L, 0x80, 0, 0, 0, S, static_cast<vorn_u8>(path.size())};
  e.insert(e.end(), path.begin(), path.end());
  e.insert(e.end(), value_bytes, 0x31);
  e.push_back(0);
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Elements, DecodeTest,
    ::testing::Values(DecodeCase{"root", element(6, 0, "", 0), true},
                      DecodeCase{"path_and_value", element(6 + 4 + 2, 2, "Info", 2), true},
                      DecodeCase{"length_five", element(5, 0, "", 0), false},
                      DecodeCase{"length_mismatch", element(7, 0, "Info", 0), false},
                      DecodeCase{"value_of_122", element(6 + 122, 122, "", 122), false},
                      DecodeCase{"value_of_121", element(6 + 121, 121, "", 121), true},
                      DecodeCase{"after_other_elements",
                                 [] {
                                   // Two elements come first, and the second has the same 0x7F
                                   // escape but the id 0x81. The decoder has to step over both by
                                   // their lengths and match the id as well as the escape.
                                   auto e = element(6 + 4, 0, "Info", 0);
                                   e.insert(e.begin(), {0x2C, 0x01, 'A', 0x7F, 0x01, 0x81});
                                   return e;
                                 }(),
                                 true},
                      DecodeCase{"in_codeset_6", {0x96, 0x7F, 0x06, 0x80, 0, 0, 0, 0, 0, 0}, false},
                      DecodeCase{"none", {0x2C, 0x01, 'A', 0}, false},
                      DecodeCase{"cut_short", {0x7F, 0x20, 0x80, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ManDecode, PathAndValueAreTerminated) {
  auto data = element(6 + 4 + 3, 3, "Text", 3);
  man_request request;
  // Filled with a non-zero pattern so that the terminators, the depth and the null record can only
  // come from the decoder, not from memory that was already clear.
  std::memset(&request, 0x55, sizeof(request));
  ASSERT_EQ(man_decode_request(data.data(), static_cast<int>(data.size()), &request), 0);
  EXPECT_STREQ(request.path, "Text");
  EXPECT_STREQ(reinterpret_cast<char*>(request.value), "111");
  EXPECT_EQ(request.depth, MAN_CTXT_TOP);
  EXPECT_EQ(request.context[0].record, nullptr);
}

}  // namespace
