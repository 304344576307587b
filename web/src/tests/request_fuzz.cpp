// The request reader on arbitrary client bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty buffer is skipped because fmemopen may refuse a size of zero.
  if (size == 0) return 0;
  // Opened for reading only, so the cast does not lead to writes into the fuzzer's data.
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (in == nullptr) return 0;
  vornHttpRequest request;
  vornReadRequest(in, request);
  fclose(in);
  return 0;
}
