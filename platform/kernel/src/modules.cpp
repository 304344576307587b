/*
 * Loads a kernel module as a shared object, sets its parameters and runs its init function as a
 * kernel context. While dlopen runs, a file-wide pointer names the module being opened, so that
 * declare_param() can attach parameters to it. insmod() then applies the parameter words and calls
 * init, in that order, because init may read them. rmmod() runs the cleanup function, but the
 * object stays mapped until the Module is destroyed.
 */
#include "kernel/modules.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include <linux24/module.h>

#include "../sim.h"

namespace vsim {
namespace {

Module* loading = nullptr;  // the module whose parameters register while it is opened

}  // namespace

Module::~Module() {
  if (handle_)
    dlclose(handle_);
}

bool Module::set_param(const std::string& word, std::string* error) {
  size_t eq = word.find('=');
  // Without '=' the position is npos, so the whole word becomes the key and the value is empty.
  std::string key = word.substr(0, eq);
  std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
  for (Param& p : params_) {
    if (p.name != key)
      continue;
    if (p.type == "s") {
      // The parameter points into this string, so it is held by unique_ptr: growth of strings_
      // then moves the pointers and not the text.
      strings_.push_back(std::make_unique<std::string>(value));
      *static_cast<char**>(p.address) = strings_.back()->data();
      return true;
    }
    char* end = nullptr;
    // Base 0 takes the C prefixes: 0x10 gives 16 and 010 gives 8.
    long number = std::strtol(value.c_str(), &end, 0);
    if (value.empty() || *end) {
      *error = name_ + ": invalid parameter " + word;
      return false;
    }
    if (p.type == "b")
      *static_cast<unsigned char*>(p.address) = static_cast<unsigned char>(number);
    else if (p.type == "h")
      *static_cast<short*>(p.address) = static_cast<short>(number);
    else if (p.type == "l")
      *static_cast<long*>(p.address) = number;
    else
      *static_cast<int*>(p.address) = static_cast<int>(number);
    return true;
  }
  *error = name_ + ": unknown parameter " + key;
  return false;
}

std::unique_ptr<Module> Module::insmod(const std::string& path, const std::vector<std::string>& params,
                                       int* status, std::string* error) {
  std::unique_ptr<Module> module(new Module);
  module->name_ = std::filesystem::path(path).stem().string();
  *status = 0;
  loading = module.get();
  // RTLD_LOCAL keeps the symbols of one module from answering for another's; RTLD_NOW makes an
  // unresolved symbol fail here and not in the middle of a call.
  module->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  loading = nullptr;
  if (!module->handle_) {
    *error = dlerror();
    return nullptr;
  }
  auto init = reinterpret_cast<int (*)()>(dlsym(module->handle_, "init_module"));
  module->cleanup_ = reinterpret_cast<void (*)()>(dlsym(module->handle_, "cleanup_module"));
  if (!init || !module->cleanup_) {
    *error = module->name_ + ": not a kernel module";
    return nullptr;
  }
  for (const std::string& word : params)
    if (!module->set_param(word, error))
      return nullptr;
  call("insmod", [&] { *status = init(); });
  if (*status != 0) {
    *error = module->name_ + ": init_module failed (" + std::to_string(*status) + ")";
    // Dropping the Module closes the object; cleanup_ is not run for an init that failed.
    return nullptr;
  }
  return module;
}

void Module::rmmod() {
  call("rmmod", [&] { cleanup_(); });
}

void Module::declare_param(const char* name, const char* type, void* address) {
  if (loading)
    loading->params_.push_back({name, type, address});
}

}  // namespace vsim

extern "C" void vorn_module_param(const char* name, const char* type, void* address) {
  vsim::Module::declare_param(name, type, address);
}
