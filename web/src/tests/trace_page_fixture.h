// A namespace for calling page values directly, with its pages in a scratch folder.
#pragma once
#include <memory>
#include <string>

#include "namespace.h"
#include "temp_dir.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

class PageNamespace {
 public:
  PageNamespace() {
    dir.write("t.html", "");
    ns = std::make_unique<vornNamespace>(dir.file("t.html").c_str(), "/k", 0, "/k.cgi", dir.file("t.html").c_str(),
                                         dir.file("t.html").c_str());
  }
  const vornNamespace& get() const { return *ns; }
  TempDir dir;

 private:
  std::unique_ptr<vornNamespace> ns;
};

// The exception a call throws, or a default one (type -1) when it throws none.
template <class Call>
vornException thrown(Call call) {
  try {
    call();
  } catch (vornException& e) {
    return e;
  }
  return vornException("none", 0, 0, static_cast<_vornExceptionType>(-1), "");
}

// A page holding the given template text, filled by fill.
template <class Fill>
std::string filled(const std::string& text, Fill fill) {
  vornMemoryFile page;
  page += text.c_str();
  fill(page);
  return page.GetData();
}
