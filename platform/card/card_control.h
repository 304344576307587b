// What a simulated card answers on the core driver's control channel: its state, hardware and
// PCI information, its internal log and its memory. Commands are 24 bytes: six 32-bit words
// {adapter, command, parameter 2..5}, data behind for the writes.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "vorn_types.h"

namespace vsim {

struct CardConfig;

enum ControlCommand {
  CONTROL_CARD_TYPE = 0,
  CONTROL_RAM_WRITE = 1,
  CONTROL_FPGA_WRITE = 2,
  CONTROL_RAM_READ = 3,
  CONTROL_SERIAL = 4,
  CONTROL_PCI_CONFIG = 5,
  CONTROL_START_BOOTLOADER = 6,
  CONTROL_START = 7,
  CONTROL_STOP = 8,
  CONTROL_STATE = 9,
  CONTROL_LOG = 10,
  CONTROL_PROTOCOL_FEATURES = 11,
  CONTROL_MEMORY_TEST = 12,
  CONTROL_DMA_MAP_ENTRY = 14,
  CONTROL_HARDWARE_INFO = 15,
  CONTROL_PROTOCOL_VERSION = 17,
};

constexpr size_t kHardwareInfoSize = 60;
constexpr size_t kLogBlockSize = 144;
constexpr size_t kCardMemorySize = 1 << 20;
// The card's log is a ring: past this many unread blocks the oldest is dropped.
constexpr size_t kLogQueueLimit = 1024;

class CardControl {
 public:
  explicit CardControl(const CardConfig& config);

  // Carries out one command (`data` is what followed it). The answer, or nothing for commands
  // that have none; an empty optional as well for a command the card refuses.
  std::optional<std::vector<vorn_u8>> command(const std::array<vorn_u32, 6>& words, const std::vector<vorn_u8>& data,
                                              bool* refused);

  void queue_log_block(std::vector<vorn_u8> block);
  size_t log_blocks() const { return log_.size(); }
  vorn_u32 state() const { return state_; }

 private:
  const CardConfig& config_;
  vorn_u32 state_;
  std::deque<std::vector<vorn_u8>> log_;
  std::vector<vorn_u8> memory_;  // grown on first use
  vorn_u32 next_dma_handle_ = 1;
};

}  // namespace vsim
