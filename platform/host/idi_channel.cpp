#include "idi_channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "card/core.h"
#include "kernel/sim.h"
#include "message_server.h"
#include "message_queue.h"
#include "testing/client_entity.h"
#include "vorn_xdi.h"

namespace vsim {
namespace {

constexpr vorn_u32 kRequestMarker = 0x10000002;
constexpr vorn_u32 kFeatures = 1;
constexpr vorn_u32 kIndication = 2;
constexpr vorn_u32 kReturnCode = 3;
constexpr size_t kIndicationHead = 152;
constexpr size_t kFeaturesBlock = 144;
constexpr size_t kMessageMax = 65536;

void put32(Bytes& out, size_t at, vorn_u32 v) {
  if (out.size() < at + 4)
    out.resize(at + 4);
  std::memcpy(out.data() + at, &v, 4);
}

vorn_u32 get32(const Bytes& in, size_t at) {
  vorn_u32 v;
  std::memcpy(&v, in.data() + at, 4);
  return v;
}

class Channel;

struct Client;

// The entity block the host hands to the adapter on the client's behalf.
struct EntityBlock {
  vorn_entity e;
  Channel* channel;
  Client* owner;
};

struct Client {
  int fd;
  vorn_request_fn adapter = nullptr;
  EntityBlock block{};
  Bytes request;  // the data of the outstanding request; lives until its return code
  vorn_buffer_descr x{};
  Bytes receive;  // phase-2 room for a long indication
  vorn_buffer_descr r{};
  bool bound = false;
  vorn_u8 type = MAN_ID;  // the entity type the program chose
  bool outstanding = false;
  bool assigned = false;
  bool removing = false;
  bool gone = false;  // the program closed its end
  bool dead = false;  // nothing refers to it any more
  bool overflowed = false;  // its outbox or its waiting requests passed their bound: to be disconnected
  vorn_u8 request_code = 0;
  MessageQueue waiting;       // requests behind the outstanding one
  std::deque<Bytes> held;     // indications that wait for the return code
  MessageQueue outbox;        // messages for the program (guarded by the channel's mutex)
};

class Channel : public DeviceService {
 public:
  explicit Channel(const DeviceFolder& folder);
  ~Channel() override;

 private:
  void loop();
  void accept_client();
  void receive_from(Client& client);
  void send_to(Client& client);
  void disconnect_overflowed();
  // These run as kernel contexts.
  void handle(Client& client, const Bytes& message);
  void bind(Client& client, const Bytes& message);
  void issue(Client& client, const Bytes& message);
  void client_left(Client& client);
  void remove_entity(Client& client);
  static void callback(vorn_entity* e);
  void answered(Client& client, vorn_entity* e);
  void indicated(Client& client, vorn_entity* e);

  void post(Client& client, Bytes message);  // any context
  void overflow(Client& client);             // with the mutex held
  void wake();

  CoreDriver& core_;
  std::string path_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> running_{true};
  std::mutex mutex_;
  std::list<Client> clients_;
  Bytes receive_buffer_;  // used by the loop's thread only
  std::thread thread_;
};

Channel::Channel(const DeviceFolder& folder)
    : core_(folder.core), path_(folder.path + "/VornsIDI"), receive_buffer_(kMessageMax + 1) {
  listen_fd_ = listen_seqpacket(path_);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { loop(); });
}

Channel::~Channel() {
  running_ = false;
  wake();
  thread_.join();
  // Programs still connected are gone now: their entities are removed before the modules unload.
  run("idi", [this] {
    for (Client& client : clients_)
      if (!client.gone)
        client_left(client);
  });
  settle();
  for (Client& client : clients_)
    close(client.fd);
  // An entity whose request was never answered may still be held by its adapter: keep it.
  static std::list<Client> still_held;
  clients_.remove_if([](const Client& c) { return c.dead; });
  still_held.splice(still_held.end(), clients_);
  close(listen_fd_);
  close(wake_fd_);
  unlink(path_.c_str());
}

void Channel::wake() {
  uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof(one));
}

void Channel::post(Client& client, Bytes message) {
  {
    std::lock_guard lock(mutex_);
    if (client.overflowed)
      return;
    if (!client.outbox.keep(std::move(message)))
      overflow(client);
  }
  wake();
}

void Channel::overflow(Client& client) {
  client.overflowed = true;
  client.outbox.clear();
}

// A program whose unread answers or waiting requests passed their bound is disconnected as if it
// had closed: it sees the end of its channel, and its entity is removed.
void Channel::disconnect_overflowed() {
  std::vector<Client*> overflowed;
  {
    std::lock_guard lock(mutex_);
    for (Client& client : clients_)
      if (client.overflowed && !client.gone)
        overflowed.push_back(&client);
  }
  for (Client* client : overflowed) {
    shutdown(client->fd, SHUT_RDWR);
    run("idi", [&] { client_left(*client); });
  }
}

