// CHELP values: one topic of a help file, cut out between "<topic>" and "<topic/>", as HTML.
#include <string>

#include "install_paths.h"
#include "page_text.h"
#include "text_copy.h"
#include "value_files.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_memory_file.h"

static const char* const unit = "src/value";

vornValueHelp::vornValueHelp(const char* cfg, const char* name, const char* defaultText, const char* path)
    : vornValueShowOnly(cfg, name, vornMethodHot, path) {
  this->defaultText = vorn_copy_text(defaultText, unit);
}

vornValueHelp::~vornValueHelp() {
  delete[] topic;
  delete[] defaultText;
}

int vornValueHelp::ParseValue(const vornNamespace& ns, const char* query) {
  char* field = vornValue::ParseString(ns, query);
  if (field == nullptr) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, name);
  delete[] topic;
  topic = field;
  return 0;
}

// The help file is text: its characters are escaped, and only the breaks and lists are markup.
std::string vorn_help_section_html(const std::string& section) {
  std::string html;
  bool atLineStart = true;
  bool inList = false;
  for (char c : section) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!inList) html += "<BR>\n";
      atLineStart = true;
    } else if (c == '+' && atLineStart) {
      if (!inList) html += "<UL>\n";
      html += "<LI>\n";
      inList = true;
      atLineStart = false;
    } else {
      html += vorn_trace_html(&c, 1);
      atLineStart = false;
    }
  }
  if (inList) html += "\n</UL>\n";
  return html;
}

// The topic's section, or "" when the file, the tags or the text between them are missing.
static std::string helpSection(const char* file, const char* topic) {
  try {
    vornMemoryFile content(vorn_installed_path(file).c_str());
    std::string text(content.GetData(), content.Length());
    std::string opening = std::string("<") + topic + ">";
    std::string closing = std::string("<") + topic + "/>";
    size_t start = text.find(opening);
    if (start == std::string::npos) return "";
    start += opening.size();
    size_t end = text.find(closing, start);
    if (end == std::string::npos) return "";
    return text.substr(start, end - start);
  } catch (vornException&) {
    return "";
  }
}

void vornValueHelp::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  std::string section = topic != nullptr ? helpSection(path, topic) : "";
  ReplacePlaceholder(page, section.empty() ? defaultText : vorn_help_section_html(section).c_str());
}

vornValue* vorn_create_help_value(const vornValueBlock& block) {
  return new vornValueHelp(block.cfg, block.name, block.defaultText, block.path);
}
