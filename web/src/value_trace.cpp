// TRACE values: the card trace started and stopped through the installation's trace control script.
#include <cstring>
#include <string>

#include "form_token.h"
#include "install_paths.h"
#include "namespace.h"
#include "text_copy.h"
#include "trace_control_values.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"

// Switches the card trace over: a running trace is stopped, otherwise one is started with the
// chosen options. ParseValue keeps the options, ExecuteValue calls the control script named by
// cfg, and PathValue shows 1 or 0, or the error code left by ExecuteValue. Whether a trace runs is
// not remembered but asked of the script each time.
static const char* const unit = "src/value";
static const char* const quiet = " > /dev/null 2>&1";
// A stopped trace whose file holds no more than this holds no trace data.
static const off_t emptyTraceSize = 15;

vornValueTrace::vornValueTrace(const char* cfg, const char* name, const char* path, const char* defaultText)
    : vornValue(cfg, name, vornMethodHot, path) {
  options = vorn_copy_text(defaultText, unit);
}

vornValueTrace::~vornValueTrace() { delete[] options; }

// Asks two opposite questions and accepts only answers that agree: 0 and 1 mean running, 1 and 0
// mean not running. Other pairs, such as 0 and 0, throw.
int vornValueTrace::TraceProcessRunning() {
  std::string script = vorn_installed_path(cfg);
  int running = ExecuteCommand(script.c_str(), "running", quiet);
  int notRunning = ExecuteCommand(script.c_str(), "notrunning", quiet);
  if (running == 0 && notRunning == 1) return 1;
  if (running == 1 && notRunning == 0) return 0;
  VORN_THROW(unit, vornExcBadArguments, 0, script.c_str());
}

// The query as the log may keep it: the session's form token left out.
static std::string loggedQuery(const char* query) {
  std::string text = query;
  std::string field = std::string(vornFormTokenField) + "=";
  size_t at = text.find(field);
  if (at == std::string::npos) return text;
  size_t end = text.find('&', at);
  // Only the value is exchanged: with a field T, "T=abc&b=2" becomes "T=-&b=2". Without a
  // following "&" the value reaches to the end of the text.
  return text.replace(at + field.size(), end == std::string::npos ? std::string::npos : end - at - field.size(), "-");
}

int vornValueTrace::ParseValue(const vornNamespace& ns, const char* query) {
  parsed = 1;
  char* found = ParseString(ns, query);
  vorn_report_log_string("TRACE PARSE:<%s:%s:%s>", loggedQuery(query).c_str(), name, found ? found : "?");
  if (found != nullptr) {
    delete[] options;
    options = found;
    char* null = strstr(options, "null");
    // Four characters replace four, so the text after them stays in place and the buffer keeps its
    // length.
    if (null != nullptr) memcpy(null, "s   ", 4);
  }
  return 0;
}

static off_t traceFileSize(const char* path) {
  vornFile file(path);
  return file.Size();
}

int vornValueTrace::ExecuteValue(const vornNamespace&, int) {
  executed = 1;
  std::string script = vorn_installed_path(cfg);
  if (TraceProcessRunning() == 1) {
    // A stop counts as failed if the script returns 1 or if the trace is still running afterwards.
    if (ExecuteCommand(script.c_str(), "stop", quiet) == 1 || TraceProcessRunning() == 1) {
      errorCode = 2;
      return -1;
    }
    off_t size;
    try {
      size = traceFileSize(path);
    } catch (vornException&) {
      errorCode = 3;
      return -1;
    }
    // A file of 15 bytes gives -1 and one of 16 gives 0; errorCode stays untouched, so PathValue
    // still shows the running state.
    return size > emptyTraceSize ? 0 : -1;
  }
  std::string start = "start" + vorn_shell_words(options);
  if (ExecuteCommand(script.c_str(), start.c_str(), quiet) == 0 && TraceProcessRunning() == 1) return 0;
  errorCode = 2;
  return -1;
}

void vornValueTrace::PathValue(const vornNamespace& ns, vornMemoryFile& page, int) {
  if (errorCode != 0) {
    page.Replace("@error_code@", std::to_string(errorCode).c_str());
    page.Replace("@error_code0@", vorn_installed_path(cfg).c_str());
    return;
  }
  if (TraceProcessRunning() == 1) {
    // After a run the page is loaded afresh from the namespace's template before the state is
    // filled in.
    if (executed) {
      vornFile source(ns.GetTemplate());
      page.Set(source);
    }
    ReplacePlaceholder(page, "1");
  } else {
    ReplacePlaceholder(page, "0");
  }
}

vornValue* vorn_create_trace_value(const vornValueBlock& block) {
  return new vornValueTrace(block.cfg, block.name, block.path, block.defaultText);
}
