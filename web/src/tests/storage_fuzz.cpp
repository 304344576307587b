// The storage.ini reader on arbitrary text, in a document root that has the pages it names.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "namespace.h"
#include "storage.h"
#include "vorn_exception.h"

static char folder[] = "/tmp/vorn-storage-fuzz.XXXXXX";

static void removeFolder() { std::filesystem::remove_all(folder); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) abort();
  atexit(removeFolder);
  for (const char* page : {"t.html", "ok.html", "err.html"}) std::ofstream(page) << "@a@";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out("storage.ini", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    vornNamespaceList list;
    vornStorage storage("storage.ini");
    storage.ReadNamespaces(list);
  } catch (vornException&) {
  }
  return 0;
}
