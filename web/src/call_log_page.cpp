// A call log record as the script entry of the call log page.
#include <cstring>
#include <string>

#include "call_log.h"
#include "page_text.h"

// Cuts out the field up to the next comma of the current line and returns its length. An empty
// field returns 0 and leaves field as it was, which is how next() keeps its fallback. Without a
// comma it returns -1 and moves nothing, unless last is set: then the field runs to the end of the
// line.
int extract_field(const char** cursor, std::string& field, int last) {
  const char* start = *cursor;
  const char* lineEnd = strchr(start, '\n');
  if (lineEnd == nullptr) lineEnd = start + strlen(start);
  const char* end = static_cast<const char*>(memchr(start, ',', static_cast<size_t>(lineEnd - start)));
  if (end == nullptr) {
    if (!last) return -1;
    end = lineEnd;
  }
  int length = static_cast<int>(end - start);
  if (length > 0) field.assign(start, end);
  *cursor = (*end == '\n' || *end == 0) ? end : end + 1;
  return length;
}

namespace {

// The record's fields, taken in order; a field missing where one must be present fails the record.
class RecordFields {
 public:
  explicit RecordFields(const char* line) : cursor(line) {}

  // The next field, or fallback when it is empty; false when the line has no further field.
  bool next(std::string& field, const char* fallback, bool last = false) {
    field = fallback;
    return extract_field(&cursor, field, last ? 1 : 0) >= 0;
  }
  bool skip(int count) {
    std::string ignored;
    for (int i = 0; i < count; i++)
      if (!next(ignored, "")) return false;
    return true;
  }
  const char* position() const { return cursor; }

 private:
  const char* cursor;
};

void property(std::string& entry, const char* name, const std::string& text) {
  entry += "info[i].";
  entry += name;
  entry += " = \"";
  entry += vorn_script_string(text.c_str());
  entry += "\";\n";
}

// A quoted station id or free text of a fax record; "''" (an empty quoted id) shows blank.
bool shownFaxText(const std::string& text) { return text.size() >= 2 && text[1] != '\''; }

// Reads on behind the type field. With the record's fields counted from 0, a modem record supplies
// 9 to 12 and a fax record 14, 15, 17 and 18; only field 18 may end the line without a comma.
// Modem is tested first, so a type that names both is read as a modem record.
bool features(RecordFields& fields, const std::string& service, std::string& entry) {
  std::string a, b, c, d;
  if (service.find("Modem") != std::string::npos) {
    if (!fields.skip(3) || !fields.next(a, "0") || !fields.next(b, "0") || !fields.next(c, "0") ||
        !fields.next(d, "0"))
      return false;
    property(entry, "features", "Rx:" + a + "/" + b + " Tx:" + c + "/" + d);
    property(entry, "features1", " ");
    property(entry, "features2", " ");
    return true;
  }
  if (service.find("Fax") != std::string::npos) {
    std::string station, text;
    if (!fields.skip(8) || !fields.next(a, "0") || !fields.next(b, "0") || !fields.skip(1) ||
        !fields.next(station, "") || !fields.next(text, "", true))
      return false;
    property(entry, "features", "Speed: " + a + "/" + b);
    property(entry, "features1", shownFaxText(station) ? " Station Id: " + station : " ");
    property(entry, "features2", shownFaxText(text) ? text : " ");
    return true;
  }
  property(entry, "features", " ");
  property(entry, "features1", " ");
  property(entry, "features2", " ");
  return true;
}

}  // namespace

// Returns 1 and moves the cursor to the next line for a complete record. On 0 the cursor and the
// script are both unchanged, so the caller has to pass over that line itself.
int extract_call_log_info(const char** cursor, std::string& script) {
  const char* line = *cursor;
  if (*line == 0 || *line == '\n' || *line == '#') return 0;
  RecordFields fields(line);
  std::string entry = "info[i] = new Object();\n";
  const char* required[] = {"dir", "time", "duration"};
  for (const char* name : required) {
    std::string field;
    if (!fields.next(field, "") || field.empty()) return 0;
    property(entry, name, field);
  }
  std::string service;
  const char* optional[] = {"remote", "local", "type"};
  // After this loop service holds the type, the last of the three, and features() chooses its
  // layout by it.
  for (const char* name : optional) {
    if (!fields.next(service, "-")) return 0;
    property(entry, name, service);
  }
  if (!features(fields, service, entry)) return 0;
  entry += "i++;\n";
  // Added only when whole, so a record that fails halfway leaves no half-built object in the
  // script.
  script += entry;
  const char* lineEnd = strchr(fields.position(), '\n');
  *cursor = lineEnd != nullptr ? lineEnd + 1 : fields.position() + strlen(fields.position());
  return 1;
}
