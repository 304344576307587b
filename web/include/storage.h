// The reader of storage.ini, the page description file.
#pragma once

class vornNamespace;
class vornNamespaceList;
class vornValue;

class vornStorage {
 public:
  explicit vornStorage(const char* path);
  ~vornStorage();
  vornStorage(const vornStorage&) = delete;
  vornStorage& operator=(const vornStorage&) = delete;
  void ReadNamespaces(vornNamespaceList& list);

 private:
  char* text;
};

class vornStorageParser {
 public:
  explicit vornStorageParser(const char* text) : position(text) {}
  // A new namespace with its five keys, or null at the end of the text.
  vornNamespace* GetNamespace();
  // A new value, or null when the line closing the namespace was read.
  vornValue* GetValue();
  // The next recognised line (comments skipped), or null at the end; the caller frees it.
  char* GetParsedLine();
  // The next line without its LF, or null at the end; the caller frees it.
  char* GetLine();

 private:
  const char* position;
  int namespaceOpen = 0;
};
