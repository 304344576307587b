/*
 * Base of the page values: it keeps its own copies of a value's three texts, takes the adapter
 * number from the request's namespace and swaps the value's @name@ marker in a page for its text.
 */
#include "value.h"

#include <string>

#include "namespace.h"
#include "text_copy.h"
#include "vorn_memory_file.h"

static const char* const unit = "src/value";

// No destructor runs for an object whose constructor throws, so each nested catch frees the copies
// made before the failure.
vornValue::vornValue(const char* cfg, const char* name, _vornValueMethod method, const char* path)
    : method(method) {
  this->cfg = vorn_copy_text(cfg, unit);
  try {
    this->name = vorn_copy_text(name, unit);
    try {
      this->path = vorn_copy_text(path, unit);
    } catch (...) {
      delete[] this->name;
      throw;
    }
  } catch (...) {
    delete[] this->cfg;
    throw;
  }
}

vornValue::~vornValue() {
  delete[] cfg;
  delete[] name;
  delete[] path;
}

bool vornValue::ChangesOnSubmit(const char*) const { return true; }

// Without a clone the page belongs to no adapter, which callers see as -1.
int vornValue::AdapterNumber(const vornNamespace& ns) {
  return ns.GetCloneCount() > 0 ? ns.GetInstance() : -1;
}

void vornValue::ReplacePlaceholder(vornMemoryFile& page, const char* text) const {
  std::string placeholder = std::string("@") + name + "@";
  page.Replace(placeholder.c_str(), text);
}
