// Growable in-memory file: every reply page, template and file read is built in one.
#pragma once

class vornFile;

class vornMemoryFile {
 public:
  vornMemoryFile();
  explicit vornMemoryFile(const char* path);
  ~vornMemoryFile();
  vornMemoryFile(const vornMemoryFile&) = delete;
  vornMemoryFile& operator=(const vornMemoryFile&) = delete;

  void AddString(const char* text);
  vornMemoryFile& operator+=(const char* text);
  void Grow(unsigned int needed);
  void Set(vornFile& file);
  void Replace(unsigned int offset, const unsigned char* replacement, int pattern_length, int length);
  // Replaces every occurrence; a replacement holding the pattern is inserted once.
  void Replace(const char* pattern, const char* replacement);
  void SetName(const char* name);
  void SetModifyTime(long time) { modifyTime = time; }
  const char* GetName() const { return name; }
  long GetModifyTime() const { return modifyTime; }
  unsigned char& operator[](unsigned int index);

  // The content, always NUL-terminated at Length().
  const char* GetData() const { return reinterpret_cast<const char*>(data); }
  unsigned int Length() const { return m_offset; }
  unsigned int Capacity() const { return capacity; }

 private:
  unsigned char* data = nullptr;
  unsigned int capacity = 0;
  unsigned int m_offset = 0;
  char* name = nullptr;
  long modifyTime = -1;
};
