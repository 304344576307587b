/*
 * Finds the blocks the driver reported as kept by parsing the simulated kernel's log, then frees
 * them with vfree in a simulated kernel context.
 */
#include "kept_memory.h"

#include <cstdio>

#include <linux24/vmalloc.h>

#include "kernel/sim.h"

namespace ttytest {

std::vector<KeptBlock> kept_blocks() {
  std::vector<KeptBlock> blocks;
  for (const auto& line : vsim::kernel_log()) {
    KeptBlock block{};
    int why = 0;
    // sscanf does not count %n in its result, so why > 0 is what shows that the text matched up to
    // the reason.
    if (line.level == 4 &&
        std::sscanf(line.text.c_str(), "VORN_TTY: keeping %lu bytes at %p: %n", &block.bytes, &block.address, &why) == 2 &&
        why > 0) {
      block.why = line.text.substr(why);
      blocks.push_back(block);
    }
  }
  return blocks;
}

void give_back(const std::vector<KeptBlock>& blocks) {
  vsim::run("test", [&] {
    for (const KeptBlock& block : blocks)
      vfree(block.address);
  });
}

}  // namespace ttytest
