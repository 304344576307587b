/*
 * Creates a uniquely named folder under /tmp and deletes it on destruction; names given to write
 * and read are relative to it.
 */
#include "temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  char pattern[] = "/tmp/vorn-web-test.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  dir = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal cannot throw from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

void TempDir::write(const std::string& name, const std::string& content, int mode) const {
  std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // Set explicitly, so the umask does not alter the mode.
  chmod(file(name).c_str(), static_cast<mode_t>(mode));
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}
