/*
 * Loads a whole storage file into one zero-terminated buffer and turns it into namespaces on
 * request, putting each into the caller's list before its values are parsed and added, until
 * GetValue returns null at the closing brace.
 */
#include "storage.h"

#include <climits>
#include <new>

#include "namespace.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_ptr.h"
#include "value.h"

vornStorage::vornStorage(const char* path) {
  vornFile file(path);
  off_t size = file.Size();
  // INT_MAX itself is refused because the buffer needs one more byte for the terminator.
  if (size < 0 || size >= INT_MAX) VORN_THROW("src/parser", vornExcNoMemory, 0, "");
  vornPtr buffer(static_cast<int>(size) + 1);
  int count = file.Read(buffer, static_cast<int>(size));
  buffer[count] = 0;
  text = reinterpret_cast<char*>(buffer.Release());
}

vornStorage::~vornStorage() { delete[] text; }

void vornStorage::ReadNamespaces(vornNamespaceList& list) {
  vornStorageParser parser(text);
  for (;;) {
    vornNamespace* ns = parser.GetNamespace();
    if (ns == nullptr) return;
    try {
      list += ns;
    } catch (vornException&) {
      delete ns;  // a full list does not take it
      throw;
    }
    while (vornValue* value = parser.GetValue()) {
      try {
        *ns += value;
      } catch (vornException&) {
        // Only the value is freed: the namespace is already in the list.
        delete value;
        throw;
      }
    }
  }
}
