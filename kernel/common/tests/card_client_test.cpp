// The client side both modules share: synchronous requests to a card, the directory walk, and
// serving management requests with two-phase indications.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "card/core.h"
#include "kernel/sim.h"
#include "vorn_card_client.h"
#include "vorn_man_serve.h"

namespace {

// The name is first asked for with room for 4 bytes, which leaves three characters and the
// terminator.
TEST(CardClient, SynchronousRequestsReadWhatTheCardAnswers) {
  vsim::CoreDriver core;
  vsim::CardConfig config;
  config.name = "CARD-B";
  config.serial = 4711;
  config.features = 0x0123;
  config.card_type = 9;
  config.logical_number = 3;
  config.controller = 2;
  config.controllers = 4;
  config.extended_features = {VORN_EXTENDED_FEATURE_VALID | VORN_EXTENDED_FEATURE_WIDE_ID};
  vorn_request_fn request = core.add_card(config).descriptor().request;
  char name[8];
  vorn_u32 controller = 0, controllers = 0;
  // Requests to the simulated card are made inside vsim::run; the two controller values are
  // captured by reference and checked once it has returned.
  vsim::run("test", [&] {
    vorn_card_get_name(request, name, 4);
    EXPECT_STREQ(name, "CAR") << "cut to the caller's room";
    vorn_card_get_name(request, name, sizeof(name));
    EXPECT_STREQ(name, "CARD-B");
    EXPECT_EQ(vorn_card_get_serial(request), 4711u);
    EXPECT_EQ(vorn_card_get_features(request), 0x0123);
    EXPECT_EQ(vorn_card_get_card_type(request), 9u);
    EXPECT_EQ(vorn_card_get_logical_nr(request, &controller, &controllers), 3u);
    EXPECT_EQ(vorn_card_get_extended_features(request), VORN_EXTENDED_FEATURE_VALID | VORN_EXTENDED_FEATURE_WIDE_ID);
  });
  EXPECT_EQ(controller, 2u);
  EXPECT_EQ(controllers, 4u);
}

// Leaves the request block untouched, so whatever a caller reads back is what it put there itself
// before the call.
void ignores_everything(vorn_entity*) {}

// The results must come from values preset by the client. The name starts as "x" to show that it
// is emptied, and the null pointers show that both controller outputs are optional.
TEST(CardClient, AnAdapterThatDoesNotAnswerGivesZeroes) {
  char name[8] = "x";
  EXPECT_EQ(vorn_card_get_extended_features(ignores_everything), 0);
  EXPECT_EQ(vorn_card_get_serial(ignores_everything), 0u);
  EXPECT_EQ(vorn_card_get_logical_nr(ignores_everything, nullptr, nullptr), 0u);
  vorn_card_get_name(ignores_everything, name, sizeof(name));
  EXPECT_STREQ(name, "");
}

// The callbacks are plain functions, so they record into globals; a test that checks one of these
// lists clears it first.
std::vector<vorn_u8> notified;
int on_notify(void*, vorn_adapter_descriptor* d, int) {
  notified.push_back(d->type);
  return 0;
}
std::vector<vorn_u8> maints;
void on_maint(const vorn_adapter_descriptor* d) { maints.push_back(d->type); }

// Follows a connection through its whole life: registering, a notification for a card added later,
// and disconnecting. The client count of the directory shows that the registration really exists
// and is really removed.
TEST(Directory, ConnectRegistersForNotificationsAndAttachesTheMaintenanceDriver) {
  vsim::CoreDriver core;
  notified.clear();
  maints.clear();
  // A copy of the entries taken before the card is added, so the card's type can reach the test
  // only through on_notify.
  std::vector<vorn_adapter_descriptor> table = core.directory().entries();
  table.push_back({0x05, 2, 1, nullptr});  // empty entries are passed over
  void* handle = nullptr;
  int connected = 0;
  vsim::run("test", [&] {
    connected = vorn_didd_connect(table.data(), static_cast<int>(table.size()), on_notify, on_maint, &handle);
  });
  EXPECT_EQ(connected, 1);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(maints, std::vector<vorn_u8>{IDI_DIMAINT});
  EXPECT_EQ(core.directory().notification_clients(), 1u);
  core.add_card({});
  // Lets the simulation finish its pending work before the notification is checked.
  vsim::settle();
  EXPECT_EQ(notified, std::vector<vorn_u8>{0x01});
  vsim::run("test", [&] { vorn_didd_disconnect(&handle); });
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(core.directory().notification_clients(), 0u);
  vsim::run("test", [&] { vorn_didd_disconnect(&handle); });  // twice is harmless
  // The connection leaves its mark in the global DAdapter, which would otherwise carry over into
  // later tests.
  std::memset(&DAdapter, 0, sizeof(DAdapter));
}

// The maintenance driver is still reported when no directory is found: the two results are
// independent, and only the return value and the handle tell whether there is a connection.
TEST(Directory, NoDirectoryAdapterMeansNotConnected) {
  maints.clear();
  vorn_adapter_descriptor table[] = {{IDI_DIMAINT, 0, 0, ignores_everything}, {0x01, 2, 1, ignores_everything}};
  void* handle = nullptr;
  EXPECT_EQ(vorn_didd_connect(table, 2, on_notify, on_maint, &handle), 0);
  EXPECT_EQ(maints.size(), 1u);
  EXPECT_EQ(handle, nullptr);
}

// Answers at once by setting the return code in the block, as opposed to ignores_everything, which
// gives no answer.
void refuses_registration(vorn_entity* e) { e->Rc = WRONG_COMMAND; }

// The order of the table matters: the directory stands before the maintenance driver, so an empty
// `maints` proves that the walk stopped at the refusal.
TEST(Directory, ARefusedRegistrationEndsTheWalk) {
  maints.clear();
  vorn_adapter_descriptor table[] = {{IDI_DADAPTER, 0, 0, refuses_registration},
                                     {IDI_DIMAINT, 0, 0, ignores_everything}};
  void* handle = nullptr;
  EXPECT_EQ(vorn_didd_connect(table, 2, on_notify, on_maint, &handle), 0);
  EXPECT_TRUE(maints.empty()) << "nothing after the refusal is taken";
  EXPECT_EQ(handle, nullptr);
  std::memset(&DAdapter, 0, sizeof(DAdapter));
}

// A client that answers phase 1 as told, and records both calls.
struct Client {
  // Must stay the first member: the callback receives only this block and casts its address back
  // to the Client.
  vorn_entity e{};
  int rnr = 0;
  std::vector<int> rooms;  // phase 2 buffers; empty: takes the look-ahead
  std::vector<std::vector<vorn_u8>> buffers;
  // Members rather than locals of the callback, because phase 2 data is written through them after
  // the phase 1 call has returned.
  std::vector<vorn_buffer_descr> descriptors;
  std::vector<int> completes;
  std::vector<vorn_u8> lookahead;
  // In phase 1 it copies the look-ahead, which does not outlive the call, and then answers with
  // RNR, with buffers, or with neither, which accepts the look-ahead as enough. Phase 2 is only
  // recorded.
  static void callback(vorn_entity* e) {
    Client* c = reinterpret_cast<Client*>(e);
    c->completes.push_back(e->complete);
    if (e->complete == COMPLETE_PHASE2)
      return;
    // The look-ahead begins with its length in two bytes, low byte first; the data follows at
    // offset 2.
    int n = e->RBuffer[0] | (e->RBuffer[1] << 8);
    c->lookahead.assign(e->RBuffer + 2, e->RBuffer + 2 + n);
    e->RNR = static_cast<vorn_u8>(c->rnr);
    // Not ready takes precedence over `rooms`: no buffers are offered, even if the case lists
    // some.
    if (c->rnr || c->rooms.empty())
      return;
    c->buffers.clear();
    c->descriptors.clear();
    for (int room : c->rooms)
      c->buffers.emplace_back(room);
    for (auto& b : c->buffers)
      c->descriptors.push_back({static_cast<vorn_u16>(b.size()), 0, b.data()});
    e->R = c->descriptors.data();
    e->RNum = static_cast<vorn_u8>(c->descriptors.size());
  }
};
// Guards the cast in Client::callback; a member placed before `e` would shift the address.
static_assert(offsetof(Client, e) == 0, "the block comes first");

std::vector<std::string> phases;
// Joins kind and number into one string, so a refusal with RNR 2 reads "M-RNR2" and a whole
// delivery in phase 2 ends with "M2".
void watch(void*, vorn_entity*, const char* kind, int number) { phases.push_back(kind + std::to_string(number)); }

// One delivery: the length sent and the client's answer, then the expected `complete` value of
// each callback and the expected observer steps.
struct PhaseCase {
  const char* name;
  int length;
  int rnr;
  std::vector<int> rooms;
  std::vector<int> completes;
  std::vector<std::string> phases;
};

class IndicationTest : public ::testing::TestWithParam<PhaseCase> {};

// Sends one indication and compares what the client saw, what the observer saw and what is left in
// the block.
TEST_P(IndicationTest, DeliversInTheTwoPhases) {
  const PhaseCase& c = GetParam();
  Client client;
  client.e.callback = Client::callback;
  client.rnr = c.rnr;
  client.rooms = c.rooms;
  // Multiples of 7 modulo 256 repeat only after 256 bytes, so a shifted or misplaced copy shows up
  // in the comparison.
  std::vector<vorn_u8> data(c.length);
  for (int i = 0; i < c.length; i++)
    data[i] = static_cast<vorn_u8>(i * 7);
  phases.clear();
  man_ind_observer observer{watch, nullptr, 1};
  man_deliver_indication(&client.e, MAN_INFO_IND, data.data(), c.length, &observer);
  EXPECT_EQ(client.completes, c.completes);
  EXPECT_EQ(phases, c.phases);
  // RLength gives the full length even when the look-ahead holds only its first part.
  EXPECT_EQ(client.e.RLength, c.length);
  EXPECT_EQ(client.e.RNR, 0) << "a not-ready answer is not left behind";
  int ahead = c.length < VORN_LOOKAHEAD_MAX ? c.length : VORN_LOOKAHEAD_MAX;
  EXPECT_EQ(client.lookahead, std::vector<vorn_u8>(data.begin(), data.begin() + ahead));
  // Two callbacks mean that phase 2 took place.
  if (c.completes.size() == 2) {
    // The descriptors' lengths now say how much of each buffer was filled: 400 bytes over two
    // buffers of 250 are 250 and 150.
    std::vector<vorn_u8> got;
    for (int i = 0; i < client.e.RNum; i++)
      got.insert(got.end(), client.buffers[i].begin(), client.buffers[i].begin() + client.descriptors[i].length);
    EXPECT_EQ(got, data) << "phase 2 carries the whole indication";
  }
}

// The lengths 270 and 271 stand on either side of the look-ahead's limit. In `completes`, 1 is a
// phase 1 holding everything, 0 one holding only a part, and 2 is phase 2. The not-ready case
// lists a buffer of 100 to show that it is never used.
INSTANTIATE_TEST_SUITE_P(
    Lengths, IndicationTest,
    ::testing::Values(PhaseCase{"whole_in_lookahead", 270, 0, {}, {1}, {"M0", "M1"}},
                      PhaseCase{"one_more_than_lookahead", 271, 0, {300}, {0, 2}, {"M0", "M2"}},
                      PhaseCase{"over_two_buffers", 400, 0, {250, 250}, {0, 2}, {"M0", "M2"}},
                      PhaseCase{"not_ready_loses_it", 20, 1, {100}, {1}, {"M0", "M-RNR1"}},
                      PhaseCase{"discard", 20, 2, {}, {1}, {"M0", "M-RNR2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each record describes one field, and the structure's own offsets locate it, so padding does not
// matter.
TEST(ReadField, NumbersBooleansAndStringsByOffset) {
  struct {
    vorn_u16 number;
    // Only the middle byte is set, so looking at the first byte alone would give false.
    vorn_u8 flag[3];
    char text[8];
  } record = {0x1234, {0, 2, 0}, "abc"};
  man_var number{"n", MIF_UINT, 0, 0, 2, {}, {}, 0, 0};
  man_var flag{"f", MIF_BOOLEAN, 0, 0, 3, {}, {}, 0, 0};
  man_var text{"t", MIF_ASCIIZ, 0, 0, 8, {}, {}, 0, 0};
  man_var wide{"w", MIF_UINT, 0, 0, 8, {}, {}, 0, 0};
  // Its length of 4 passes the size check, so the refusal comes from the type; `wide` has an
  // accepted type and fails on its 8 bytes.
  man_var other{"o", MIF_IP, 0, 0, 4, {}, {}, 0, 0};
  // Preset to all ones so that bytes left over above a 2-byte number would show.
  vorn_u32 scratch = 0xFFFFFFFF;
  EXPECT_EQ(man_read_field(&scratch, &record, offsetof(decltype(record), number), &number, 0), &scratch);
  EXPECT_EQ(scratch, 0x1234u) << "the rest of the scratch is cleared";
  EXPECT_EQ(man_read_field(&scratch, &record, offsetof(decltype(record), flag), &flag, 0), &scratch);
  EXPECT_EQ(scratch, 1u);
  // The same string field gives nothing without `string_in_place` and its own address inside the
  // structure with it; the scratch is not used for strings.
  EXPECT_EQ(man_read_field(&scratch, &record, offsetof(decltype(record), text), &text, 0), nullptr);
  EXPECT_EQ(man_read_field(&scratch, &record, offsetof(decltype(record), text), &text, 1), record.text);
  EXPECT_EQ(man_read_field(&scratch, &record, 0, &wide, 1), nullptr);
  EXPECT_EQ(man_read_field(&scratch, &record, 0, &other, 1), nullptr);
}

// A request's pieces are gathered whole or not at all: a destination already holding something
// keeps it when the pieces together would not fit.
TEST(TransmitPieces, GatheredWholeOrNotAtAll) {
  // The pieces add up to 6 + 0 + 5 = 11 bytes. With room for 10 the first piece alone would fit,
  // so an unchanged area proves that the total is checked before anything is copied. The empty
  // piece has a null pointer and must not stop the gathering.
  std::vector<vorn_u8> first(6, 0xA1), second(5, 0xB2), kept = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  vorn_buffer_descr pieces[3] = {{6, 0, first.data()}, {0, 0, nullptr}, {5, 0, second.data()}};
  vorn_entity e{};
  e.XNum = 3;
  e.X = pieces;
  std::vector<vorn_u8> area = kept;
  EXPECT_EQ(vorn_copy_xdescr(area.data(), 10, &e), -1);
  EXPECT_EQ(area, kept) << "nothing written";
  area.assign(11, 0);
  EXPECT_EQ(vorn_copy_xdescr(area.data(), 11, &e), 11);
  EXPECT_EQ(area, (std::vector<vorn_u8>{0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xA1, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2}));
}

}  // namespace
