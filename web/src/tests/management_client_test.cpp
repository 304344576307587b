// The management client over a scripted IDI channel: requests on the wire, answers, limits, waits, locks.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "fake_idi.h"
#include "management.h"
#include "management_value.h"
#include "temp_dir.h"
#include "vorn_exception.h"
#include "vorn_idi.h"

namespace {

// Points the client at a temporary device directory in which a scripted fake answers in place of
// the driver. A test calls serve before it opens an adapter, as there is no fake until then.
class ManagementClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VORN_DEV_DIR", dev.path().c_str(), 1);
    setenv("VORN_PROC_DIR", dev.file("proc").c_str(), 1);
    // One second each for the lock and for an answer keeps the waiting tests short; the time
    // bounds they check are chosen for these values.
    setenv("VORN_IDI_LOCK_SECONDS", "1", 1);
    setenv("VORN_IDI_ANSWER_SECONDS", "1", 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so values left here would reach the tests that
    // run later.
    for (const char* name : {"VORN_DEV_DIR", "VORN_PROC_DIR", "VORN_IDI_LOCK_SECONDS", "VORN_IDI_ANSWER_SECONDS"})
      unsetenv(name);
  }
  // Serves adapters 5, 100, 101 and 1004 with script.
  void serve(FakeIdi::Script script) {
    // The old fake must be gone before the new one is set up in the same directory; the assignment
    // alone would build the new one first.
    idi.reset();
    idi = std::make_unique<FakeIdi>(dev.path(), std::set<int>{5, 100, 101, 1004}, script);
  }
  // The requests of one kind that reached the channel.
  std::vector<IdiBytes> requestsOf(unsigned int code) {
    std::vector<IdiBytes> found;
    for (const IdiBytes& request : idi->requests())
      if (FakeIdi::code_of(request) == code) found.push_back(request);
    return found;
  }
  bool lockIsFree() {
    // The probe opens the file anew because flock locks belong to the open file description: even
    // a lock held by this same process then conflicts with it. Closing the descriptor gives up the
    // lock if the probe got it, and O_CREAT lets a file that does not exist yet count as free.
    int fd = open(dev.file("VornsIDI.lock").c_str(), O_RDWR | O_CREAT, 0600);
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
  }

  TempDir dev;
  std::unique_ptr<FakeIdi> idi;
};

// A tree of two variables: reads answer their elements, writes and executions are taken.
std::vector<IdiBytes> smallTree(int, const IdiBytes& request) {
  // Code 2 is a read, 3 a write and 4 an execution; code 1 is the assign that comes when a client
  // is constructed.
  if (FakeIdi::code_of(request) != 2) return FakeIdi::accept(request);
  std::string path = FakeIdi::path_of(request);
  IdiBytes elements;
  // The empty path lists both variables, while a name answers with its own element alone.
  if (path.empty() || path == "Count") {
    IdiBytes count = FakeIdi::element("Count", MIF_UINT, 1, 4, {3, 0, 0, 0});
    elements.insert(elements.end(), count.begin(), count.end());
  }
  if (path.empty() || path == "Info") {
    IdiBytes info = FakeIdi::element("Info", MIF_DIR, 0, 0, {0});
    elements.insert(elements.end(), info.begin(), info.end());
  }
  // A zero byte where the next element would start ends the list.
  elements.push_back(0);
  // The return code has to come before the indication; AReadAnsweredByTheIndicationFirstFails
  // shows the other order being refused.
  return {FakeIdi::return_code(0xFF), FakeIdi::indication(elements)};
}

}  // namespace

