// Something the host serves under its device folder while it runs (a user-mode channel of the
// core driver, the CAPI device, the tty bridge). It stops in its destructor, before the
// modules are unloaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vsim {

class CoreDriver;

class DeviceService {
 public:
  virtual ~DeviceService() = default;
  // Returns once the entries show every device the kernel had registered at the call, so that
  // the host says "ready" only when a program can open them.
  virtual void catch_up() {}
};

using DeviceServices = std::vector<std::unique_ptr<DeviceService>>;

// Where the host's device entries go, and what they serve.
struct DeviceFolder {
  std::string path;
  CoreDriver& core;
};

}  // namespace vsim