void Channel::loop() {
  while (running_) {
    disconnect_overflowed();
    std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    std::vector<Client*> polled;
    {
      std::lock_guard lock(mutex_);
      for (Client& client : clients_) {
        if (client.gone)
          continue;
        fds.push_back({client.fd, static_cast<short>(POLLIN | (client.outbox.empty() ? 0 : POLLOUT)), 0});
        polled.push_back(&client);
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0)
      continue;
    if (fds[1].revents) {
      uint64_t count;
      (void)!read(wake_fd_, &count, sizeof(count));
    }
    if (fds[0].revents & POLLIN)
      accept_client();
    for (size_t i = 0; i < polled.size(); i++) {
      short events = fds[i + 2].revents;
      if (events & POLLOUT)
        send_to(*polled[i]);
      if (events & (POLLIN | POLLHUP | POLLERR))
        receive_from(*polled[i]);
    }
    // Forget clients nothing refers to any more (decided in kernel context), after their last words.
    std::list<Client> finished;
    run("idi", [&] {
      std::lock_guard lock(mutex_);
      for (auto it = clients_.begin(); it != clients_.end();) {
        auto next = std::next(it);
        if (it->dead)
          finished.splice(finished.end(), clients_, it);
        it = next;
      }
    });
    for (Client& client : finished) {
      send_to(client);
      close(client.fd);
    }
  }
}

void Channel::accept_client() {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0)
    return;
  std::lock_guard lock(mutex_);
  Client& client = clients_.emplace_back();
  client.fd = fd;
  client.block.channel = this;
  client.block.owner = &client;
  client.block.e.Id = MAN_ID;
  client.block.e.callback = callback;
}

void Channel::send_to(Client& client) {
  std::lock_guard lock(mutex_);
  client.outbox.flush(client.fd);  // what a program that is gone leaves is dropped
}

