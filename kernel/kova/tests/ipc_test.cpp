// Inter-entity messages of a virtual adapter: the order in which the worker delivers sends and
// answers, priority answers, refusals, the Sync barrier and the faults the core records.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kova_diag.h"
#include "kova_fixture.h"
#include "kova_ipc.h"
#include "kova_machines.h"

namespace {

using kova_test::KovaCore;

// What the handlers saw, in order: "in:<slot>:<code>" and "ans:<slot>:<code>".
std::vector<std::string> transcript;
// The handlers are given just the slot, so these tables reach them as globals. The slots belong to
// the fixture object and a later test may find its own at the same addresses, which is why SetUp
// empties the tables before it names the slots a to d.
std::map<const vorn_kova_ipc*, std::string> names;
vorn_kova_adapter* adapter = nullptr;

// How a destination treats what it receives.
enum class Reply { None, Ack, PriorityAck, Nack, Keep };
// A slot without an entry is answered with Reply::None, because received() looks it up with
// operator[] and None is the enumerator of value zero.
std::map<const vorn_kova_ipc*, Reply> replies;
vorn_kova_ipc* kept = nullptr;
// A message a destination sends on when it receives one (slot -> slot sent on).
std::map<const vorn_kova_ipc*, vorn_kova_ipc*> forwards;

// The code is written in hex without a prefix. Eight digits and the terminator fit the 16 bytes.
std::string entry(const char* kind, const vorn_kova_ipc* slot, vorn_u32 code) {
  char hex[16];
  snprintf(hex, sizeof(hex), "%x", code);
  return std::string(kind) + ":" + names[slot] + ":" + hex;
}

void answered(vorn_kova_ipc* slot) { transcript.push_back(entry("ans", slot, slot->msg)); }

// The arrival is logged before anything else, so an "in" entry stands ahead of whatever the
// forward or the answer leads to. This is also the handler of the forwarded message, so the slot
// sent on follows its own entry in replies.
void received(vorn_kova_ipc* slot) {
  transcript.push_back(entry("in", slot, slot->msg));
  if (auto next = forwards.find(slot); next != forwards.end())
    vorn_kova_send_ipc(adapter, next->second, received, answered, nullptr, nullptr, 7, 0, 0);
  switch (replies[slot]) {
    case Reply::Ack: vorn_kova_ack_ipc(adapter, slot, slot->msg); break;
    case Reply::PriorityAck:
      // Priority is asked for in the slot and not in the call's arguments, so it must be set
      // before the call.
      slot->priority_answer = 1;
      vorn_kova_ack_ipc(adapter, slot, slot->msg);
      break;
    case Reply::Nack: vorn_kova_nack_ipc(adapter, slot, slot->msg); break;
    case Reply::Keep: kept = slot; break;
    case Reply::None: break;
  }
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = kova.create(101);
    ASSERT_TRUE(adapter);
    transcript.clear();
    names.clear();
    replies.clear();
    forwards.clear();
    kept = nullptr;
    for (int i = 0; i < 4; i++)
      names[&slots[i]] = std::string(1, static_cast<char>('a' + i));
  }
  // Sends from one kernel context; the worker delivers once it returns.
  void send(vorn_kova_ipc* slot, vorn_u32 message, bool with_answer = true) {
    vorn_kova_send_ipc(adapter, slot, received, with_answer ? answered : nullptr, nullptr, nullptr, message, 0, 0);
  }
  void deliver(const std::function<void()>& sends) {
    vsim::run("sender", sends);
    vsim::settle();
  }

  KovaCore kova;
  vorn_kova_ipc slots[4] = {};
};

// a is answered inside its own delivery, yet b, queued in the same cycle, still goes first. The
// answer is the message with the top bit set: 0x20 comes back as 0x80000020.
TEST_F(Messages, AnAnswerGivenAtOnceArrivesAfterTheSendsOfTheCycle) {
  replies[&slots[0]] = Reply::Ack;
  deliver([&] {
    send(&slots[0], SIG_XDI_USER_ACCEPTED);
    send(&slots[1], LSTN_UP, false);
  });
  EXPECT_EQ(transcript, (std::vector<std::string>{"in:a:20", "in:b:3", "ans:a:80000020"}));
  EXPECT_EQ(slots[0].busy, KOVA_IPC_FREE);
}