TEST_F(ManagementClientTest, RootReadSendsTheEmptyPathAndExecuteTheBackslash) {
  serve(smallTree);
  vornManagement management(101);
  EXPECT_STREQ(management.GetName(), "FAKE101");
  EXPECT_EQ(management.GetSerial(), 7u);
  management.Read("\\");
  management.Execute("\\");
  auto reads = requestsOf(2);
  ASSERT_EQ(reads.size(), 1u);
  // A 16-byte head comes first, with the request code at byte 4 and the data length at byte 12.
  // The data is 9 bytes: 0x7F, the length byte 6, the six bytes from 0x80 on that it counts, and
  // the closing zero.
  EXPECT_EQ(reads[0], (IdiBytes{0x02, 0, 0, 0x10, 2, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0x7F, 6, 0x80, 0, 0, 0, 0, 0, 0}));
  auto executions = requestsOf(4);
  ASSERT_EQ(executions.size(), 1u);
  EXPECT_EQ(FakeIdi::path_of(executions[0]), "\\");
  EXPECT_EQ(executions[0][17], 7) << "element length 6 + one path byte";
}

TEST_F(ManagementClientTest, ElementsOfAReadAreWalkedInOrder) {
  serve(smallTree);
  vornManagement management(1004);
  management.Read("\\");
  const _vorn_man_var_header* first = management.GetFirstIE();
  ASSERT_NE(first, nullptr);
  // The path in an element has no terminator, so its text must be cut by path_length.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vorn_man_path(first)), first->path_length), "Count");
  const _vorn_man_var_header* second = management.GetNextIE(first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->type, MIF_DIR);
  EXPECT_EQ(management.GetNextIE(second), nullptr);
}

