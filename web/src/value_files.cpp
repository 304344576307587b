// FILEDOWNLOAD and FILECONTEXT values: a file of the installation as the reply, or a text file in the page.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install_paths.h"
#include "page_text.h"
#include "text_copy.h"
#include "value_files.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"
#include "vorn_settings.h"

static const char* const unit = "src/value";

// The real path of a file that exists, or "".
static std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return "";
  return resolved;
}

vornValueFileDownload::vornValueFileDownload(const char* cfg, const char* name, const char* path)
    : vornValueShowOnly(cfg, name, vornMethodHot, path) {}

// A relative PATH names a file of the installation folder; links are followed before the test, so
// that neither "../" nor a link can lead out of it.
std::string vornValueFileDownload::OfferedFile() const {
  std::string named = vorn_installed_path(path);
  if (named.empty() || named[0] != '/') named = vorn_install_dir() + "/" + named;
  std::string folder = realPath(vorn_install_dir());
  std::string file = realPath(named);
  // The failure names the file where this server looks for it: in the installation folder it was given.
  if (file.empty()) VORN_THROW(unit, vornExcFileNotFound, errno, named.c_str());
  if (folder.empty() || file.size() <= folder.size() + 1 || file.compare(0, folder.size() + 1, folder + "/") != 0) {
    vorn_report_log_string("refused download <%s>: not a file of the installation folder", named.c_str());
    VORN_THROW(unit, vornExcFileNotFound, 0, named.c_str());
  }
  return file;
}

void vornValueFileDownload::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  vornFile file(OfferedFile().c_str());
  page.SetName(path);
  page.Set(file);
}

int vornValueFileDownload::ExecuteValue(const vornNamespace&, int) {
  try {
    vornFile file(OfferedFile().c_str());
    (void)file.Size();
    return 0;
  } catch (vornException& failure) {
    failure.Print();
    return -1;
  }
}

vornValueFileContext::vornValueFileContext(const char* cfg, const char* name, const char* path,
                                           const char* defaultText)
    : vornValueShowOnly(cfg, name, vornMethodHot, path) {
  this->defaultText = vorn_copy_text(defaultText, unit);
}

vornValueFileContext::~vornValueFileContext() { delete[] defaultText; }

// Entries under /proc/net/isdn may also be published without the "/isdn" part: tried there when the
// first place cannot be opened.
static std::string procEntry(const char* path, int adapter) {
  static const char* const isdnProc = "/proc/net/isdn";
  if (strlen(path) < 15 || strncmp(path, isdnProc, strlen(isdnProc)) != 0) return path;
  vornPtr probe(vorn_copy_text(path, unit));
  CloneEntry(probe, "[N]", adapter);
  try {
    vornFile file(vorn_installed_path(probe).c_str());
    return path;
  } catch (vornException&) {
    return std::string("/proc/net") + (path + strlen(isdnProc));
  }
}

// One word's pass over text into out: the word wrapped, and every "__LABEL1__" of the text replaced by
// the word. That is wrapping the word around the marker and then putting the word in place of every
// marker, as the marker keeps a later word from being found inside this one's wrapper; the two never
// overlap. Each pass reads the text once: a report may hold millions of words.
static void colourWord(const std::string& text, std::string& out, const std::string& word, const std::string& wrapped) {
  static const std::string marker = "__LABEL1__";
  out.clear();
  size_t rest = 0;
  size_t nextWord = text.find(word), nextMarker = text.find(marker);
  while (nextWord != std::string::npos || nextMarker != std::string::npos) {
    bool isWord = nextWord < nextMarker;
    size_t at = isWord ? nextWord : nextMarker;
    out.append(text, rest, at - rest).append(isWord ? wrapped : word);
    rest = at + (isWord ? word : marker).size();
    if (nextWord < rest) nextWord = text.find(word, rest);
    if (nextMarker < rest) nextMarker = text.find(marker, rest);
  }
  out.append(text, rest, std::string::npos);
}

std::string vorn_colour_startup_report(const std::string& report) {
  static const char* const yellow[] = {"<FONT COLOR=#FFFF00><B>", "</B></FONT>"};
  static const char* const red[] = {"<FONT COLOR=#FF0000><B>", "</B></FONT>"};
  static const char* const green[] = {"<FONT COLOR=#00FF00>", "</FONT>"};
  static const struct {
    const char* word;
    const char* const* wrapper;
  } words[] = {{"RESTART", yellow}, {"FAILED", red},        {"failed", red},       {"ERROR", red},
               {"Successfully", green}, {" OK", green}, {"succeeded", green}};
  std::string text = report, out;
  for (const auto& word : words) {
    colourWord(text, out, word.word, std::string(word.wrapper[0]) + word.word + word.wrapper[1]);
    text.swap(out);
  }
  return text;
}

void vornValueFileContext::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  int adapter = AdapterNumber(ns);
  std::string shown;
  try {
    vornPtr file(vorn_copy_text(procEntry(path, adapter).c_str(), unit));
    CloneEntry(file, "[N]", adapter);
    vornFile source(vorn_installed_path(file).c_str());
    vornMemoryFile content;
    content.Set(source);
    shown = vorn_trace_html(content.GetData(), strlen(content.GetData()));
  } catch (vornException&) {
    ReplacePlaceholder(page, defaultText);
    return;
  }
  if (strcmp(name, "startup_info") == 0) {
    page.Replace("@startup_info@", "<FONT SIZE=\"+2\">__LABEL1__</FONT>");
    page.Replace("__LABEL1__", vorn_colour_startup_report(shown).c_str());
  } else {
    ReplacePlaceholder(page, shown.c_str());
  }
}

vornValue* vorn_create_file_download_value(const vornValueBlock& block) {
  return new vornValueFileDownload(block.cfg, block.name, block.path);
}

vornValue* vorn_create_file_context_value(const vornValueBlock& block) {
  return new vornValueFileContext(block.cfg, block.name, block.path, block.defaultText);
}