TEST_F(Messages, APriorityAnswerOvertakesTheNextSend) {
  replies[&slots[0]] = Reply::PriorityAck;
  deliver([&] {
    send(&slots[0], SIG_XDI_USER_ACCEPTED);
    send(&slots[1], LSTN_UP, false);
  });
  EXPECT_EQ(transcript, (std::vector<std::string>{"in:a:20", "ans:a:80000020", "in:b:3"}));
  EXPECT_FALSE(adapter->exception.file) << "allowed inside the dispatch";
}

// 0x90000020 is the message 0x20 with 0x80000000, the bit of an answer, and 0x10000000, which
// marks the refusal.
TEST_F(Messages, ARefusalCarriesBothBits) {
  replies[&slots[0]] = Reply::Nack;
  deliver([&] { send(&slots[0], SIG_XDI_USER_ACCEPTED); });
  EXPECT_EQ(transcript, (std::vector<std::string>{"in:a:20", "ans:a:90000020"}));
  EXPECT_STREQ(SigXdi_sdl_fsm_debug_get_message_name(SIG_XDI_USER_ACCEPTED_NACK),
               "SigXdi::SIG_XDI_USER_ACCEPTED_NACK");
}

TEST_F(Messages, ASendWithoutAnswerHandlerFreesItsSlotAtDelivery) {
  deliver([&] { send(&slots[0], LSTN_UP, false); });
  EXPECT_EQ(slots[0].busy, KOVA_IPC_FREE);
  // Using the slot again proves its release: on a slot still busy this send would be lost, as the
  // next test shows.
  deliver([&] { send(&slots[0], LSTN_DOWN, false); });
  EXPECT_EQ(transcript, (std::vector<std::string>{"in:a:3", "in:a:4"}));
}

// Both sends run in one context, so the first is still queued when the second asks for the slot.
// Message 3 survives and message 4 leaves just a log line.
TEST_F(Messages, ASecondSendOnABusySlotIsLost) {
  deliver([&] {
    send(&slots[0], LSTN_UP, false);
    send(&slots[0], LSTN_DOWN, false);
  });
  EXPECT_EQ(transcript, (std::vector<std::string>{"in:a:3"}));
  EXPECT_TRUE(kova.logged("ipc send error (1)"));
}

TEST_F(Messages, MessagesSentDuringACycleGoOutInTheNext) {
  // a's destination sends on c; b is sent behind a: b is delivered before c.
  forwards[&slots[0]] = &slots[2];
  // a sends on and answers within one delivery. The first cycle delivers a and b; c waits for the
  // second and still precedes a's answer.
  replies[&slots[0]] = Reply::Ack;
  deliver([&] {
    send(&slots[0], LSTN_UP);
    send(&slots[1], LSTN_DOWN, false);
  });
  EXPECT_EQ(transcript, (std::vector<std::string>{"in:a:3", "in:b:4", "in:c:7", "ans:a:80000003"}))
      << "the second cycle's send before the first cycle's answer";
}

TEST_F(Messages, TheSyncAnswerComesAfterWhatWasSentBeforeIt) {
  // c is sent while a is being delivered, after the Sync was queued, and still arrives before the
  // Sync's answer: the barrier also covers what earlier messages set off.
  forwards[&slots[0]] = &slots[2];
  deliver([&] {
    send(&slots[0], LSTN_UP, false);
    // The core's own handler takes the Sync, so no "in:b" entry appears. Its answer is 0x52 with
    // the top bit set.
    vorn_kova_send_ipc(adapter, &slots[1], vorn_kova_sync_ipc_input, answered, adapter, nullptr, KOVA_SYNC, 0, 0);
  });
  EXPECT_EQ(transcript, (std::vector<std::string>{"in:a:3", "in:c:7", "ans:b:80000052"}));
  EXPECT_EQ(adapter->sync_slot, nullptr);
}

TEST_F(Messages, AnswersOutOfTurnAreRecordedAsCoreExceptions) {
  // Answering a slot that was never sent: the answer is lost.
  deliver([&] { vorn_kova_ack_ipc(adapter, &slots[3], LSTN_UP); });
  // The slot is still zeroed, so its busy is not 1. The record holds the reason, the core's source
  // line and the name of the answer that was lost.
  EXPECT_STREQ(adapter->exception.note, "busy != 1");
  EXPECT_EQ(adapter->exception.line, 1788);
  EXPECT_STREQ(adapter->exception.message, "SigXdi::LSTN_UP_ACK");
  EXPECT_TRUE(transcript.empty());

  // A priority answer outside the dispatch becomes a normal answer; the first exception stays.
  replies[&slots[0]] = Reply::Keep;
  deliver([&] { send(&slots[0], LSTN_DOWN); });
  ASSERT_EQ(kept, &slots[0]);
  deliver([&] {
    kept->priority_answer = 1;
    vorn_kova_ack_ipc(adapter, kept, kept->msg);
  });
  EXPECT_EQ(transcript, (std::vector<std::string>{"in:a:4", "ans:a:80000004"}));
  EXPECT_STREQ(adapter->exception.note, "busy != 1") << "the first exception is kept";
  // The later fault does not replace the recorded one, so the log is where it shows.
  EXPECT_TRUE(kova.logged("KOVA(101) exception in ../kova_main at 1806 msg:SigXdi::LSTN_DOWN_ACK note:prio ack not allowed"));
}

