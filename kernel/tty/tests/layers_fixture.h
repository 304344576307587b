// The driver's layers in-process over one simulated card of two channels: the driver thread,
// the port layer bound to the ISDN layer, and everything given back at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "card/core.h"
#include "isdn.h"
#include "kernel/sim.h"
#include "port.h"
#include "tty_module.h"

namespace ttytest {

class LayersTest : public ::testing::Test {
 protected:
  // Binds the layers; `listen` as the port layer does right after binding.
  void bind(bool listen) {
    vsim::clear_kernel_log();
    core_ = std::make_unique<vsim::CoreDriver>();
    card_ = &core_->add_card({.type = 0x05, .channels = 2});
    flat_descriptor[0] = card_->descriptor();
    flat_descriptor_length = 1;
    Channel_Count = 2;
    vorn_tty_shutdown = 0;
    vsim::run("insmod", [&] {
      ASSERT_EQ(vorn_start_main_dpc(), 0);
      dpc_init_complete = 1;
      ASSERT_EQ(VoPort_Dynamic_Init(listen ? 1 : 0, 3), 0);
    });
    vsim::settle();
  }
  // Called first at the end, under the lock, to let go of what the test took.
  virtual void release() {}
  // Takes the layers down as the module's unload does; once.
  void unload() {
    if (unloaded_)
      return;
    unloaded_ = true;
    vsim::call("rmmod", [&] {
      unsigned long saved = quarn_splimp();
      release();
      free_ports();
      quarn_splx(saved);
      VoPort_Dynamic_Exit();
      do_adapter_shutdown();
      vorn_shutdown_main_dpc();
      dpc_init_complete = 0;
      isdn_free_layer();
    });
  }
  void TearDown() override {
    unload();
    core_.reset();
    EXPECT_EQ(vsim::allocations_in_use(), 0u);
  }
  // Runs fn as a kernel context under the driver's lock.
  template <typename Fn>
  void locked(Fn fn) {
    vsim::run("test", [&] {
      unsigned long saved = quarn_splimp();
      fn();
      quarn_splx(saved);
    });
    vsim::settle();
  }

  std::unique_ptr<vsim::CoreDriver> core_;
  vsim::Card* card_ = nullptr;
  bool unloaded_ = false;
};

// The layers bound and listening, with the first port open on the driver's default profile.
class OnePortTest : public LayersTest {
 protected:
  void SetUp() override {
    bind(true);
    locked([&] {
      int error = 0;
      port_ = PortOpen("VoPort1", &error, "", 5);
    });
    ASSERT_TRUE(port_);
  }
  void release() override { PortClose(port_); }

  Port* port_ = nullptr;
};

}  // namespace ttytest
