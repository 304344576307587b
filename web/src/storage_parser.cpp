// The grammar of storage.ini: NAMESPACE blocks of five keys and VALUE blocks of five keys, and for
// a setting the optional LIMIT=, which bounds what its form may submit, and ADAPTER=, the kind of
// adapter it belongs to.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "namespace.h"
#include "storage.h"
#include "text_copy.h"
#include "value_table.h"
#include "vorn_exception.h"
#include "vorn_ptr.h"

static const char* const unit = "src/parser";

// The order must match the enum below, which indexes this table. Each entry includes its '=', so
// skipping strlen of the entry leads straight to the value.
static const char* const ValueKeys[] = {"TYPE=", "CFG=", "DEFAULT=", "METHOD=", "PATH="};
enum { keyType, keyCfg, keyDefault, keyMethod, keyPath, valueKeyCount };
static const char* const OptionalValueKeys[] = {"LIMIT=", "ADAPTER="};
enum { keyLimit, keyAdapter, optionalValueKeyCount };

static const char* const NamespaceKeys[] = {"KEY=", "CLONE=", "CGI=", "ONSUCCESS=", "ONERROR="};
enum { keyKey, keyClone, keyCgi, keyOnSuccess, keyOnError, namespaceKeyCount };

// Only the beginning has to match, so whatever follows the prefix is accepted.
static bool startsWith(const char* line, const char* prefix) { return strncmp(line, prefix, strlen(prefix)) == 0; }

static int optionalValueKeyOf(const char* line) {
  for (int k = 0; k < optionalValueKeyCount; k++)
    if (startsWith(line, OptionalValueKeys[k])) return k;
  return -1;
}

static bool isRecognised(const char* line) {
  if (line[0] == '{' || line[0] == '}') return true;
  if (startsWith(line, "NAMESPACE(") || startsWith(line, "VALUE(")) return true;
  for (const char* key : NamespaceKeys)
    if (startsWith(line, key)) return true;
  for (const char* key : ValueKeys)
    if (startsWith(line, key)) return true;
  return optionalValueKeyOf(line) >= 0;
}

// Puts the caller's source line and the current errno into the exception; errno may be left over
// from an earlier call.
[[noreturn]] static void refuse(int line, const char* text) {
  throw vornException(unit, line, errno, vornExcBadArguments, text);
}

// The name between the header word and ")={", or null when the header has no ")={".
static char* headerName(const char* line, const char* word) {
  // For "VALUE(abc)={" and the word "VALUE(" the copy is "abc". The caller owns it.
  const char* start = line + strlen(word);
  const char* end = strstr(start, ")={");
  if (end == nullptr) return nullptr;
  return vorn_copy_text(start, static_cast<size_t>(end - start), unit);
}

static _vornValueMethod methodOf(const char* text) {
  if (startsWith(text, "HOT")) return vornMethodHot;
  if (startsWith(text, "NONE")) return vornMethodNone;
  // Text that starts with neither HOT nor NONE counts as restart, including an empty METHOD=.
  return vornMethodRestart;
}

char* vornStorageParser::GetLine() {
  if (*position == 0) return nullptr;
  const char* end = strchr(position, '\n');
  // The last line must end with a newline too; text that stops without one is refused.
  if (end == nullptr) refuse(__LINE__, "GetLine");
  char* line = vorn_copy_text(position, static_cast<size_t>(end - position), unit);
  // Moves past the line's newline and any blank lines behind it, so the next call starts at text
  // or at the end. The caller owns the returned copy.
  position = end;
  while (*position == '\n') position++;
  return line;
}

// Unknown lines are dropped silently, so a misspelled key is not reported here: the caller sees
// the line after it and refuses that, or finds the key missing.
char* vornStorageParser::GetParsedLine() {
  for (;;) {
    char* line = GetLine();
    if (line == nullptr || isRecognised(line)) return line;
    delete[] line;
  }
}