TEST_F(Messages, AnAnswerToAMessageStillQueuedIsRecordedAndLost) {
  // The destination of a answers b, which was sent in the same cycle but is not delivered yet.
  replies[&slots[1]] = Reply::Ack;
  deliver([&] {
    // b's slot travels as a's destination, which lets a handler without captures reach it.
    vorn_kova_send_ipc(
        adapter, &slots[0],
        [](vorn_kova_ipc* slot) {
          // a has no reply set, so this call only logs it. The early answer to b follows while b
          // is still queued behind a.
          received(slot);
          vorn_kova_ack_ipc(adapter, static_cast<vorn_kova_ipc*>(slot->destination), 9);
        },
        answered, &slots[1], nullptr, 3, 0, 0);
    send(&slots[1], 9);
  });
  EXPECT_STREQ(adapter->exception.note, "answer before delivery");
  EXPECT_EQ(adapter->exception.line, 1788);
  EXPECT_EQ(transcript, (std::vector<std::string>{"in:a:3", "in:b:9", "ans:b:80000009"}))
      << "b is delivered once and answered by its own destination";
  EXPECT_EQ(slots[0].busy, static_cast<vorn_u32>(KOVA_IPC_SENT)) << "a was not answered";
  EXPECT_EQ(slots[1].busy, static_cast<vorn_u32>(KOVA_IPC_FREE));
}

// The result 0 says that LSTN_DOWN left the state alone. The history moves on all the same:
// LSTN_UP becomes the last message and LSTN_DOWN the current one.
TEST(MachineConvention, AStepThatKeepsTheStateStillMovesTheHistory) {
  KovaCore kova;
  vorn_kova_adapter* va = kova.create(101);
  ASSERT_TRUE(va);
  int changed = -1;
  vsim::run("worker", [&] {
    Listen_call_fsm(LSTN_UP, va->listen);
    changed = Listen_call_fsm(LSTN_DOWN, va->listen);
  });
  EXPECT_EQ(changed, 0);
  EXPECT_STREQ(Listen_sdl_fsm_debug_get_last_state_name(va->listen), "LstnIdle");
  EXPECT_EQ(Listen_sdl_fsm_debug_get_last_message(va->listen), static_cast<vorn_u32>(LSTN_UP));
  EXPECT_EQ(Listen_sdl_fsm_debug_get_current_message(va->listen), static_cast<vorn_u32>(LSTN_DOWN));
  vorn_kova_fsm fresh{};
  Listen_init_fsm(0, &fresh, va);
  EXPECT_STREQ(Listen_sdl_fsm_debug_get_last_state_name(&fresh), "Listen::NONE");
}

TEST(MachineConvention, MessageNamesAsEachMachinePrintsThem) {
  struct Case {
    vorn_u32 code;
    const char* sig_usr;
  } cases[] = {
      {SIG_USR_CALL_REQ, "SigUsr::SIG_USR_CALL_REQ"},
      {SIG_USR_CALL_REQ_NACK, "SigUsr::SIG_USR_CALL_REQ_NACK"},
      {KOVA_SYNC_ACK, "SigUsr::KOVA_SYNC_ACK"},
      {IDI_RNR_TO, "SigUsr::IDI_RNR_TO"},
      {72, "SigUsr::UNKNOWN"},
      {LSTN_ADAPTER_UP | VORN_KOVA_ACK_BIT, "SigUsr::UNKNOWN"},  // no named acknowledge
  };
  for (const Case& c : cases)
    EXPECT_STREQ(SigUsr_sdl_fsm_debug_get_message_name(c.code), c.sig_usr) << std::hex << c.code;
  EXPECT_STREQ(ManagementUsr_sdl_fsm_debug_get_message_name(MAN_USR_READ_REQ), "ManagementUsr::MAN_USR_READ_REQ");
  EXPECT_STREQ(NetXdi_sdl_fsm_debug_get_message_name(KOVA_NONE), "NetXdi::KOVA_NONE");
}

}  // namespace
