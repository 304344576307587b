// A document root (the working directory) and an installation folder (VORN_INSTALL_DIR) for the
// values that run the installation's scripts and show its files; pages are built through
// storage.ini and vorn_httpd's own class table.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "form_submit.h"
#include "namespace.h"
#include "storage.h"
#include "temp_dir.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

// The NUL-separated words a recording script wrote.
inline std::vector<std::string> words(const std::string& recorded) {
  std::vector<std::string> found;
  size_t from = 0;
  for (size_t end; (end = recorded.find('\0', from)) != std::string::npos; from = end + 1)
    found.push_back(recorded.substr(from, end - from));
  return found;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    previous = here;
    setenv("VORN_INSTALL_DIR", install.path().c_str(), 1);
    setenv("VORN_PROC_DIR", proc.path().c_str(), 1);
    setenv("VORN_DEV_DIR", dev.path().c_str(), 1);
    page("ok.html", "ok");
    page("err.html", "err");
    test_post_forms();
    ASSERT_EQ(chdir(root.path().c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous.c_str()), 0);
    for (const char* name : {"VORN_INSTALL_DIR", "VORN_PROC_DIR", "VORN_DEV_DIR"}) unsetenv(name);
  }

  void page(const std::string& name, const std::string& content) { root.write(name, content); }
  // A shell script in the installation folder.
  void script(const std::string& name, const std::string& body) {
    install.write(name, "#!/bin/sh\n" + body + "\n", 0755);
  }
  // One namespace whose template is t.html (success ok.html, error err.html) holding value blocks.
  void declare(const std::string& values, int clone = 0) {
    root.write("storage.ini", "NAMESPACE(t.html)={\nKEY=/k\nCLONE=" + std::to_string(clone) +
                                  "\nCGI=/p.cgi\nONSUCCESS=ok.html\nONERROR=err.html\n" + values + "}\n");
  }
  static std::string value(const std::string& name, const std::string& type, const std::string& cfg,
                           const std::string& path, const std::string& defaultText = "") {
    return "VALUE(" + name + ")={\nTYPE=" + type + "\nCFG=" + cfg + "\nDEFAULT=" + defaultText +
           "\nMETHOD=\nPATH=" + path + "\n}\n";
  }
  // The page built for a request path ("<none>" when no namespace takes it).
  std::string build(const std::string& path, std::string* name = nullptr) {
    vornNamespaceList list;
    vornStorage reader("storage.ini");
    reader.ReadNamespaces(list);
    vornMemoryFile built;
    if (list.Parse(test_with_form_token(path).c_str(), built) != 0) return "<none>";
    if (name != nullptr) *name = built.GetName();
    return std::string(built.GetData(), built.Length());
  }
  // The type of the exception building the page throws, or -1.
  int failure(const std::string& path, std::string* text = nullptr) {
    try {
      build(path);
    } catch (vornException& thrown) {
      if (text != nullptr) *text = thrown.GetInfo();
      return thrown.GetType();
    }
    return -1;
  }
  bool exists(const std::string& file) const { return access(file.c_str(), F_OK) == 0; }

  TempDir root, install, proc, dev;
  std::string previous;
};
