// Loading kernel modules built as shared objects, insmod style.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vsim {

class Module {
 public:
  ~Module();
  const std::string& name() const { return name_; }

  // Loads the shared object, sets its parameters from "name=value" words and runs its
  // init_module as a kernel context. On failure returns null and says why in `error`
  // (with init_module's result in `status` when it ran).
  static std::unique_ptr<Module> insmod(const std::string& path, const std::vector<std::string>& params,
                                        int* status, std::string* error);
  // Runs cleanup_module, waits for the kernel to settle and unloads the object.
  void rmmod();

  // Called while the object is opened, for each parameter it declares.
  static void declare_param(const char* name, const char* type, void* address);

 private:
  struct Param {
    std::string name;
    std::string type;
    void* address;
  };

  Module() = default;
  bool set_param(const std::string& word, std::string* error);

  std::string name_;
  void* handle_ = nullptr;
  void (*cleanup_)() = nullptr;
  std::vector<Param> params_;
  std::vector<std::unique_ptr<std::string>> strings_;  // values of "s" parameters
};

}  // namespace vsim
