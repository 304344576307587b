// SUPPORT values: the administrator's words go to the support command, each as one quoted shell word.
#include <sys/wait.h>

#include <string>

#include "install_paths.h"
#include "shell_run.h"
#include "text_copy.h"
#include "value_scripts.h"
#include "vorn_exception.h"
#include "vorn_file.h"

static const char* const unit = "src/value";
// A result file of this size or less holds no support data.
static const off_t emptyResultSize = 15;

vornValueSupport::vornValueSupport(const char* cfg, const char* name, const char* command, const char* resultFile)
    : vornValue(cfg, name, vornMethodHot, "") {
  this->command = vorn_copy_text(command, unit);
  try {
    this->resultFile = vorn_copy_text(resultFile, unit);
    try {
      value = vorn_copy_text("", unit);
    } catch (...) {
      delete[] this->resultFile;
      throw;
    }
  } catch (...) {
    delete[] this->command;
    throw;
  }
}

vornValueSupport::~vornValueSupport() {
  delete[] command;
  delete[] resultFile;
  delete[] value;
}

// Decoded, as a browser sends every form field percent-encoded.
int vornValueSupport::ParseValue(const vornNamespace&, const char* query) {
  char* field = ::ParseString(query, name);
  if (field == nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, "");
  delete[] value;
  value = field;
  return 0;
}

// The size of a file, or -1 when it cannot be opened.
static off_t fileSize(const std::string& path) {
  try {
    vornFile file(path.c_str());
    return file.Size();
  } catch (vornException& failure) {
    failure.Print();
    return -1;
  }
}

int vornValueSupport::ExecuteValue(const vornNamespace&, int) {
  std::string program = vorn_installed_path(command);
  if (fileSize(program) <= 0) return -1;
  std::string line = program + vorn_shell_words(value);
  int status = vorn_run_shell(line.c_str());
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return fileSize(vorn_installed_path(resultFile)) > emptyResultSize ? 0 : -1;
}

vornValue* vorn_create_support_value(const vornValueBlock& block) {
  return new vornValueSupport(block.cfg, block.name, block.cfg, block.path);
}