vornNamespace* vornStorageParser::GetNamespace() {
  // The values of the previous namespace must have been read up to its closing brace, where
  // GetValue clears the flag.
  if (namespaceOpen) refuse(__LINE__, "");
  char* first = GetParsedLine();
  // The end of the text is a normal result here, so null is tested before vornPtr would refuse it.
  if (first == nullptr) return nullptr;
  vornPtr header(first);
  if (!startsWith(first, "NAMESPACE(")) refuse(__LINE__, first);
  char* name = headerName(first, "NAMESPACE(");
  if (name == nullptr) refuse(__LINE__, "");
  vornPtr templateFile(name);

  // A missing line is a null buffer, which vornPtr refuses as "No Memory".
  vornPtr key(GetParsedLine());
  // The five keys are read in this fixed order, unlike those of a value, which may come in any
  // order.
  if (!startsWith(key, NamespaceKeys[keyKey])) refuse(__LINE__, "");
  vornPtr clone(GetParsedLine());
  if (!startsWith(clone, NamespaceKeys[keyClone])) refuse(__LINE__, "");
  vornPtr cgi(GetParsedLine());
  if (!startsWith(cgi, NamespaceKeys[keyCgi])) refuse(__LINE__, "");
  vornPtr onsuccess(GetParsedLine());
  if (!startsWith(onsuccess, NamespaceKeys[keyOnSuccess])) refuse(__LINE__, "");
  vornPtr onerror(GetParsedLine());
  if (!startsWith(onerror, NamespaceKeys[keyOnError])) refuse(__LINE__, "");

  // CLONE= without digits gives 0.
  int cloneCount = static_cast<int>(strtol(static_cast<char*>(clone) + strlen(NamespaceKeys[keyClone]), nullptr, 10));
  vornNamespace* ns;
  try {
    ns = new vornNamespace(templateFile, static_cast<char*>(key) + strlen(NamespaceKeys[keyKey]), cloneCount,
                           static_cast<char*>(cgi) + strlen(NamespaceKeys[keyCgi]),
                           static_cast<char*>(onsuccess) + strlen(NamespaceKeys[keyOnSuccess]),
                           static_cast<char*>(onerror) + strlen(NamespaceKeys[keyOnError]));
  } catch (std::bad_alloc&) {
    VORN_THROW(unit, vornExcNoMemory, 0, "");
  }
  // Set only once the namespace exists; from here GetValue may be called and GetNamespace may not.
  namespaceOpen = 1;
  return ns;
}

vornValue* vornStorageParser::GetValue() {
  if (!namespaceOpen) refuse(__LINE__, "");
  vornPtr header(GetParsedLine());
  // A brace where a VALUE header could stand closes the namespace, and the null ends the caller's
  // loop.
  if (static_cast<char*>(header)[0] == '}') {
    namespaceOpen = 0;
    return nullptr;
  }
  if (!startsWith(header, "VALUE(")) refuse(__LINE__, "");
  char* name = headerName(header, "VALUE(");
  if (name == nullptr) refuse(__LINE__, "");
  vornPtr valueName(name);

  // Null marks a key not yet seen. The owner below frees the lines on every way out, by return or
  // by exception, and deleting a null entry does nothing.
  char* keys[valueKeyCount] = {};
  struct KeyLines {
    char** lines;
    ~KeyLines() {
      for (int i = 0; i < valueKeyCount; i++) delete[] lines[i];
    }
  } owned{keys};
  // An optional key that is not given stays an empty string; the flags tell a repeated key from a
  // first one, even when its value is empty.
  std::string optional[optionalValueKeyCount];
  bool given[optionalValueKeyCount] = {};
  // Five lines, each optional line once anywhere among them or behind them, then the closing brace.
  for (int keyLines = 0;;) {
    vornPtr line(GetParsedLine());
    int k = optionalValueKeyOf(line);
    if (k >= 0) {
      if (given[k]) refuse(__LINE__, "");
      given[k] = true;
      optional[k] = static_cast<char*>(line) + strlen(OptionalValueKeys[k]);
      continue;
    }
    if (keyLines == valueKeyCount) {
      if (static_cast<char*>(line)[0] != '}') refuse(__LINE__, "");
      break;
    }
    // Counted before it is matched, so a recognised line that is no value key, such as KEY=, uses
    // up one of the five places. One key then stays null and is refused after the loop.
    keyLines++;
    for (k = 0; k < valueKeyCount; k++) {
      if (!startsWith(line, ValueKeys[k])) continue;
      if (keys[k] != nullptr) refuse(__LINE__, "");
      // Ownership of the line moves from vornPtr to the keys array.
      keys[k] = reinterpret_cast<char*>(line.Release());
      break;
    }
  }
  for (char* key : keys)
    if (key == nullptr) refuse(__LINE__, "");

  // The block only points into the key lines, valueName and the optional strings, all of which are
  // freed when this method returns.
  vornValueBlock block;
  block.name = valueName;
  block.cfg = keys[keyCfg] + strlen(ValueKeys[keyCfg]);
  block.defaultText = keys[keyDefault] + strlen(ValueKeys[keyDefault]);
  block.method = methodOf(keys[keyMethod] + strlen(ValueKeys[keyMethod]));
  block.path = keys[keyPath] + strlen(ValueKeys[keyPath]);
  block.limit = optional[keyLimit].c_str();
  block.adapter = optional[keyAdapter].c_str();
  const char* type = keys[keyType] + strlen(ValueKeys[keyType]);
  const vornValueClass* valueClass = vornFindValueClass(type);
  // The unknown type name goes into the exception, so the message can tell which type was meant.
  if (valueClass == nullptr) refuse(__LINE__, type);
  try {
    return valueClass->create(block);
  } catch (std::bad_alloc&) {
    VORN_THROW(unit, vornExcNoMemory, 0, "");
  }
}