void Channel::receive_from(Client& client) {
  Bytes& buffer = receive_buffer_;
  ssize_t n = recv(client.fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
  if (n < 0 && errno == EAGAIN)
    return;
  if (n <= 0) {
    run("idi", [&] { client_left(client); });
    return;
  }
  Bytes message;  // an oversized message stays empty: refused as malformed
  if (static_cast<size_t>(n) <= kMessageMax)
    message.assign(buffer.begin(), buffer.begin() + n);
  run("idi", [&] { handle(client, message); });
}

Bytes return_code(vorn_u8 rc, vorn_u16 channel, vorn_u16 id = 0) {
  Bytes out;
  put32(out, 0, kReturnCode);
  put32(out, 4, rc);
  put32(out, 8, channel);
  put32(out, 12, id);
  return out;
}

void Channel::handle(Client& client, const Bytes& message) {
  if (!client.bound) {
    bind(client, message);
    return;
  }
  if (message.size() == 16 && get32(message, 0) == kFeatures) {
    Bytes reply;
    put32(reply, 0, kFeatures);
    reply.resize(4 + kFeaturesBlock, 0);
    const vorn_adapter_descriptor* d = core_.directory().find(client.adapter);
    put32(reply, 4 + 8, d ? d->channels : 0);
    put32(reply, 4 + 12, sync_get_serial(client.adapter));
    std::string name = sync_get_name(client.adapter);
    std::memcpy(reply.data() + 4 + 16, name.c_str(), std::min<size_t>(name.size(), 31));
    post(client, std::move(reply));
    return;
  }
  // Code 0 would be taken as a synchronous request, never answered: refused like a malformed one.
  if (message.size() < 16 || get32(message, 0) != kRequestMarker || get32(message, 12) != message.size() - 16 ||
      get32(message, 4) == 0 || get32(message, 4) > 0xFF) {
    post(client, return_code(WRONG_COMMAND, 0));
    return;
  }
  if (client.outstanding || client.removing) {
    if (!client.waiting.keep(message)) {
      std::lock_guard lock(mutex_);
      overflow(client);
      wake();
    }
    return;
  }
  issue(client, message);
}

void Channel::bind(Client& client, const Bytes& message) {
  vorn_i32 number = -1;
  if (message.size() == 4 || message.size() == 8)
    std::memcpy(&number, message.data(), 4);
  if (message.size() == 8) {
    vorn_u32 type = get32(message, 4);
    if (type == DSIG_ID || type == NL_ID || type == MAN_ID)
      client.type = static_cast<vorn_u8>(type);
    else
      number = -1;  // no such entity type: refused
  }
  client.block.e.Id = client.type;
  for (const vorn_adapter_descriptor& d : core_.directory().entries()) {
    if (number > 0 && d.type != IDI_DADAPTER && d.type != IDI_DIMAINT &&
        sync_get_logical_adapter_number(d.request) == static_cast<vorn_u32>(number)) {
      client.adapter = d.request;
      break;
    }
  }
  Bytes status(4);
  vorn_i32 result = client.adapter ? 0 : -1;
  std::memcpy(status.data(), &result, 4);
  post(client, std::move(status));
  if (client.adapter) {
    client.bound = true;
  } else {
    client.gone = true;  // closed once the refusal is out
    client.dead = true;
  }
}

void Channel::issue(Client& client, const Bytes& message) {
  vorn_entity& e = client.block.e;
  client.request.assign(message.begin() + 16, message.end());
  client.request_code = static_cast<vorn_u8>(get32(message, 4));
  vorn_u32 third = get32(message, 8);
  client.x = {static_cast<vorn_u16>(client.request.size()), 0, client.request.data()};
  // Before the ASSIGN, its third word may choose the entity type: 0x100 + type.
  if (!client.assigned && (third & 0x100) && ((third & 0xFF) == DSIG_ID || (third & 0xFF) == NL_ID ||
                                              (third & 0xFF) == MAN_ID)) {
    client.type = static_cast<vorn_u8>(third);
    e.Id = client.type;
    third = 0;
  }
  e.Req = client.request_code;
  e.ReqCh = static_cast<vorn_u8>(third);
  e.XNum = client.request.empty() ? 0 : 1;
  e.X = &client.x;
  client.outstanding = true;
  client.adapter(&e);
}

void Channel::client_left(Client& client) {
  client.gone = true;
  client.waiting.clear();
  if (!client.outstanding)
    remove_entity(client);
}

// A client that left: its entity is removed; then nothing refers to it any more.
void Channel::remove_entity(Client& client) {
  if (!client.assigned || !client.adapter) {
    client.dead = true;
    return;
  }
  client.removing = true;
  Bytes message;
  put32(message, 0, kRequestMarker);
  put32(message, 4, REMOVE);
  put32(message, 8, 0);
  put32(message, 12, 1);
  message.push_back(0);
  issue(client, message);
}

void Channel::callback(vorn_entity* e) {
  auto* block = reinterpret_cast<EntityBlock*>(e);
  if (e->complete == COMPLETE_RC)
    block->channel->answered(*block->owner, e);
  else
    block->channel->indicated(*block->owner, e);
}

void Channel::answered(Client& client, vorn_entity* e) {
  vorn_u8 rc = e->Rc;
  e->Rc = 0;
  client.outstanding = false;
  // The answer decides, whatever the request code: an adapter takes any request of a block that
  // still carries its type for an ASSIGN.
  if (rc == ASSIGN_OK && (e->Id & 0x1F) != 0)
    client.assigned = true;
  if (client.request_code == REMOVE && rc == OK && client.assigned) {
    client.assigned = false;
    e->Id = client.type;  // a later request assigns afresh, of the chosen type
  }
  if (!client.removing)
    post(client, return_code(rc, e->Id == WIDE_ID ? e->wide_rc_ch : e->RcCh,
                             client.assigned ? vorn_entity_id(e) : 0));
  while (!client.held.empty()) {
    post(client, std::move(client.held.front()));
    client.held.pop_front();
  }
  if (client.removing) {
    client.removing = false;
    client.dead = true;
    return;
  }
  if (client.gone) {
    remove_entity(client);
    return;
  }
  if (!client.waiting.empty()) {
    Bytes next = client.waiting.take();
    issue(client, next);
  }
}

void Channel::indicated(Client& client, vorn_entity* e) {
  Bytes data;
  if (e->complete == COMPLETE_PHASE1_WHOLE) {
    size_t length = e->RBuffer[0] | (e->RBuffer[1] << 8);
    data.assign(e->RBuffer + 2, e->RBuffer + 2 + length);
  } else if (e->complete == COMPLETE_PHASE1_PARTIAL) {
    client.receive.assign(e->RLength, 0);  // all of it in phase 2
    client.r = {e->RLength, 0, client.receive.data()};
    e->R = &client.r;
    e->RNum = 1;
    return;
  } else {
    for (int i = 0; i < e->RNum; i++)
      data.insert(data.end(), e->R[i].data, e->R[i].data + e->R[i].length);
  }
  Bytes message;
  put32(message, 0, kIndication);
  put32(message, 4, e->Ind);
  put32(message, 8, e->Id == WIDE_ID ? e->wide_ind_ch : e->IndCh);
  put32(message, 12, static_cast<vorn_u32>(data.size()));
  message.resize(kIndicationHead, 0);
  message.insert(message.end(), data.begin(), data.end());
  e->Ind = 0;
  if (client.gone)
    return;
  if (client.outstanding)
    client.held.push_back(std::move(message));
  else
    post(client, std::move(message));
}

}  // namespace

std::unique_ptr<DeviceService> start_idi_channel(const DeviceFolder& folder) {
  return std::make_unique<Channel>(folder);
}

}  // namespace vsim
