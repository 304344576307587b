// Fixed-capacity array of owned pointers (the page engine's values and namespaces).
#pragma once
#include <new>

#include "vorn_exception.h"

// Pointers are appended with += up to the capacity given at construction, read back by index, and
// deleted with the array.
template <typename P>
class vornArray;

template <typename T>
class vornArray<T*> {
 public:
  explicit vornArray(int capacity) : capacity(capacity) {
    // A capacity of 0 still gets one slot, but the first append throws because count 0 already
    // reaches it.
    items = new (std::nothrow) T*[capacity > 0 ? capacity : 1];
    if (items == nullptr) VORN_THROW("include/namespace", vornExcNoMemory, 0, "");
  }
  ~vornArray() {
    // Slots from count on are uninitialised and must not be deleted.
    for (int i = 0; i < count; i++) delete items[i];
    delete[] items;
  }
  vornArray(const vornArray&) = delete;
  vornArray& operator=(const vornArray&) = delete;

  // Ownership passes only on success: after a throw the caller still owns the element. Adding one
  // pointer twice would delete it twice.
  vornArray& operator+=(T* element) {
    if (element == nullptr) VORN_THROW("include/namespace", vornExcBadArguments, 0, "");
    if (count >= capacity) VORN_THROW("include/namespace", vornExcArrayIndexOverflow, 0, "");
    items[count++] = element;
    return *this;
  }
  T* operator[](int index) const {
    if (index < 0 || index >= count) VORN_THROW("include/namespace", vornExcBadArrayIndex, 0, "");
    return items[index];
  }
  int Count() const { return count; }

 private:
  T** items;
  int count = 0;
  int capacity;
};
