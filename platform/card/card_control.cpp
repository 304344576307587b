/*
 * Answers the control channel's commands from the card's configuration plus a little state of its
 * own: run state, unread log, memory and a handle counter. A command ends with an answer, with
 * nothing, or with nothing and refused set, so the caller must look at the flag to tell the last
 * two apart. The configuration is held by reference and has to outlive this object.
 */
#include "card_control.h"

#include <cstring>

#include "card.h"

namespace vsim {
namespace {

std::vector<vorn_u8> words(std::initializer_list<vorn_u32> values) {
  std::vector<vorn_u8> out(values.size() * 4);
  size_t at = 0;
  for (vorn_u32 v : values) {
    std::memcpy(out.data() + at, &v, 4);
    at += 4;
  }
  return out;
}

}  // namespace

CardControl::CardControl(const CardConfig& config) : config_(config), state_(config.state) {
  for (const auto& block : config.log)
    queue_log_block(block);
}

void CardControl::queue_log_block(std::vector<vorn_u8> block) {
  // Shorter blocks are padded with zeros and longer ones cut to 144 bytes, so a reader gets one
  // fixed size.
  block.resize(kLogBlockSize, 0);
  if (log_.size() >= kLogQueueLimit)
    log_.pop_front();
  log_.push_back(std::move(block));
}

std::optional<std::vector<vorn_u8>> CardControl::command(const std::array<vorn_u32, 6>& w,
                                                         const std::vector<vorn_u8>& data, bool* refused) {
  *refused = false;
  switch (w[1]) {
    case CONTROL_CARD_TYPE:
      return words({config_.card_type});
    case CONTROL_SERIAL:
      return words({config_.serial});
    case CONTROL_STATE:
      return words({state_});
    case CONTROL_PCI_CONFIG: {
      std::vector<vorn_u8> out(36);
      std::memcpy(out.data(), config_.pci.data(), 36);
      return out;
    }
    case CONTROL_HARDWARE_INFO: {
      std::vector<vorn_u8> out = config_.hardware_info;
      out.resize(kHardwareInfoSize, 0);
      return out;
    }
    case CONTROL_LOG: {
      // The oldest block not yet read; an empty block when the log has nothing new.
      std::vector<vorn_u8> out(kLogBlockSize, 0);
      if (!log_.empty()) {
        out = std::move(log_.front());
        log_.pop_front();
      }
      return out;
    }
    case CONTROL_DMA_MAP_ENTRY:
      return words({next_dma_handle_++, 0x10000000, 0x1000});
    case CONTROL_RAM_WRITE:
    case CONTROL_RAM_READ: {
      vorn_u32 offset = w[3], length = w[4];
      // The length is compared with what is left after offset, because offset + length could wrap:
      // 0xFFFFFFFF plus 2 is 1. An offset at the very end passes with length 0.
      if (offset > kCardMemorySize || length > kCardMemorySize - offset ||
          (w[1] == CONTROL_RAM_WRITE && data.size() != length)) {
        *refused = true;
        return std::nullopt;
      }
      // Allocated and zeroed at the first accepted access and left alone by later ones, so
      // unwritten memory reads as zero.
      memory_.resize(kCardMemorySize, 0);
      if (w[1] == CONTROL_RAM_WRITE) {
        std::memcpy(memory_.data() + offset, data.data(), length);
        return std::nullopt;
      }
      return std::vector<vorn_u8>(memory_.begin() + offset, memory_.begin() + offset + length);
    }
    case CONTROL_START:
      state_ = 1;
      return std::nullopt;
    case CONTROL_STOP:
      state_ = 0;
      return std::nullopt;
    case CONTROL_FPGA_WRITE:
    case CONTROL_START_BOOTLOADER:
    case CONTROL_PROTOCOL_FEATURES:
    case CONTROL_MEMORY_TEST:
    case CONTROL_PROTOCOL_VERSION:
      return std::nullopt;
    default:
      *refused = true;
      return std::nullopt;
  }
}

}  // namespace vsim
