// Rows of every machine driven through the transition harness: the next state, what the card
// was sent and what the client heard, and the exception a message no row takes leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_harness.h"
#include "man_client.h"
#include "kova_ipc.h"
#include "listen.h"
#include "man_usr.h"
#include "net_usr.h"
#include "net_xdi.h"
#include "sig_usr.h"
#include "sig_xdi.h"

namespace {

using kova_test::MachineHarness;
using kova_test::Transition;

// Which machine of which owner a case drives.
enum class Owner { ManUser, SigUser, NetUser, CallObjectSig, CallObjectNet, Adapter };

struct RowCase {
  // Becomes the gtest name of the case, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  Owner owner;
  vorn_u32 state;
  vorn_u32 message;
  const char* next;
  std::vector<std::pair<int, vorn_u8>> client;  // (kind, code) the client heard, in order
  // Null means that the step must leave no exception; site is then not looked at.
  const char* exception;                         // the message recorded as the machine's exception
  int site;
};

constexpr int Rc = vsim::ClientEvent::Rc;
constexpr int Ind = vsim::ClientEvent::Ind;

class Rows : public ::testing::TestWithParam<RowCase> {
 protected:
  // gtest builds a new fixture for each case, so no row sees the adapter, card or clients of
  // another.
  MachineHarness harness;
};

TEST_P(Rows, RunOneTransition) {
  const RowCase& c = GetParam();
  // Call object and adapter rows get a DSIG_ID client as well, so that the check of what was heard
  // can show that it was told nothing.
  vsim::ClientEntity& client = harness.client(c.owner == Owner::ManUser ? MAN_ID : DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  ASSERT_TRUE(user);
  const vorn_kova_fsm_ops* ops = nullptr;
  vorn_kova_fsm* fsm = nullptr;
  vorn_kova_fsm_exception* exception = nullptr;
  switch (c.owner) {
    case Owner::ManUser:
      ops = &ManagementUsr_ops, fsm = user->man_usr, exception = &user->man_usr_exception;
      harness.hold_request(client, MAN_READ, kova_test::man_element("Status\\XDI\\Count"));
      break;
    case Owner::SigUser: ops = &SigUsr_ops, fsm = user->sig_usr, exception = &user->sig_usr_exception; break;
    case Owner::NetUser:
      ops = &NetUsr_ops, fsm = user->net_usr, exception = &user->net_usr_exception;
      // The client was assigned with DSIG_ID, so its network machine is initialised by hand;
      // step() then puts it in the row's state.
      vsim::run("worker", [&] { NetUsr_init_fsm(VornNetStarted, fsm, user); });  // as a network ASSIGN does
      break;
    case Owner::CallObjectSig: {
      vorn_kova_xdi_entity* object = harness.call_object();  // freed with the adapter
      ops = &SigXdi_ops, fsm = object->sig_xdi, exception = &object->sig_xdi_exception;
      break;
    }
    case Owner::CallObjectNet: {
      vorn_kova_xdi_entity* object = harness.call_object();
      ops = &NetXdi_ops, fsm = object->net_xdi, exception = &object->net_xdi_exception;
      break;
    }
    case Owner::Adapter:
      ops = &Listen_ops, fsm = harness.adapter()->listen, exception = &harness.adapter()->listen_exception;
      break;
  }
  Transition t = harness.step(*ops, fsm, c.state, c.message);
  EXPECT_EQ(t.state, c.next);
  EXPECT_TRUE(t.card.empty()) << "none of these rows speaks to the card";
  // Kind and code are compared in order. The data of an indication is left out here; RowsRead
  // checks it for the read.
  std::vector<std::pair<int, vorn_u8>> heard;
  for (const vsim::ClientEvent& e : t.client)
    heard.emplace_back(e.kind, e.code);
  EXPECT_EQ(heard, c.client);
  if (c.exception) {
    EXPECT_STREQ(exception->message, c.exception);
    EXPECT_EQ(exception->line, c.site) << "the site, not a source line";
  } else {
    EXPECT_EQ(exception->message, nullptr) << exception->message;
  }
}

// A message that a state does not list ends in one of two ways, and the table holds both. LSTN_UP
// in ManUsrAssigned leaves the state alone and records "ManagementUsr::LSTN_UP", the machine's
// name before the message's, while SIG_XDI_CALL_IND in SigXdiIdle leaves the state alone and
// records nothing. For the served read the order matters: the client hears MAN_INFO_IND first and
// the OK return code after it.
INSTANTIATE_TEST_SUITE_P(
    Machines, Rows,
    ::testing::Values(
        RowCase{"ManUsr_read_is_served", Owner::ManUser, ManUsrAssigned, MAN_USR_READ_REQ, "ManUsrAssigned",
                {{Ind, MAN_INFO_IND}, {Rc, OK}}, nullptr, 0},
        RowCase{"ManUsr_invalid_request_is_refused", Owner::ManUser, ManUsrAssigned, MAN_USR_INVALID_REQ,
                "ManUsrAssigned", {{Rc, WRONG_COMMAND}}, nullptr, 0},
        RowCase{"ManUsr_remove_ends_the_entity", Owner::ManUser, ManUsrAssigned, MAN_USR_REMOVE_REQ, "ManUsrRemoved",
                {{Rc, OK}}, nullptr, 0},
        RowCase{"ManUsr_unlisted_is_its_exception", Owner::ManUser, ManUsrAssigned, LSTN_UP, "ManUsrAssigned", {},
                "ManagementUsr::LSTN_UP", MAN_USR_EXCEPTION_SITE},
        RowCase{"ManUsr_removed_ignores_everything", Owner::ManUser, ManUsrRemoved, MAN_USR_READ_REQ, "ManUsrRemoved",
                {}, nullptr, 0},
        RowCase{"SigUsr_unlisted_is_its_exception", Owner::SigUser, VornSigAssigned, LSTN_UP_ACK,
                "VornSigAssigned", {}, "SigUsr::LSTN_UP_ACK", SIG_USR_EXCEPTION_SITE},
        RowCase{"NetUsr_unlisted_is_its_exception", Owner::NetUser, VornNetStarted, NET_USR_TUNNELING_IND,
                "VornNetStarted", {}, "NetUsr::NET_USR_TUNNELING_IND", NET_USR_EXCEPTION_SITE},
        RowCase{"SigXdi_unlisted_is_its_exception", Owner::CallObjectSig, SXdiConnected, SIG_XDI_INDICATE_IND,
                "SXdiConnected", {}, "SigXdi::SIG_XDI_INDICATE_IND", SIG_XDI_EXCEPTION_SITE},
        RowCase{"SigXdi_listener_ignores_what_it_does_not_list", Owner::CallObjectSig, SigXdiIdle, SIG_XDI_CALL_IND,
                "SigXdiIdle", {}, nullptr, 0},
        RowCase{"NetXdi_unlisted_is_its_exception", Owner::CallObjectNet, NetXdiIdle, NET_XDI_START, "NetXdiIdle", {},
                "NetXdi::NET_XDI_START", NET_XDI_EXCEPTION_SITE},
        RowCase{"NetXdi_takes_the_tick_silently", Owner::CallObjectNet, NetXdiIdle, IDI_RNR_TO, "NetXdiIdle", {},
                nullptr, 0},
        RowCase{"Listen_ignores_what_it_does_not_list", Owner::Adapter, LstnIdle, LSTN_ADAPTER_SHUTDOWN, "LstnIdle", {},
                nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Names are looked up by state number, so a state added or dropped in the middle of an enumeration
// shifts those behind it. Probing a late state of each machine brings such a shift to light.
TEST(MachineTables, EveryStateStandsAtItsNumberWithItsName) {
  struct Case {
    const vorn_kova_fsm_ops* ops;
    vorn_u32 state;
    const char* name;
  } cases[] = {
      {&SigUsr_ops, SigUserConnected, "SigUserConnected"},
      {&SigUsr_ops, VornSigAssignedRNRHupISaved, "VornSigAssignedRNRHupISaved"},
      {&NetUsr_ops, VornNetAssignRcPNoRcDeliveryIndPReqP, "VornNetAssignRcPNoRcDeliveryIndPReqP"},
      {&SigXdi_ops, SXdiConnected, "SXdiConnected"},
      {&SigXdi_ops, SigXdiUsrOnHoldWaitNetSuspendedARem, "SigXdiUsrOnHoldWaitNetSuspendedARem"},
      {&NetXdi_ops, NetXdiUserDiscForcedARem, "NetXdiUserDiscForcedARem"},
      {&Listen_ops, LstnShutdownWaitTo, "LstnShutdownWaitTo"},
  };
  // For four of the machines the state pinned here is the last one, its number being the count
  // less one, as with 70 of 71 or 14 of 15. SigXdi is pinned in the middle, at 52 of 144. Adding a
  // state means changing these numbers too.
  static_assert(SigUserConnected == 20 && VornSigAssignedRNRHupISaved == 70 && SigUsr_state_count == 71);
  static_assert(VornNetAssignRcPNoRcDeliveryIndPReqP == 14 && NetUsr_state_count == 15);
  static_assert(SXdiConnected == 52 && SigXdi_state_count == 144);
  static_assert(NetXdiUserDiscForcedARem == 30 && NetXdi_state_count == 31);
  static_assert(LstnShutdownWaitTo == 3 && Listen_state_count == 4);
  for (const Case& c : cases) {
    // Nothing but the state is filled in, so the names are checked without an adapter.
    vorn_kova_fsm fsm{};
    fsm.state = c.state;
    EXPECT_STREQ(c.ops->state_name(&fsm), c.name);
  }
}

TEST(RowsSent, TheSyncBarrierAnswersWhatItIsSent) {
  MachineHarness harness;
  // No machine is involved, so ops and fsm are null and Transition::state stays empty. The
  // barrier's reply comes back through the harness's own slot, and its code is the single entry in
  // answers.
  Transition t = harness.send(nullptr, nullptr, 0, vorn_kova_sync_ipc_input, harness.adapter(), nullptr, KOVA_SYNC);
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{KOVA_SYNC_ACK});
  EXPECT_TRUE(t.card.empty());
  EXPECT_TRUE(t.client.empty());
}

TEST(RowsRead, TheReadAnswerCarriesTheVariable) {
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(MAN_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  harness.hold_request(client, MAN_READ, kova_test::man_element("Status\\XDI\\Count"));
  // The Transition is not needed: the step clears the client's events before the message runs and
  // only copies them afterwards, so man_answer() finds this step's indication still in the client.
  harness.step(ManagementUsr_ops, user->man_usr, ManUsrAssigned, MAN_USR_READ_REQ);
  std::vector<kova_test::ManVariable> answer = kova_test::man_answer(client);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].path, "Status\\XDI\\Count");
  // The harness inserts a single card into the adapter, hence 1.
  EXPECT_EQ(answer[0].number(), 1u);
}

}  // namespace
