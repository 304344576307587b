/*
 * Owns a heap array and frees it with delete[], so a buffer handed over must come from new[]. The
 * size constructor allocates, while the pointer constructors and Set take over the caller's buffer
 * without copying it. Release gives the buffer up and leaves the object empty, after which the
 * conversions and operator[] throw.
 */
#include "vorn_ptr.h"

#include <cstring>
#include <new>

#include "vorn_exception.h"

static const char* const unit = "src/platform";

vornPtr::vornPtr(int size) {
  if (size <= 0) VORN_THROW(unit, vornExcNoMemory, 0, "");
  data = new (std::nothrow) unsigned char[size];
  if (data == nullptr) VORN_THROW(unit, vornExcNoMemory, 0, "");
  length = size;
}

vornPtr::vornPtr(unsigned char* buffer) { Adopt(buffer); }
vornPtr::vornPtr(const char* buffer) { Adopt(buffer); }
vornPtr::vornPtr(char* buffer) { Adopt(buffer); }
vornPtr::vornPtr(const void* buffer) { Adopt(buffer); }

void vornPtr::Adopt(const void* buffer) {
  if (buffer == nullptr) VORN_THROW(unit, vornExcNoMemory, 0, "");
  data = static_cast<unsigned char*>(const_cast<void*>(buffer));
  // Length 0 means that the size is not known, and operator[] then checks no bounds.
  length = 0;
}

vornPtr::~vornPtr() { delete[] data; }

void vornPtr::Set(const char* string) {
  // Set fills only an empty object, since overwriting data would lose the array it owns.
  if (data != nullptr || string == nullptr) VORN_THROW(unit, vornExcBadArguments, 0, "");
  data = reinterpret_cast<unsigned char*>(const_cast<char*>(string));
  length = static_cast<int>(strlen(string));
}

unsigned char* vornPtr::Release() {
  unsigned char* buffer = data;
  data = nullptr;
  length = 0;
  return buffer;
}

vornPtr::operator char*() {
  if (data == nullptr) VORN_THROW(unit, vornExcBadArguments, 0, "");
  return reinterpret_cast<char*>(data);
}

vornPtr::operator unsigned char*() {
  if (data == nullptr) VORN_THROW(unit, vornExcBadArguments, 0, "");
  return data;
}

vornPtr::operator void*() {
  if (data == nullptr) VORN_THROW(unit, vornExcBadArguments, 0, "");
  return data;
}

unsigned char& vornPtr::operator[](int index) {
  if (data == nullptr) VORN_THROW(unit, vornExcBadArguments, 0, "");
  if (length != 0 && (index < 0 || index >= length)) VORN_THROW(unit, vornExcArrayIndexOverflow, 0, "");
  return data[index];
}
