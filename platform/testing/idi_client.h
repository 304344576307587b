// A program's side of the IDI channel "VornsIDI", for tests: binds to an adapter, asks its
// features, assigns a management entity and reads, writes and executes management variables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vorn_types.h"

namespace vsim {

using Bytes = std::vector<vorn_u8>;

struct ManElement {
  vorn_u8 type, access, status, size;
  std::string path;
  Bytes value;
  vorn_u32 number() const;  // a little-endian number value
  std::string text() const;  // a string value, up to its NUL
};

// Splits an indication's data into its management elements (walking by the escape byte).
std::vector<ManElement> parse_elements(const Bytes& data);
// A management element naming `path`, with a value for writes.
Bytes man_element(const std::string& path, vorn_u8 type = 0, const Bytes& value = {});

class IdiClient {
 public:
  // Connects to DIR/VornsIDI and binds the channel to the adapter number. bound() tells whether
  // the host took the binding.
  // With an entity type, the binding chooses it (signalling 0x00, network 0x20); else management.
  IdiClient(const std::string& dev_dir, vorn_i32 adapter, std::optional<vorn_u32> entity_type = std::nullopt);
  ~IdiClient();
  IdiClient(const IdiClient&) = delete;
  IdiClient& operator=(const IdiClient&) = delete;
  bool bound() const { return bound_; }

  struct Features {
    vorn_u32 channels;
    vorn_u32 serial;
    std::string name;
  };
  std::optional<Features> features();

  // Each waits for the return code and returns it (0 when none came in time).
  vorn_u8 assign(const Bytes& data = {});
  vorn_u8 remove();
  vorn_u8 write(const std::string& path, vorn_u8 type, const Bytes& value);
  vorn_u8 execute(const std::string& path);
  struct ReadAnswer {
    vorn_u8 rc = 0;
    std::vector<Bytes> indications;  // the data of each indication, in order
    std::vector<ManElement> elements;  // of all indications
  };
  // Reads a path; collects the indications that follow an OK (one, or those an "ind_count"
  // element announces).
  ReadAnswer read(const std::string& path);

  // Reads messages until one of this kind (3 return code, 2 indication) and code; nullopt when
  // 20 others or a silence of 5 s come first.
  std::optional<Bytes> next(vorn_u32 kind, vorn_u32 code);

  // The raw exchange.
  bool send(const Bytes& message);
  std::optional<Bytes> receive(int timeout_ms = 5000);
  Bytes request(vorn_u32 code, const Bytes& data);
  int fd() const { return fd_; }

 private:
  vorn_u8 wait_return_code();
  int fd_ = -1;
  bool bound_ = false;
};

// The data of an indication message.
Bytes indication_data(const Bytes& message);

// One command to the far end at DIR/line.ctl, and its answer ("" when none came).
std::string far_end(const std::string& dev_dir, const std::string& command);

// Virtual adapter `number` created through the management adapter 1004 and the cards `members`
// joined to it, as the web server does it; false when a step is refused. Its management entity
// is removed again, so that a driver can read the adapter's tree.
bool create_virtual_adapter(const std::string& dev_dir, vorn_u32 number, const std::vector<vorn_u32>& members);

}  // namespace vsim
