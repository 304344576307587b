// The page engine: namespaces from storage.ini, their values, and vornArray.
#pragma once
#include "vorn_array.h"

class vornMemoryFile;
class vornValue;

// Capacity of a namespace's values and of the namespace list.
enum : int { vornEngineCapacity = 200 };

class vornNamespace {
 public:
  vornNamespace(const char* templateFile, const char* key, int clone, const char* cgi, const char* onsuccess,
                const char* onerror);
  ~vornNamespace();
  vornNamespace(const vornNamespace&) = delete;
  vornNamespace& operator=(const vornNamespace&) = delete;

  // -1: not this namespace's path; else the page is built: 0 for a view, the OR of the parses for a submit.
  int Parse(const char* path, vornMemoryFile& page);
  // Whether any value may change something for this submit (then only the page's own form may send it).
  bool ChangesOnSubmit(const char* query) const;
  // Whether any value refused what the submit gave it.
  bool AnyRefused() const;
  void ReadValues();
  int ParseValues(const char* query);
  void WriteValues();
  int ApplyHotValues(int argument);
  void PathValues(vornMemoryFile& page, int mode);

  vornNamespace& operator+=(vornValue* value);

  const char* GetTemplate() const { return templateFile; }
  const char* GetKey() const { return key; }
  int GetCloneCount() const { return cloneCount; }
  const char* GetCgi() const { return cgi; }
  const char* GetOnError() const { return onerror; }
  const char* GetOnSuccess() const { return onsuccess; }
  int GetInstance() const { return instance; }
  const vornArray<vornValue*>& GetValues() const { return values; }

 private:
  void ReadPage(const char* file, vornMemoryFile& page);

  char* templateFile;
  char* key;
  int cloneCount;
  char* cgi;
  char* onerror;
  char* onsuccess;
  vornArray<vornValue*> values;
  int instance = 0;
};

class vornNamespaceList {
 public:
  vornNamespaceList();
  // 0 when a namespace built the page, -1 when none took the path.
  int Parse(const char* path, vornMemoryFile& page);
  vornNamespaceList& operator+=(vornNamespace* ns);
  int Count() const { return namespaces.Count(); }
  vornNamespace* operator[](int index) const { return namespaces[index]; }

 private:
  vornArray<vornNamespace*> namespaces;
};
