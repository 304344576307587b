// Publishing descriptors through the directory adapter.
#include <gtest/gtest.h>

#include <cstring>

#include "card/core.h"
#include "kernel/sim.h"
#include "vorn_xdi.h"

namespace {

// Publishes a management descriptor through the directory adapter, withdraws it, and checks the
// refusals; a last test pins structure offsets. The global DAdapter must hold the directory's own
// entry before a descriptor can be added. The tests that set it zero it again, because the test
// without a directory relies on finding it empty.
void management_request(vorn_entity*) {}

TEST(Didd, AddAndRemoveADescriptor) {
  vsim::CoreDriver core;
  DAdapter = core.directory().entries()[0];
  vorn_adapter_descriptor mine = {IDI_DRIVER_MANAGEMENT, 0, 0, management_request};
  // Starts as a failure, so a call that never ran would not pass for a success.
  int result = -1;
  vsim::run("test", [&] { result = vorn_os_add_adapter_descriptor(&mine, 1); });
  EXPECT_EQ(result, 0);
  ASSERT_NE(core.directory().find(management_request), nullptr);
  EXPECT_EQ(core.directory().find(management_request)->type, IDI_DRIVER_MANAGEMENT);
  vsim::run("test", [&] { result = vorn_os_add_adapter_descriptor(&mine, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(core.directory().find(management_request), nullptr);
  vsim::run("test", [&] { result = vorn_os_add_adapter_descriptor(&mine, 0); });
  EXPECT_EQ(result, -1) << "a refused withdrawal is not reported as done";
  std::memset(&DAdapter, 0, sizeof(DAdapter));
}

TEST(Didd, AFullDirectoryRefusesTheDescriptor) {
  vsim::CoreDriver core;
  DAdapter = core.directory().entries()[0];
  vorn_adapter_descriptor mine = {IDI_DRIVER_MANAGEMENT, 0, 0, management_request};
  // Adds entries until the directory refuses one, so no slot is left for the descriptor under
  // test.
  while (core.directory().add({0x30, 1, 1, management_request})) {
  }
  EXPECT_EQ(vorn_os_add_adapter_descriptor(&mine, 1), -1);
  std::memset(&DAdapter, 0, sizeof(DAdapter));
}

TEST(Didd, NoDirectoryAdapterNoPublication) {
  vorn_adapter_descriptor mine = {IDI_DRIVER_MANAGEMENT, 0, 0, management_request};
  EXPECT_EQ(vorn_os_add_adapter_descriptor(&mine, 1), -1);
}

// Synchronous requests are handed to a request function through an entity pointer, so the two
// structures overlay each other. Equal sizes mean that code treating the request as an entity
// stays inside it.
TEST(Layout, WireRecordsKeepTheirBytePlaces) {
  EXPECT_EQ(offsetof(vorn_dbg_handle, end_callback), 104u);
  EXPECT_EQ(offsetof(vorn_entity, Req), 0u);
  EXPECT_EQ(offsetof(vorn_entity, Id), 6u);
  EXPECT_EQ(offsetof(vorn_entity, XNum), 8u);
  EXPECT_EQ(offsetof(vorn_sync_req, GetSerial.serial), 4u);
  EXPECT_EQ(offsetof(vorn_sync_req, GetName.name), 2u);
  EXPECT_GE(sizeof(vorn_sync_req), sizeof(vorn_entity));
  EXPECT_EQ(sizeof(vorn_sync_req), sizeof(vorn_entity)) << "an entity-sized head";
}

}  // namespace
