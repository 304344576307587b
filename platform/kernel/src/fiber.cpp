#include "fiber.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_ASAN 1
#endif
#endif

#ifdef VORN_ASAN
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace vsim {
namespace {

// Generous for code built with the address sanitizer, whose frames carry red zones; only the
// pages a fiber touches are ever backed.
#ifdef VORN_ASAN
constexpr size_t stack_bytes = 4 << 20;
#else
constexpr size_t stack_bytes = 1 << 20;
#endif

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::abort();
}

#ifdef VORN_ASAN
// The C library's switch, not the sanitizer's wrapper of it: the wrapper, made for switches the
// sanitizer is not told of, warns and wipes the shadow of the whole stack switched to each time.
int swap_registers(ucontext_t* from, const ucontext_t* to) {
  using Swap = int (*)(ucontext_t*, const ucontext_t*);
  static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "swapcontext"));
  return real(from, to);
}
#else
int swap_registers(ucontext_t* from, const ucontext_t* to) { return swapcontext(from, to); }
#endif

}  // namespace

Fiber::Fiber(void (*entry)()) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  mapped_ = stack_bytes + page;  // the lowest page guards against overflow
  mapping_ = mmap(nullptr, mapped_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping_ == MAP_FAILED)
    fail("vornsim: fiber stack");
  char* stack = static_cast<char*>(mapping_) + page;
  if (mprotect(stack, stack_bytes, PROT_READ | PROT_WRITE) != 0)
    fail("vornsim: fiber stack");
  if (getcontext(&context_.registers) != 0)
    fail("vornsim: getcontext");
  context_.registers.uc_stack.ss_sp = stack;
  context_.registers.uc_stack.ss_size = stack_bytes;
  context_.registers.uc_link = nullptr;
  // Kernel contexts take no process signals, whichever thread created them.
  block_process_signals(&context_.registers.uc_sigmask);
  makecontext(&context_.registers, entry, 0);
  context_.stack_bottom = stack;
  context_.stack_size = stack_bytes;
#ifdef VORN_ASAN
  // What a sleeping fiber's stack points to is still in use.
  __lsan_register_root_region(stack, stack_bytes);
#endif
}

Fiber::~Fiber() {
#ifdef VORN_ASAN
  __lsan_unregister_root_region(context_.stack_bottom, context_.stack_size);
  // The frames the fiber left behind keep their red zones; the pages may serve anything next.
  __asan_unpoison_memory_region(context_.stack_bottom, context_.stack_size);
#endif
  munmap(mapping_, mapped_);
}

void block_process_signals(sigset_t* set) {
  sigfillset(set);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
    sigdelset(set, fault);
}

void switch_context(SavedContext& from, SavedContext& to) {
#ifdef VORN_ASAN
  __sanitizer_start_switch_fiber(&from.sanitizer_stack, to.stack_bottom, to.stack_size);
#endif
  if (swap_registers(&from.registers, &to.registers) != 0)
    fail("vornsim: swapcontext");
#ifdef VORN_ASAN
  __sanitizer_finish_switch_fiber(from.sanitizer_stack, nullptr, nullptr);
#endif
}

void switch_for_good(SavedContext& to) {
#ifdef VORN_ASAN
  __sanitizer_start_switch_fiber(nullptr, to.stack_bottom, to.stack_size);
#endif
  setcontext(&to.registers);
  fail("vornsim: setcontext");
}

void first_entry(SavedContext& from) {
#ifdef VORN_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &from.stack_bottom, &from.stack_size);
#else
  (void)from;
#endif
}

}  // namespace vsim
