// Owning byte buffer; a holder hands the buffer on by releasing it.
#pragma once

class vornPtr {
 public:
  explicit vornPtr(int size);
  // Adopt an array-allocated buffer of unknown size (length 0: no bound check).
  explicit vornPtr(unsigned char* buffer);
  explicit vornPtr(const char* buffer);
  explicit vornPtr(char* buffer);
  explicit vornPtr(const void* buffer);
  ~vornPtr();
  vornPtr(const vornPtr&) = delete;
  vornPtr& operator=(const vornPtr&) = delete;

  // Adopts an allocated string while the object holds nothing (after Release).
  void Set(const char* string);
  // Gives the buffer up to the caller, who must free it with delete[].
  unsigned char* Release();

  operator char*();
  operator unsigned char*();
  operator void*();
  unsigned char& operator[](int index);
  int Length() const { return length; }

 private:
  void Adopt(const void* buffer);
  unsigned char* data = nullptr;
  int length = 0;
};
