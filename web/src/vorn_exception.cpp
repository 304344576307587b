/*
 * Carries an error's type, errno value, source position and a short text to the code that reports
 * it. Constructing one already logs a warning without the text, and Print() logs it again with the
 * text. Print(buffer, size) builds a message for the caller instead, with ToName for the type and
 * strerror for a non-zero errno.
 */
#include "vorn_exception.h"

#include <cstdio>
#include <cstring>

#include "vorn_log.h"

vornException::vornException(const char* file, int line, int error, _vornExceptionType type,
                             const char* text)
    : file(file), line(line), type(type), error(error) {
  if (text == nullptr) text = "";
  size_t n = strlen(text);
  // One byte of the array is kept for the terminator, so a longer text is cut, not refused.
  if (n > sizeof(this->text) - 1) n = sizeof(this->text) - 1;
  memcpy(this->text, text, n);
  this->text[n] = 0;
  vorn_report_log_string("W: Exception (%d)(errno=%d) in file %s at line %d\n", type, error, file, line);
}

void vornException::Print() {
  if (text[0] != 0)
    vorn_report_log_string("Exception (%d)(errno=%d) in file %s at line %d, '%s'\n", type, error, file,
                           line, text);
  else
    vorn_report_log_string("Exception (%d)(errno=%d) in file %s at line %d\n", type, error, file, line);
}

void vornException::Print(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  buffer[0] = 0;
  int needed;
  if (error != 0)
    needed = snprintf(nullptr, 0, "Exception '%s' in file '%s' at line '%d', cause: '%s'", ToName(type),
                      file, line, strerror(error));
  else
    needed = snprintf(nullptr, 0, "Exception '%s' in file '%s' at line '%d'", ToName(type), file, line);
  // needed leaves out the terminator: a message of 80 characters fits a size of 81, but with 80
  // the buffer stays the empty string set above.
  if (needed < 0 || needed + 1 > size) return;
  if (error != 0)
    snprintf(buffer, size, "Exception '%s' in file '%s' at line '%d', cause: '%s'", ToName(type), file,
             line, strerror(error));
  else
    snprintf(buffer, size, "Exception '%s' in file '%s' at line '%d'", ToName(type), file, line);
}

const char* vornException::ToName(_vornExceptionType type) {
  // The names are indexed by the enum's numeric value, so their order must follow it.
  static const char* const names[] = {
      "No Memory",          "Bad Arguments",      "File Not Found",        "Array Index Overflow",
      "Bad Array Index",    "HTML Key Not Found", "Wrong Name Definition", "Adapter not running",
  };
  int index = static_cast<int>(type);
  if (index < 0 || index >= static_cast<int>(sizeof(names) / sizeof(names[0]))) return "Illegal";
  return names[index];
}
