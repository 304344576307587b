// The driver directory and its own adapter (type 0xFD): descriptors, adapter notifications
// and the configuration service.
#pragma once

#include <list>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "vorn_xdi.h"

namespace vsim {

class Directory {
 public:
  Directory();
  ~Directory();

  // Enters a descriptor in the first free entry and tells every registered client;
  // false when the directory is full.
  bool add(const vorn_adapter_descriptor& descriptor);
  // Withdraws the descriptor with this request function and tells every registered client.
  bool remove(vorn_request_fn request);
  std::vector<vorn_adapter_descriptor> entries() const;  // the entries in use, in order
  const vorn_adapter_descriptor* find(vorn_request_fn request) const;
  size_t notification_clients() const { return notify_.size(); }

  // Configuration values, found by (kind, adapter name, path) or (kind, instance, path).
  void set_config(int kind, const std::string& name, int instance, const std::string& path, int type,
                  std::vector<vorn_u8> value);

  void read(void* buffer, int size) const;
  // The configuration values as the configuration device offers them, one text record each:
  // "kind=K name=N instance=I path=P type=T value=XX XX ...".
  std::vector<std::string> config_records() const;

 private:
  struct Notify {
    vorn_didd_notify_fn callback;
    void* context;
  };
  struct ConfigValue {
    int type;
    std::vector<vorn_u8> bytes;
  };
  using ConfigKey = std::tuple<int, std::string, int, std::string>;

  static void request(vorn_entity* e);
  static void release_cfg(vorn_cfg_interface* cfg);
  static int read_cfg(vorn_cfg_interface* cfg, int kind, int instance, const char* name, int name_length,
                      const char* path, int type, ...);
  void tell(vorn_adapter_descriptor descriptor, int removal);

  vorn_adapter_descriptor table_[VORN_DIDD_ENTRIES] = {};
  std::list<Notify> notify_;
  std::map<ConfigKey, ConfigValue> config_;
  vorn_cfg_interface cfg_interface_ = {};
};

}  // namespace vsim
