/*
 * Holds the table of adapter descriptors, the clients to notify of changes and the configuration
 * values. Drivers reach it through C-style entry points: VORN_DIDD_Read copies the table, whose
 * first entry is the directory's own request function, and that function registers clients, adds
 * or removes adapters and hands out the configuration interface. These entry points carry no
 * object, so they work on the one current directory kept in a file-wide pointer.
 */
#include "directory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vsim {
namespace {

Directory* directory = nullptr;  // the one directory of the core driver

}  // namespace

Directory::Directory() {
  directory = this;
  cfg_interface_.release = release_cfg;
  cfg_interface_.read = read_cfg;
  table_[0] = {IDI_DADAPTER, 0, 0, request};
}

Directory::~Directory() {
  // A directory created later may have taken over the pointer; it then stays in place.
  if (directory == this)
    directory = nullptr;
}

// Since the walk uses a copy, a client deregistered by an earlier callback is still called in this
// round, and one registered during it is not. The removal flag is 0 for an adapter that enters and
// 1 for one that leaves.
void Directory::tell(vorn_adapter_descriptor descriptor, int removal) {
  // A client may register or deregister from inside its callback: walk a copy.
  std::list<Notify> clients = notify_;
  for (const Notify& n : clients)
    n.callback(n.context, &descriptor, removal);
}

bool Directory::add(const vorn_adapter_descriptor& descriptor) {
  for (auto& entry : table_) {
    if (!entry.request) {
      // Stored before the clients are told, so a callback that reads the table already finds the
      // new adapter.
      entry = descriptor;
      tell(descriptor, 0);
      return true;
    }
  }
  return false;
}

bool Directory::remove(vorn_request_fn request) {
  for (auto& entry : table_) {
    if (entry.request == request) {
      // The copy is needed because the entry is cleared before the clients are told which adapter
      // left.
      vorn_adapter_descriptor gone = entry;
      entry = {};
      tell(gone, 1);
      return true;
    }
  }
  return false;
}

std::vector<vorn_adapter_descriptor> Directory::entries() const {
  std::vector<vorn_adapter_descriptor> out;
  for (const auto& entry : table_)
    if (entry.request)
      out.push_back(entry);
  return out;
}

const vorn_adapter_descriptor* Directory::find(vorn_request_fn request) const {
  for (const auto& entry : table_)
    if (entry.request == request)
      return &entry;
  return nullptr;
}

void Directory::set_config(int kind, const std::string& name, int instance, const std::string& path, int type,
                           std::vector<vorn_u8> value) {
  // A name takes precedence: the instance is then stored as 0, and read_cfg builds its key the
  // same way. Setting the same key again replaces the value.
  config_[{kind, name, name.empty() ? instance : 0, path}] = {type, std::move(value)};
}

std::vector<std::string> Directory::config_records() const {
  std::vector<std::string> records;
  for (const auto& [key, value] : config_) {
    const auto& [kind, name, instance, path] = key;
    std::string text = "kind=" + std::to_string(kind) + " name=" + name + " instance=" + std::to_string(instance) +
                       " path=" + path + " type=" + std::to_string(value.type) + " value=";
    char hex[4];
    for (size_t i = 0; i < value.bytes.size(); i++) {
      std::snprintf(hex, sizeof(hex), i ? " %02x" : "%02x", value.bytes[i]);
      text += hex;
    }
    records.push_back(text);
  }
  return records;
}

void Directory::read(void* buffer, int size) const {
  if (size <= 0)
    return;
  // Copies no more than the table holds; a larger buffer keeps its remaining bytes unchanged.
  std::memcpy(buffer, table_, std::min<size_t>(size, sizeof(table_)));
}

void Directory::request(vorn_entity* e) {
  if (!directory || e->Req != 0)
    return;
  auto* req = reinterpret_cast<vorn_didd_req*>(e);
  // Rc carries the function code in and OK out. A request that fails or is not known leaves Rc as
  // it came.
  switch (e->Rc) {
    case DIDD_REGISTER_NOTIFY: {
      directory->notify_.push_back({req->info.notify.callback, req->info.notify.context});
      // The handle is the address of the list element, which a std::list keeps stable while other
      // clients come and go.
      req->info.notify.handle = &directory->notify_.back();
      e->Rc = OK;
      break;
    }
    case DIDD_DEREGISTER_NOTIFY:
      for (auto it = directory->notify_.begin(); it != directory->notify_.end(); ++it) {
        if (&*it == req->info.notify.handle) {
          directory->notify_.erase(it);
          e->Rc = OK;
          // The loop must end here, because erasing has invalidated the iterator.
          break;
        }
      }
      break;
    case DIDD_ADD_ADAPTER:
      if (req->info.add_adapter.descriptor && directory->add(*req->info.add_adapter.descriptor))
        e->Rc = OK;
      break;
    case DIDD_REMOVE_ADAPTER:
      if (directory->remove(req->info.remove_adapter.request))
        e->Rc = OK;
      break;
    case DIDD_GET_CFG_INTERFACE:
      req->info.get_cfg.cfg = &directory->cfg_interface_;
      e->Rc = OK;
      break;
    default:
      break;
  }
}

void Directory::release_cfg(vorn_cfg_interface*) {}

int Directory::read_cfg(vorn_cfg_interface*, int kind, int instance, const char* name, int name_length,
                        const char* path, int type, ...) {
  if (!directory || !path)
    return -1;
  va_list ap;
  va_start(ap, type);
  // The variable arguments are, in order, a pointer to the length and the destination buffer.
  auto* length = va_arg(ap, unsigned long*);
  auto* destination = va_arg(ap, void*);
  va_end(ap);
  // A positive name_length allows a name without a terminating zero; otherwise the name is
  // measured with strlen.
  std::string adapter = name ? std::string(name, name_length > 0 ? name_length : std::strlen(name)) : "";
  auto it = directory->config_.find({kind, adapter, adapter.empty() ? instance : 0, path});
  if (it == directory->config_.end() || it->second.type != type || !length || !destination)
    return -1;
  // The length is the buffer's room on entry and the bytes copied on return: with room for 4, a
  // 6-byte value is cut to 4 and the call still returns 0.
  size_t n = std::min<size_t>(*length, it->second.bytes.size());
  std::memcpy(destination, it->second.bytes.data(), n);
  *length = n;
  return 0;
}

}  // namespace vsim

extern "C" void VORN_DIDD_Read(void* buffer, int size) {
  if (vsim::directory)
    vsim::directory->read(buffer, size);
  else if (size > 0)
    std::memset(buffer, 0, size);  // no core driver: an empty directory
}
