/*
 * Talks to sockets in a device directory, one message at a time, with 32-bit words in front and
 * management elements as data. IdiClient binds to an adapter in its constructor; assign, read,
 * write, execute and remove then each send one request and wait for its return code, and read goes
 * on to collect indications. Messages are taken in the order they arrive, so one left unread is
 * what the next call receives. far_end and create_virtual_adapter cover line commands and adapter
 * setup.
 */
#include "idi_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "vorn_man.h"
#include "vorn_xdi.h"

namespace vsim {
namespace {

void put32(Bytes& out, vorn_u32 v) {
  vorn_u8 b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

vorn_u32 get32(const Bytes& in, size_t at) {
  vorn_u32 v = 0;
  if (in.size() >= at + 4)
    std::memcpy(&v, in.data() + at, 4);
  return v;
}

constexpr size_t kIndicationHead = 152;

}  // namespace

// Low byte first, at most four bytes: 34 12 gives 0x1234, and an empty value gives 0.
vorn_u32 ManElement::number() const {
  vorn_u32 v = 0;
  for (size_t i = 0; i < value.size() && i < 4; i++)
    v |= static_cast<vorn_u32>(value[i]) << (8 * i);
  return v;
}

std::string ManElement::text() const {
  std::string out(value.begin(), value.end());
  return out.substr(0, out.find('\0'));
}

std::vector<ManElement> parse_elements(const Bytes& data) {
  std::vector<ManElement> out;
  size_t at = 0;
  // Byte 1 counts what follows it and byte 7 is the path length. A six-letter path with a
  // four-byte value has length 6 + 6 + 4 = 16, so the next element starts 18 bytes on. Another
  // lead byte ends the list, as does an element that overruns the data or is too short for its
  // path.
  while (at + 8 <= data.size() && data[at] == 0x7F) {
    size_t length = data[at + 1], path_length = data[at + 7];
    if (at + 2 + length > data.size() || length < 6 + path_length)
      break;
    ManElement e{data[at + 3], data[at + 4], data[at + 5], data[at + 6],
                 std::string(data.begin() + at + 8, data.begin() + at + 8 + path_length),
                 Bytes(data.begin() + at + 8 + path_length, data.begin() + at + 2 + length)};
    out.push_back(std::move(e));
    at += 2 + length;
  }
  return out;
}

Bytes man_element(const std::string& path, vorn_u8 type, const Bytes& value) {
  // The length is a single byte, so path and value together must stay within 249 bytes. The 0
  // added at the end is not counted in it and stops parse_elements.
  Bytes e = {0x7F, static_cast<vorn_u8>(6 + path.size() + value.size()), 0x80, type, 0, 0,
             static_cast<vorn_u8>(value.size()), static_cast<vorn_u8>(path.size())};
  e.insert(e.end(), path.begin(), path.end());
  e.insert(e.end(), value.begin(), value.end());
  e.push_back(0);
  return e;
}

IdiClient::IdiClient(const std::string& dev_dir, vorn_i32 adapter, std::optional<vorn_u32> entity_type) {
  fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = dev_dir + "/VornsIDI";
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    return;
  Bytes number;
  put32(number, static_cast<vorn_u32>(adapter));
  if (entity_type)
    put32(number, *entity_type);
  if (!send(number))
    return;
  auto status = receive();
  bound_ = status && status->size() == 4 && get32(*status, 0) == 0;
}

IdiClient::~IdiClient() {
  if (fd_ >= 0)
    close(fd_);
}

bool IdiClient::send(const Bytes& message) {
  // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
  // test.
  return ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

std::optional<Bytes> IdiClient::receive(int timeout_ms) {
  pollfd p = {fd_, POLLIN, 0};
  // A timeout, an error and a closed connection all come back as nullopt. One recv takes one
  // message, since the socket keeps message boundaries.
  if (poll(&p, 1, timeout_ms) != 1)
    return std::nullopt;
  Bytes message(65536);
  ssize_t n = recv(fd_, message.data(), message.size(), 0);
  if (n <= 0)
    return std::nullopt;
  message.resize(n);
  return message;
}

Bytes IdiClient::request(vorn_u32 code, const Bytes& data) {
  Bytes message;
  // Four words precede the data, the last its size, so the single 0 byte that remove sends makes a
  // 17-byte message.
  put32(message, 0x10000002);
  put32(message, code);
  put32(message, 0);
  put32(message, static_cast<vorn_u32>(data.size()));
  message.insert(message.end(), data.begin(), data.end());
  return message;
}

std::optional<IdiClient::Features> IdiClient::features() {
  Bytes ask;
  for (vorn_u32 w : {1u, 0u, 0u, 0u})
    put32(ask, w);
  if (!send(ask))
    return std::nullopt;
  auto reply = receive();
  if (!reply || reply->size() < 4 + 144 || get32(*reply, 0) != 1)
    return std::nullopt;
  // The 144 bytes after the leading word are 16 bytes of fields and 128 of name, which strnlen
  // bounds if there is no terminator.
  const char* name = reinterpret_cast<const char*>(reply->data() + 4 + 16);
  return Features{get32(*reply, 4 + 8), get32(*reply, 4 + 12), std::string(name, strnlen(name, 128))};
}

vorn_u8 IdiClient::wait_return_code() {
  auto answer = receive();
  // 0 stands for no return code, whether the wait ran out or a message of another kind came; that
  // message is consumed.
  if (!answer || get32(*answer, 0) != 3)
    return 0;
  return static_cast<vorn_u8>(get32(*answer, 4));
}

vorn_u8 IdiClient::assign(const Bytes& data) { return send(request(1, data)) ? wait_return_code() : 0; }

vorn_u8 IdiClient::remove() { return send(request(0xFF, {0})) ? wait_return_code() : 0; }

vorn_u8 IdiClient::write(const std::string& path, vorn_u8 type, const Bytes& value) {
  return send(request(3, man_element(path, type, value))) ? wait_return_code() : 0;
}

vorn_u8 IdiClient::execute(const std::string& path) {
  return send(request(4, man_element(path))) ? wait_return_code() : 0;
}

IdiClient::ReadAnswer IdiClient::read(const std::string& path) {
  ReadAnswer answer;
  if (!send(request(2, man_element(path))))
    return answer;
  answer.rc = wait_return_code();
  if (answer.rc != 0xFF)
    return answer;
  size_t expected = 1;
  while (answer.indications.size() < expected) {
    auto message = receive();
    if (!message || get32(*message, 0) != 2)
      break;
    Bytes data(message->begin() + std::min(message->size(), kIndicationHead), message->end());
    auto elements = parse_elements(data);
    // A lone ind_count element in the first indication announces how many follow: a value of 3
    // raises expected to 4. Without it, one indication is the whole answer.
    if (answer.indications.empty() && elements.size() == 1 && elements[0].path == "ind_count")
      expected = 1 + elements[0].value[0];
    answer.indications.push_back(data);
    answer.elements.insert(answer.elements.end(), elements.begin(), elements.end());
  }
  return answer;
}

std::optional<Bytes> IdiClient::next(vorn_u32 kind, vorn_u32 code) {
  // Messages that do not match are thrown away. With 20 tries of up to 5 s each, a call can last
  // about 100 s.
  for (int i = 0; i < 20; i++) {
    auto message = receive(5000);
    if (!message)
      return std::nullopt;
    if (get32(*message, 0) == kind && get32(*message, 4) == code)
      return message;
  }
  return std::nullopt;
}

Bytes indication_data(const Bytes& message) {
  return message.size() > kIndicationHead ? Bytes(message.begin() + kIndicationHead, message.end()) : Bytes{};
}

std::string far_end(const std::string& dev_dir, const std::string& command) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = dev_dir + "/line.ctl";
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::send(fd, command.data(), command.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(command.size())) {
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n > 0)
      reply.assign(buffer, n);
  }
  close(fd);
  return reply;
}

bool create_virtual_adapter(const std::string& dev_dir, vorn_u32 number, const std::vector<vorn_u32>& members) {
  auto u32 = [](vorn_u32 v) { return Bytes{vorn_u8(v), vorn_u8(v >> 8), vorn_u8(v >> 16), vorn_u8(v >> 24)}; };
  IdiClient management(dev_dir, 1004);
  // The new adapter has to be created through adapter 1004 before a client can bind to its number
  // below.
  if (management.assign() != ASSIGN_OK || management.write("Create", MIF_UINT, u32(number)) != OK ||
      management.remove() != OK)
    return false;
  IdiClient adapter(dev_dir, static_cast<vorn_i32>(number));
  if (adapter.assign() != ASSIGN_OK)
    return false;
  // The write passes the member's number and the execute after it acts on it, so the two stay
  // paired for each member.
  for (vorn_u32 member : members)
    if (adapter.write("Cfg\\Adapters\\Adapter", MIF_UINT, u32(member)) != OK ||
        adapter.execute("Cfg\\Adapters\\Add") != OK)
      return false;
  return adapter.remove() == OK;
}

}  // namespace vsim