TEST_F(ManagementClientTest, TheWalkNeverPassesTheReceivedAnswer) {
  struct Case {
    const char* what;
    // In the second case the element claims 40 bytes where 11 follow. In the third, length 7
    // leaves one byte behind the six fixed ones, yet the path claims 30. In the last, 11 is
    // exactly what follows.
    IdiBytes tail;  // behind one good element
    size_t elements;
  } cases[] = {
      {"ends exactly at the message's end", {}, 1},
      {"a length running past the end", {0x7F, 40, 0x80, MIF_UINT, 0, 0, 4, 1, 'X', 1, 0, 0, 0}, 1},
      {"a path longer than its element", {0x7F, 7, 0x80, MIF_UINT, 0, 0, 4, 30, 'X', 1}, 1},
      {"a head cut short", {0x7F, 6, 0x80}, 1},
      {"a second good element", {0x7F, 11, 0x80, MIF_UINT, 0, 0, 4, 1, 'Y', 2, 0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    serve([&](int, const IdiBytes& request) -> std::vector<IdiBytes> {
      if (FakeIdi::code_of(request) != 2) return FakeIdi::accept(request);
      // No closing zero is added here, so the walk has to stop by the number of bytes received.
      IdiBytes elements = FakeIdi::element("A", MIF_UINT, 0, 4, {1, 0, 0, 0});
      elements.insert(elements.end(), c.tail.begin(), c.tail.end());
      return {FakeIdi::return_code(0xFF), FakeIdi::indication(elements)};
    });
    vornManagement management(5);
    management.Read("\\");
    size_t walked = 0;
    for (auto e = management.GetFirstIE(); e != nullptr; e = management.GetNextIE(e)) walked++;
    EXPECT_EQ(walked, c.elements) << c.what;
  }
}

TEST_F(ManagementClientTest, AnAssignAnsweredOtherwiseFailsAndClosesTheChannel) {
  serve([](int, const IdiBytes& request) { return std::vector<IdiBytes>{FakeIdi::return_code(FakeIdi::code_of(request) == 1 ? 0xFF : 0xFF)}; });
  try {
    vornManagement management(101);
    FAIL() << "constructed";
  } catch (vornException& failure) {
    EXPECT_EQ(failure.GetType(), vornExcBadArguments);
  }
  // The constructor threw, so no destructor ran: the constructor itself must have closed the
  // channel. Adapter 101 is above 100 and therefore takes the lock.
  EXPECT_TRUE(lockIsFree());
}

TEST_F(ManagementClientTest, AReadAnsweredByTheIndicationFirstFails) {
  serve([](int, const IdiBytes& request) -> std::vector<IdiBytes> {
    if (FakeIdi::code_of(request) != 2) return FakeIdi::accept(request);
    return {FakeIdi::indication({0}), FakeIdi::return_code(0xFF)};
  });
  vornManagement management(5);
  try {
    management.Read("Info");
    FAIL() << "read";
  } catch (vornException& failure) {
    EXPECT_EQ(failure.GetType(), vornExcBadArguments);
    EXPECT_STREQ(failure.GetInfo(), "Info");
  }
}

TEST_F(ManagementClientTest, PathsBeyondTheElementLimitsAreRefusedBeforeAnyRequest) {
  serve([](int, const IdiBytes& request) -> std::vector<IdiBytes> {
    if (FakeIdi::code_of(request) == 1) return FakeIdi::accept(request);
    return {FakeIdi::return_code(2)};  // as the kernel servers answer a path they do not have
  });
  vornManagement management(101);
  // The element length counts six fixed bytes and the path, so 121 gives 127, the longest
  // accepted; 122 would give 128.
  std::string longest(121, 'p');
  // This read throws only because the fake answers with code 2; the request did go out, as the
  // next check shows.
  EXPECT_THROW(management.Read(longest.c_str()), vornException);
  ASSERT_EQ(requestsOf(2).size(), 1u) << "121 bytes go out";
  EXPECT_EQ(requestsOf(2)[0][17], 127);
  for (const std::string& path : {std::string(122, 'p'), std::string(300, 'p')}) {
    try {
      management.Read(path.c_str());
      FAIL() << path.size();
    } catch (vornException& failure) {
      EXPECT_EQ(failure.GetType(), vornExcBadArguments);
      EXPECT_NE(std::string(failure.GetInfo()).find("121"), std::string::npos) << failure.GetInfo();
    }
    EXPECT_THROW(management.Execute(path.c_str()), vornException);
    EXPECT_THROW(management.Write(path.c_str(), "1"), vornException);
  }
  // The count is still the one from the 121-byte path, so Write did not even send the read with
  // which it looks up the variable.
  EXPECT_EQ(requestsOf(2).size(), 1u);
  EXPECT_EQ(requestsOf(4).size(), 0u);
}

TEST_F(ManagementClientTest, AWrittenValueMustFitTheElementWithItsPath) {
  std::string path(110, 'p');
  serve([&](int, const IdiBytes& request) -> std::vector<IdiBytes> {
    if (FakeIdi::code_of(request) != 2) return FakeIdi::accept(request);
    // The variable has room for 32 bytes, so the longer text is not refused for the variable's own
    // size. With its terminator it takes 23 bytes, and 6 + 110 + 23 = 139 exceeds 127, while the
    // short one gives 6 + 110 + 6 = 122.
    IdiBytes e = FakeIdi::element(path, MIF_ASCIIZ, 1, 32, {0});
    e.push_back(0);
    return {FakeIdi::return_code(0xFF), FakeIdi::indication(e)};
  });
  vornManagement management(5);
  management.Write(path.c_str(), "short");  // 110 + 6 bytes
  EXPECT_THROW(management.Write(path.c_str(), "a text of twenty chars"), vornException);
  ASSERT_EQ(requestsOf(3).size(), 1u);
  EXPECT_EQ(FakeIdi::value_of(requestsOf(3)[0]), (IdiBytes{'s', 'h', 'o', 'r', 't', 0}));
}

TEST_F(ManagementClientTest, WritesAreEncodedByTheVariableAndARefusalIsReported) {
  // The script captures both variables by reference, so the test changes the fake's answers by
  // assigning to them, without a new call of serve.
  unsigned char type = MIF_UINT;
  unsigned int writeAnswer = 0xFF;
  serve([&](int, const IdiBytes& request) -> std::vector<IdiBytes> {
    unsigned int code = FakeIdi::code_of(request);
    if (code == 3) return {FakeIdi::return_code(writeAnswer)};
    if (code != 2) return FakeIdi::accept(request);
    IdiBytes e = FakeIdi::element("V", type, 1, 2, {0, 0});
    e.push_back(0);
    return {FakeIdi::return_code(0xFF), FakeIdi::indication(e)};
  });
  vornManagement management(5);
  // Write reads the variable first and encodes the text by the type and size found there, here two
  // bytes.
  management.Write("V", "513");
  ASSERT_EQ(requestsOf(3).size(), 1u);
  IdiBytes write = requestsOf(3)[0];
  // 513 is 2 * 256 + 1, sent low byte first as 1, 2. The element length is 6 + 1 path byte + 2
  // value bytes = 9, and the data length adds the two leading bytes and the closing zero: 12.
  EXPECT_EQ(write, (IdiBytes{2, 0, 0, 0x10, 3, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0x7F, 9, 0x80, MIF_UINT, 0, 0, 2, 1,
                             'V', 1, 2, 0}));
  for (unsigned char silent : {MIF_DIR, MIF_EXECUTE}) {
    type = silent;
    management.Write("V", "1");
  }
  EXPECT_EQ(requestsOf(3).size(), 1u) << "nothing is written to a directory or an executable entry";
  // A type the client cannot encode throws, unlike the two above, which are passed over silently.
  type = 0x42;
  EXPECT_THROW(management.Write("V", "1"), vornException);
  // The type can be encoded again, so only the answer to the write itself can make the next call
  // fail.
  type = MIF_UINT;
  writeAnswer = 2;
  try {
    management.Write("V", "1");
    FAIL() << "a refused write passed";
  } catch (vornException& failure) {
    EXPECT_STREQ(failure.GetInfo(), "V");
  }
}

TEST_F(ManagementClientTest, ADroppedRequestFailsInBoundedTimeAndReleasesTheLock) {
  serve([](int, const IdiBytes& request) -> std::vector<IdiBytes> {
    // An empty list means no answer at all, so the read can only end by its time limit of one
    // second.
    if (FakeIdi::code_of(request) == 2) return {};
    return FakeIdi::accept(request);
  });
  auto start = std::chrono::steady_clock::now();
  {
    vornManagement management(1004);
    EXPECT_FALSE(lockIsFree());
    try {
      management.Read("Count");
      FAIL() << "answered";
    } catch (vornException& failure) {
      EXPECT_EQ(failure.GetError(), ETIMEDOUT);
      EXPECT_STREQ(failure.GetInfo(), "Count");
    }
  }
  // The client was destroyed at the end of the block, so the time covers the opening, the failed
  // read and the closing.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(lockIsFree());
  vornManagement next(1004);
}

// Another process that opens an adapter above 100 when told to. It is forked before this process
// opens anything, so it shares none of its locks, and leaves at once, as the objects it copied are
// not its own to tear down.
class OtherProcess {
 public:
  explicit OtherProcess(int adapter) {
    if (pipe(go) != 0 || pipe(answer) != 0) return;
    child = fork();
    // The parent returns here, as it does with -1 when the fork failed. The child goes on below
    // and never returns from the constructor.
    if (child != 0) return;
    char byte;
    std::string result = "no go";
    if (read(go[0], &byte, 1) == 1) {
      vorn_idi_handle handle = vorn_os_open_adapter(adapter);
      result = handle >= 0 ? "opened" : "errno " + std::to_string(errno);
    }
    ssize_t written = write(answer[1], result.data(), result.size());
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  ~OtherProcess() {
    for (int fd : {go[0], go[1], answer[0], answer[1]}) close(fd);
    if (child > 0) waitpid(child, nullptr, 0);
  }
  // "opened" or "errno <n>".
  std::string open() {
    // Sends the go byte and then blocks until the child reports, so a caller's time measurement
    // includes the child's wait for the lock. The child leaves after one answer, so each object
    // serves for one open.
    char buffer[64];
    if (child <= 0 || write(go[1], "g", 1) != 1) return "no child";
    ssize_t length = read(answer[0], buffer, sizeof(buffer));
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "nothing";
  }

 private:
  int go[2] = {-1, -1};
  int answer[2] = {-1, -1};
  pid_t child = -1;
};

TEST_F(ManagementClientTest, AnOpenAboveOneHundredWaitsForAnotherProcesssLockAndGivesUp) {
  serve([](int, const IdiBytes& request) { return FakeIdi::accept(request); });
  // Both children are forked before the first open below: one meets the held lock, the other tries
  // after its release.
  OtherProcess waiting(1004), later(1004);
  vorn_idi_handle first = vorn_os_open_adapter(1004);
  ASSERT_GE(first, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waiting.open(), "errno " + std::to_string(EBUSY));
  auto waited = std::chrono::steady_clock::now() - start;
  // The bound is a little under the configured second to leave room for coarse timing.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(vorn_os_close_adapter(first), 0);
  EXPECT_EQ(later.open(), "opened");
  // Adapter 100 and below take no lock.
  vorn_idi_handle card = vorn_os_open_adapter(100);
  vorn_idi_handle again = vorn_os_open_adapter(100);
  EXPECT_GE(card, 0);
  EXPECT_GE(again, 0);
  for (vorn_idi_handle handle : {card, again}) vorn_os_close_adapter(handle);
}

// A page that opens a second channel while its own is open shares its own lock; the lock is held
// until the last of them is closed, whichever closes first.
TEST_F(ManagementClientTest, ASecondOpenInTheSameProcessSharesItsLock) {
  serve([](int, const IdiBytes& request) { return FakeIdi::accept(request); });
  vorn_idi_handle page = vorn_os_open_adapter(1004);
  ASSERT_GE(page, 0);
  auto start = std::chrono::steady_clock::now();
  vorn_idi_handle details = vorn_os_open_adapter(1004);
  vorn_idi_handle other = vorn_os_open_adapter(101);  // the same lock file beside the socket
  // Waiting for the lock would take the full second before giving up, so a quick return shows that
  // the lock was shared.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  ASSERT_GE(details, 0);
  ASSERT_GE(other, 0);
  EXPECT_EQ(vorn_os_close_adapter(page), 0);
  EXPECT_FALSE(lockIsFree()) << "the channels still open keep the lock";
  EXPECT_EQ(vorn_os_close_adapter(other), 0);
  EXPECT_FALSE(lockIsFree());
  EXPECT_EQ(vorn_os_close_adapter(details), 0);
  EXPECT_TRUE(lockIsFree());
  {
    // The inner client is destroyed first here, whereas above the channel opened first was closed
    // first.
    vornManagement outer(1004);
    vornManagement inner(1004);
    EXPECT_FALSE(lockIsFree());
  }
  EXPECT_TRUE(lockIsFree());
}

TEST_F(ManagementClientTest, AnAdapterTheDriverDoesNotKnowCannotBeOpened) {
  serve([](int, const IdiBytes& request) { return FakeIdi::accept(request); });
  // One unknown adapter from each range: 55 takes no lock, 155 does.
  EXPECT_EQ(vorn_os_open_adapter(55), -1);
  EXPECT_EQ(vorn_os_open_adapter(155), -1);
  try {
    vornManagement management(155);
    FAIL() << "opened";
  } catch (vornException& failure) {
    EXPECT_EQ(failure.GetType(), vornExcAdapterNotRunning);
    EXPECT_EQ(failure.GetError(), ENODEV);
  }
  EXPECT_EQ(vorn_os_close_adapter(-1), -1);
}

TEST_F(ManagementClientTest, WithoutTheDeviceTheAdaptersProcEntryIsUsedThroughIoctls) {
  // This test never calls serve, so there is no device and the open has to fall back to the proc
  // entry made here.
  ASSERT_EQ(system(("mkdir -p " + dev.file("proc/net/isdn/quarn/adapter5")).c_str()), 0);
  dev.write("proc/net/isdn/quarn/adapter5/idi", "");
  vorn_idi_handle handle = vorn_os_open_adapter(5);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(vorn_idi_uses_ioctl, 1);
  unsigned char request[16] = {1};
  // A plain write to this file would have succeeded; the failure with ENOTTY shows that the
  // request went out as an ioctl.
  EXPECT_EQ(vorn_os_put_req(handle, request, sizeof(request)), -1) << "a plain file takes no ioctl";
  EXPECT_EQ(errno, ENOTTY);
  vorn_os_close_adapter(handle);
  // Adapter 6 has neither a device nor a proc entry.
  EXPECT_EQ(vorn_os_open_adapter(6), -1);
}
