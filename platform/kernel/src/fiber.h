// A kernel context that lives inside the stand-in (a kernel thread): a stack of its own and a
// saved register set, switched to and from in user space on the processor thread, so that a
// hand-over between two such contexts costs no trip through the host's scheduler.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstddef>

namespace vsim {

// Where a context switched away from resumes, and what the address sanitizer must know of its
// stack (the processor thread's own stack learns its extent from the first switch back).
struct SavedContext {
  ucontext_t registers{};
  const void* stack_bottom = nullptr;
  size_t stack_size = 0;
  void* sanitizer_stack = nullptr;
};

class Fiber {
 public:
  // A fiber that starts at entry() when first switched to; entry must never return (its last act
  // is switch_for_good).
  explicit Fiber(void (*entry)());
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  SavedContext& context() { return context_; }

 private:
  void* mapping_ = nullptr;
  size_t mapped_ = 0;
  SavedContext context_;
};

// The signals kernel contexts block: every process signal, but not the faults a context raises
// itself, so that a crash inside the kernel is reported (and caught by a test's handler) there.
void block_process_signals(sigset_t* set);

// Saves `from` and continues `to`; returns when something switches back to `from`.
void switch_context(SavedContext& from, SavedContext& to);
// Leaves a fiber that has ended for `to`, never to come back.
[[noreturn]] void switch_for_good(SavedContext& to);
// The first act of a fiber's entry: completes the switch that started it, recording the stack
// of `from` (the processor thread's) for the way back.
void first_entry(SavedContext& from);

}  // namespace vsim
