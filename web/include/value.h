// The page value base: every element of a page that shows, takes or acts on something.
#pragma once

class vornMemoryFile;
class vornNamespace;
class vornPtr;

// How a changed value takes effect (the METHOD word).
enum _vornValueMethod : int {
  vornMethodHot = 0,      // applied at once through a management write
  vornMethodRestart = 1,  // takes effect after a restart
  vornMethodNone = 2,     // needs nothing
};

// Page modes passed to PathValue.
enum : int {
  vornModeView = 0,
  vornModeApplied = 10,
  vornModeRestart = 11,
  vornModeFailed = -1,
};

class vornValue {
 public:
  vornValue(const char* cfg, const char* name, _vornValueMethod method, const char* path);
  virtual ~vornValue();
  vornValue(const vornValue&) = delete;
  vornValue& operator=(const vornValue&) = delete;

  virtual void WriteValue(const vornNamespace& ns) = 0;
  virtual void ReadValue(const vornNamespace& ns) = 0;
  // 1 when the stored value changed and must be written back.
  virtual int ParseValue(const vornNamespace& ns, const char* query) = 0;
  virtual void PathValue(const vornNamespace& ns, vornMemoryFile& page, int mode) = 0;
  // 0 applied, 1 takes effect after a restart, anything else failed.
  virtual int ExecuteValue(const vornNamespace& ns, int argument) = 0;
  // Whether a submit with this query may change anything (a setting, a file, an adapter): then the
  // engine takes it only as a POST of the page's own form (form_token.h). Values that only show
  // something for their query say false.
  virtual bool ChangesOnSubmit(const char* query) const;
  // Whether the submitted value cannot be kept: then the engine writes and applies nothing of the
  // form and shows the error page, where the value says why.
  virtual bool Refused() const { return false; }

  // The undecoded field of this value's name ('+' as blank), or null; the caller frees it with delete[].
  char* ParseString(const vornNamespace& ns, const char* query);
  // Runs command + " " + argument + redirection through the shell; 0 or 1, else throws.
  static int ExecuteCommand(const char* command, const char* argument, const char* redirection);

  const char* GetName() const { return name; }

 protected:
  // The namespace's instance when it has clones, else -1.
  static int AdapterNumber(const vornNamespace& ns);
  // Replaces "@name@" everywhere in the page.
  void ReplacePlaceholder(vornMemoryFile& page, const char* text) const;

  char* cfg;
  char* name;
  _vornValueMethod method;
  char* path;
  int changed = 0;
  int errorCode = 0;
  int parsed = 0;
  int executed = 0;
};

// A value that only shows: it keeps nothing, runs nothing, and a submit of it changes nothing.
class vornValueShowOnly : public vornValue {
 public:
  using vornValue::vornValue;
  void WriteValue(const vornNamespace&) override {}
  void ReadValue(const vornNamespace&) override {}
  int ParseValue(const vornNamespace&, const char*) override { return 0; }
  int ExecuteValue(const vornNamespace&, int) override { return 0; }
  bool ChangesOnSubmit(const char*) const override { return false; }
};

// The decoded field key of the query, or null; a truncated %-escape throws. The caller frees it.
char* ParseString(const char* query, const char* key);
// Replaces the first pattern in text by number, unless number < 0.
void CloneEntry(vornPtr& text, const char* pattern, int number);
// Copies text into out (2 x length + 1 bytes) with every backslash doubled.
void dublicateBackSlash(vornPtr& out, const char* text);
// The parent of a backslash-separated management path into out (length + 1 bytes, at least 2).
void extractPreviousPath(vornPtr& out, const char* path);
