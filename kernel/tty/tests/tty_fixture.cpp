/*
 * Builds simulated cards, loads the driver module over them and gives tests ways to talk to its
 * ttys and to read the kernel log and a card's requests. The cards must exist before the module
 * loads, and the module must be gone before the core that holds them is released.
 */
#include "tty_fixture.h"

namespace ttytest {

std::unique_ptr<vsim::Module> load_module(const std::vector<std::string>& params, int* status, std::string* error) {
  std::unique_ptr<vsim::Module> module;
  int local_status = 0;
  std::string local_error;
  module = vsim::Module::insmod(VORNTTY_MODULE, params, &local_status, &local_error);
  if (status)
    *status = local_status;
  if (error)
    *error = local_error;
  return module;
}

// Empties the caller's pointer, so TearDown may call this again after a test has unloaded the
// module itself.
void unload_module(std::unique_ptr<vsim::Module>& module) {
  if (!module)
    return;
  module->rmmod();
  module.reset();
}

bool log_contains(const std::string& text) {
  for (const auto& line : vsim::kernel_log())
    if (line.text.find(text) != std::string::npos)
      return true;
  return false;
}

std::vector<vorn_u8> signalling_requests(const vsim::Card& card) {
  std::vector<vorn_u8> codes;
  for (const auto& r : card.transcript())
    if (!r.sync && r.entity_type == DSIG_ID)
      codes.push_back(r.req);
  return codes;
}

void TtyTest::start(const std::vector<int>& channels, const std::vector<std::string>& params,
                    const std::vector<std::string>& numbers) {
  core_ = std::make_unique<vsim::CoreDriver>();
  int number = 1;
  for (int n : channels) {
    vsim::CardConfig config;
    config.name = "CARD-" + std::to_string(number);
    config.type = 0x05;
    config.channels = static_cast<vorn_u8>(n);
    config.features = card_features_;
    // Cards beyond the end of numbers keep the default number; card 1 takes numbers[0].
    if (static_cast<size_t>(number - 1) < numbers.size())
      config.number = numbers[number - 1];
    config.logical_number = number++;
    cards_.push_back(&core_->add_card(config));
  }
  // Cleared just before loading, so log_contains sees the load's own lines but none from an
  // earlier test.
  vsim::clear_kernel_log();
  std::string error;
  module_ = load_module(params, nullptr, &error);
  ASSERT_TRUE(module_) << error;
}

void TtyTest::TearDown() {
  unload_module(module_);
  core_.reset();
  EXPECT_EQ(vsim::allocations_in_use(), 0u);
}

std::unique_ptr<vsim::TtyFile> TtyTest::open(const std::string& name) {
  int error = 0;
  auto tty = vsim::TtyFile::open(name, &error);
  EXPECT_TRUE(tty) << name << ": " << error;
  vsim::advance(2);
  return tty;
}

std::string TtyTest::exchange(vsim::TtyFile& tty, const std::string& bytes) {
  int taken = tty.write(bytes);
  EXPECT_EQ(taken, static_cast<int>(bytes.size()));
  // The reply is whatever arrives within these two jiffies; slower results need a longer wait by
  // the caller.
  vsim::advance(2);
  return tty.read();
}

}  // namespace ttytest
