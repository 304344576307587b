// A scratch folder removed with its content at the end of a test.
#pragma once
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return dir; }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& content, int mode = 0644) const;
  std::string read(const std::string& name) const;

 private:
  std::string dir;
};
