/*
 * Answers clients on a Unix socket from one background thread, as a test's script tells it to. The
 * constructor listens before it starts the thread, so a client can connect at once; serve() then
 * polls until the destructor writes to the wake pipe. A connection must first bind to a known
 * adapter. After that a features request gets a built-in block, and any other message is recorded
 * and handed to the script. The test thread and serve() share the records, identities, channel
 * counts and closed count under one mutex. The static helpers build answers and take requests
 * apart.
 */
#include "fake_idi.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <tuple>

static void putWord(IdiBytes& out, unsigned int word) {
  unsigned char bytes[4];
  memcpy(bytes, &word, 4);
  out.insert(out.end(), bytes, bytes + 4);
}

FakeIdi::FakeIdi(const std::string& dir, std::set<int> adapters, Script script)
    : path(dir + "/VornsIDI"), adapters(std::move(adapters)), script(std::move(script)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and its last byte is left alone, so the path stays terminated; a
  // longer path is cut.
  strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  unlink(path.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 8) != 0)
    throw std::runtime_error("cannot serve " + path);
  if (pipe(wake) != 0) throw std::runtime_error("no pipe");
  thread = std::thread([this] { serve(); });
}

FakeIdi::~FakeIdi() {
  (void)!write(wake[1], "x", 1);
  // The thread must be gone before the descriptors it polls are closed.
  thread.join();
  close(listener);
  close(wake[0]);
  close(wake[1]);
  unlink(path.c_str());
}

std::vector<IdiBytes> FakeIdi::requests() {
  std::lock_guard<std::mutex> lock(mutex);
  return recorded;
}

void FakeIdi::set_identity(int adapter, const std::string& name, unsigned int serial) {
  std::lock_guard<std::mutex> lock(mutex);
  identities[adapter] = {name, serial};
}

void FakeIdi::set_channels(int adapter, unsigned int count) {
  std::lock_guard<std::mutex> lock(mutex);
  channels[adapter] = count;
}

int FakeIdi::connections_closed() {
  std::lock_guard<std::mutex> lock(mutex);
  return closed;
}

void FakeIdi::serve() {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  // The signal is blocked for this thread only, so an alarm sent to the process goes to another
  // thread.
  pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
  std::map<int, int> bound;  // connection -> adapter, -1 before the binding
  for (;;) {
    std::vector<pollfd> fds = {{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
    for (auto& connection : bound) fds.push_back({connection.first, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) break;
    if (fds[1].revents) bound[accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)] = -1;
    for (size_t i = 2; i < fds.size(); i++) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      IdiBytes message(65536);
      ssize_t n = recv(fd, message.data(), message.size(), 0);
      if (n <= 0) {
        close(fd);
        bound.erase(fd);
        std::lock_guard<std::mutex> lock(mutex);
        closed++;
        continue;
      }
      message.resize(static_cast<size_t>(n));
      std::vector<IdiBytes> answers;
      if (bound[fd] == -1) {
        int adapter;
        memcpy(&adapter, message.data(), 4);
        bool known = message.size() == 4 && adapters.count(adapter) != 0;
        // A refused adapter leaves the connection at -1, so its next message is again taken as a
        // binding.
        if (known) bound[fd] = adapter;
        IdiBytes status;
        putWord(status, known ? 0 : 0xFFFFFFFFu);
        answers.push_back(status);
      } else if (message.size() == 16 && message[0] == 1) {
        IdiBytes features;
        putWord(features, 1);
        // The answer is a word of 1 and a block of 144 bytes, with the count at 8 in the block,
        // the serial at 12 and the name from 16 on; that leaves 128 bytes for the name at most.
        features.resize(4 + 144, 0);
        std::string name = "FAKE" + std::to_string(bound[fd]);
        unsigned int serial = 7, count = 0;
        {
          std::lock_guard<std::mutex> lock(mutex);
          auto identity = identities.find(bound[fd]);
          if (identity != identities.end()) std::tie(name, serial) = identity->second;
          auto found = channels.find(bound[fd]);
          if (found != channels.end()) count = found->second;
        }
        memcpy(features.data() + 4 + 8, &count, 4);
        memcpy(features.data() + 4 + 16, name.data(), name.size());
        memcpy(features.data() + 4 + 12, &serial, 4);
        answers.push_back(features);
      } else {
        {
          std::lock_guard<std::mutex> lock(mutex);
          recorded.push_back(message);
        }
        // The mutex is free again here, so the script may call requests() or a setter.
        answers = script(bound[fd], message);
      }
      for (const IdiBytes& answer : answers) send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }
  for (auto& connection : bound) close(connection.first);
}

IdiBytes FakeIdi::return_code(unsigned int rc) {
  IdiBytes out;
  for (unsigned int word : {3u, rc, 0u, 0u}) putWord(out, word);
  return out;
}

IdiBytes FakeIdi::indication(const IdiBytes& elements) {
  IdiBytes out;
  for (unsigned int word : {2u, 2u, 0u, static_cast<unsigned int>(elements.size())}) putWord(out, word);
  // The four words take 16 bytes; zeros fill up to 152, where the elements start.
  out.resize(152, 0);
  out.insert(out.end(), elements.begin(), elements.end());
  return out;
}

IdiBytes FakeIdi::element(const std::string& path, unsigned char type, unsigned char attribute, unsigned char size,
                          const IdiBytes& value) {
  // The length byte counts what follows it: six fixed bytes, the path and the value. A path of 3
  // and a value of 1 give 10, in 12 bytes altogether, and the sum has to fit one byte.
  IdiBytes out = {0x7F, static_cast<unsigned char>(6 + path.size() + value.size()), 0x80, type, attribute, 0, size,
                  static_cast<unsigned char>(path.size())};
  out.insert(out.end(), path.begin(), path.end());
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

unsigned int FakeIdi::code_of(const IdiBytes& request) {
  unsigned int code;
  memcpy(&code, request.data() + 4, 4);
  return code;
}

std::string FakeIdi::path_of(const IdiBytes& request) {
  // The element starts at byte 16, so its size byte is at 22, its path length at 23 and its path
  // at 24.
  if (request.size() < 24) return "";
  return std::string(request.begin() + 24, request.begin() + 24 + request[23]);
}

IdiBytes FakeIdi::value_of(const IdiBytes& request) {
  if (request.size() < 24) return {};
  auto start = request.begin() + 24 + request[23];
  return IdiBytes(start, start + request[22]);
}

std::vector<IdiBytes> FakeIdi::accept(const IdiBytes& request) {
  return {return_code(code_of(request) == 1 ? 0xEF : 0xFF)};
}
