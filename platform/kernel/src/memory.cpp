// vmalloc and kmalloc with fault injection: tests make the nth allocation fail.
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include <linux24/vmalloc.h>

#include "../sim.h"

namespace vsim {
namespace {

std::mutex mutex;
int fail_countdown = 0;
std::unordered_set<const void*> live;

void* allocate(size_t size) {
  std::lock_guard lock(mutex);
  // Armed with 2, the first call counts down to 1 and succeeds, the second reaches 0 and fails; at
  // 0 the injection is off again.
  if (fail_countdown > 0 && --fail_countdown == 0)
    return nullptr;
  // malloc(0) may return null, which callers would take for a failure.
  void* block = std::malloc(size ? size : 1);
  if (block)
    live.insert(block);
  return block;
}

void release(const void* block) {
  if (!block)
    return;
  std::lock_guard lock(mutex);
  // Forgotten before it is freed, under the lock allocate() takes, so a reused address cannot be
  // erased by mistake.
  live.erase(block);
  std::free(const_cast<void*>(block));
}

}  // namespace

void fail_allocation(int nth) {
  std::lock_guard lock(mutex);
  fail_countdown = nth;
}

bool allocation_failure_armed() {
  std::lock_guard lock(mutex);
  return fail_countdown > 0;
}

size_t allocations_in_use() {
  std::lock_guard lock(mutex);
  return live.size();
}

}  // namespace vsim

extern "C" {
// A size of zero is refused before allocate(), so it does not use up the countdown.
void* vmalloc(unsigned long size) { return size ? vsim::allocate(size) : nullptr; }
void vfree(void* address) { vsim::release(address); }
void* kmalloc(size_t size, int) { return vsim::allocate(size); }
void kfree(const void* address) { vsim::release(address); }
}
