// The one exception class of vorn_httpd and its analyser.
#pragma once

enum _vornExceptionType : int {
  vornExcNoMemory = 0,
  vornExcBadArguments = 1,
  vornExcFileNotFound = 2,
  vornExcArrayIndexOverflow = 3,
  vornExcBadArrayIndex = 4,
  vornExcHtmlKeyNotFound = 5,
  vornExcWrongNameDefinition = 6,
  vornExcAdapterNotRunning = 7,
};

class vornException {
 public:
  // Logs one line at construction, so every failure leaves a trace even when caught silently.
  vornException(const char* file, int line, int error, _vornExceptionType type, const char* text);
  virtual ~vornException() = default;

  virtual void Print();
  // The one-line description for the error page; left empty when it does not fit in size.
  virtual void Print(char* buffer, int size);

  const char* GetFile() const { return file; }
  int GetLine() const { return line; }
  _vornExceptionType GetType() const { return type; }
  operator _vornExceptionType() const { return type; }
  const char* GetInfo() const { return text; }
  int GetError() const { return error; }

  static const char* ToName(_vornExceptionType type);

 private:
  const char* file;
  int line;
  _vornExceptionType type;
  int error;
  char text[256];
};

// Throws with the source line of the throw; file is the unit path ("src/platform", ...).
#define VORN_THROW(file, type, error, text) throw vornException((file), __LINE__, (error), (type), (text))
