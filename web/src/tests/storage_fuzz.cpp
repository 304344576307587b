// The storage.ini reader on arbitrary text, in a document root that has the pages it names.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_memory_file.h"
#include "namespace.h"
#include "storage.h"
#include "vorn_exception.h"

// mkdtemp replaces the X characters in place, so this must be a writable array, and it then holds
// the name that removeFolder deletes.
static char folder[] = "/tmp/vorn-storage-fuzz.XXXXXX";

static void removeFolder() { std::filesystem::remove_all(folder); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) abort();
  atexit(removeFolder);
  for (const char* page : {"t.html", "ok.html", "err.html"}) std::ofstream(page) << "@a@";
  return 0;
}

// A vornException is an accepted outcome, as arbitrary text is mostly malformed; another exception
// type escapes and ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vornFuzzMemoryFile ini;
  try {
    vornNamespaceList list;
    vornStorage storage(ini.Hold(data, size));
    storage.ReadNamespaces(list);
  } catch (vornException&) {
  }
  return 0;
}
