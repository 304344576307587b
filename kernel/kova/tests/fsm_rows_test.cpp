// The row convention itself, on a small machine of its own: guards that pass a message on,
// actions that divert to the alternative state (or a row's second alternative), rows of any state and of any message, and the
// exception action for what no row takes.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "kova_fsm.h"
#include "net_usr.h"
#include "sig_usr.h"

namespace {

// Serves as input and as record: the two flags steer the guard and the actions, and each action
// appends its name to `done`, so a test can tell which actions ran and in which order.
struct ToyOwner {
  bool guard_holds = false;
  bool divert = false;
  std::vector<std::string> done;
};

// A zero result passes the message on to the next matching row. The guard leaves no entry in
// `done`, so the record holds actions alone.
int holds(vorn_u32, ToyOwner* owner) { return owner->guard_holds; }
int first(vorn_u32, ToyOwner* owner) {
  owner->done.push_back("first");
  return KOVA_GO_ON;
}
// The entry is made before the decision, so a diverted row still shows "test". What is absent
// afterwards is the "last" of the actions behind it.
int maybe_divert(vorn_u32, ToyOwner* owner) {
  owner->done.push_back("test");
  return owner->divert ? KOVA_DIVERT : KOVA_GO_ON;
}
// Uses guard_holds as its switch, in rows without a guard.
int maybe_second(vorn_u32, ToyOwner* owner) {
  owner->done.push_back("second");
  return owner->guard_holds ? KOVA_DIVERT_SECOND : KOVA_GO_ON;
}
int last(vorn_u32, ToyOwner* owner) {
  owner->done.push_back("last");
  return KOVA_GO_ON;
}
// Has a name of its own so that the record tells the any-state row from ToyBusy's own row for the
// same message, which runs `last`.
int refuse(vorn_u32, ToyOwner* owner) {
  owner->done.push_back("refuse");
  return KOVA_GO_ON;
}
int exception(vorn_u32, ToyOwner* owner) {
  owner->done.push_back("exception");
  return KOVA_GO_ON;
}

// The one list of states, handed to both machine macros below, so a state added here reaches both.
#define TOY_STATES(X) X(ToyIdle, 0) X(ToyBusy, 1) X(ToyDone, 2)
// Has to stand before the tables, which need `Toy_row` and the state names.
VORN_KOVA_MACHINE(Toy, ToyOwner, TOY_STATES)
#define VORN_KOVA_FSM_PREFIX "Toy::"

const Toy_row idle_rows[] = {
    /*       state           message                 guard        actions                          next      alternative */
    KOVA_ROW(ToyIdle,        LSTN_UP,                holds,       (first),                         ToyBusy,  KOVA_NO_ALT),
    KOVA_ROW(ToyIdle,        LSTN_UP,                KOVA_ALWAYS, (last),                          ToyDone,  KOVA_NO_ALT),
    KOVA_ROW(ToyIdle,        LSTN_DOWN,              KOVA_ALWAYS, (first, maybe_divert, last),     ToyBusy,  ToyDone),
    KOVA_ROW(ToyIdle,        NET_XDI_START,          KOVA_ALWAYS, (maybe_divert, last),            ToyBusy,  KOVA_NO_ALT),
    KOVA_ROW(ToyIdle,        SIG_XDI_USER_ACCEPTED,  KOVA_ALWAYS, (maybe_second, last),            ToyBusy,  KOVA_NO_ALT),
    /*         state         message                 guard        actions                              next     alternative second */
    KOVA_ROW_3(ToyBusy,      LSTN_DOWN,              KOVA_ALWAYS, (maybe_divert, maybe_second, last), ToyIdle, ToyDone,    ToyBusy),
};
// Holds ToyBusy's row as well as ToyIdle's. Order matters between the two LSTN_UP rows: with the
// unguarded one first, the guarded one would never be reached.
const Toy_rows toy_idle = KOVA_ROW_SET(idle_rows);

// Order of listing does not decide here. ToyBusy's own SUSPEND row beats the any-state row above
// it, and in ToyDone the any-state SUSPEND row beats the any-message row. A named message thus
// goes before any message, and the exception comes last.
const Toy_row every_state_rows[] = {
    KOVA_ROW(KOVA_ANY_STATE, SIG_XDI_SUSPEND_ENTITY, KOVA_ALWAYS, (refuse),                        KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(ToyBusy,        SIG_XDI_SUSPEND_ENTITY, KOVA_ALWAYS, (last),                          ToyIdle,   KOVA_NO_ALT),
    KOVA_ROW(ToyDone,        KOVA_ANY_MESSAGE,       KOVA_ALWAYS, (),                              ToyDone,   KOVA_NO_ALT),
};
const Toy_rows toy_every_state = KOVA_ROW_SET(every_state_rows);

VORN_KOVA_FSM_DEFINE(Toy, TOY_STATES, exception, &toy_idle, &toy_every_state)

// Rows of one machine cannot be listed in another, nor name another machine's states.
static_assert(!std::is_same_v<SigUsr_rows, NetUsr_rows>);
// Would fail if the states became plain integers or shared one enum, since a state of one machine
// could then stand in another's row.
static_assert(!std::is_convertible_v<NetUsr_state, SigUsr_state>);

// One message sent to a fresh machine: the starting state, the switches, then the expected state
// name and record.
struct StepCase {
  const char* name;
  vorn_u32 state;
  vorn_u32 message;
  bool guard_holds;
  bool divert;
  const char* next;
  std::vector<std::string> done;
};

class RowConvention : public ::testing::TestWithParam<StepCase> {};

TEST_P(RowConvention, TakesTheRowTheTableMeans) {
  const StepCase& c = GetParam();
  ToyOwner owner{c.guard_holds, c.divert, {}};
  vorn_kova_fsm fsm{};
  Toy_init_fsm(c.state, &fsm, &owner);
  int changed = Toy_call_fsm(c.message, &fsm);
  EXPECT_STREQ(Toy_sdl_fsm_debug_get_state_name(&fsm), c.next);
  // `changed` must be exactly 0 or 1 and tells of the state, not of work done: a second divert
  // from ToyBusy to ToyBusy runs two actions and still gives 0.
  EXPECT_EQ(changed, fsm.state != c.state);
  EXPECT_EQ(owner.done, c.done);
}

// Two cases differ by the missing end. A divert without an alternative still stops the row, at
// `next` with {"test"}; a second divert without a second alternative is ignored, so "last" runs
// too.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowConvention,
    ::testing::Values(
        StepCase{"guard_holds", ToyIdle, LSTN_UP, true, false, "ToyBusy", {"first"}},
        StepCase{"failed_guard_passes_to_the_next_row", ToyIdle, LSTN_UP, false, false, "ToyDone", {"last"}},
        StepCase{"actions_run_in_order", ToyIdle, LSTN_DOWN, false, false, "ToyBusy", {"first", "test", "last"}},
        StepCase{"divert_ends_the_row_at_the_alternative", ToyIdle, LSTN_DOWN, false, true, "ToyDone",
                 {"first", "test"}},
        StepCase{"divert_without_alternative_ends_at_next", ToyIdle, NET_XDI_START, false, true, "ToyBusy", {"test"}},
        StepCase{"row_of_any_state_keeps_the_state", ToyIdle, SIG_XDI_SUSPEND_ENTITY, false, false, "ToyIdle",
                 {"refuse"}},
        StepCase{"the_state_s_own_row_comes_first", ToyBusy, SIG_XDI_SUSPEND_ENTITY, false, false, "ToyIdle",
                 {"last"}},
        StepCase{"unlisted_is_the_exception", ToyBusy, LSTN_UP, false, false, "ToyBusy", {"exception"}},
        StepCase{"any_message_row_ignores", ToyDone, LSTN_UP, false, false, "ToyDone", {}},
        StepCase{"three_ends_go_on_to_next", ToyBusy, LSTN_DOWN, false, false, "ToyIdle", {"test", "second", "last"}},
        StepCase{"three_ends_divert_at_the_alternative", ToyBusy, LSTN_DOWN, false, true, "ToyDone", {"test"}},
        StepCase{"three_ends_divert_second_at_the_second", ToyBusy, LSTN_DOWN, true, false, "ToyBusy",
                 {"test", "second"}},
        StepCase{"divert_second_goes_on_in_a_row_without_second", ToyIdle, SIG_XDI_USER_ACCEPTED, true, false,
                 "ToyBusy", {"second", "last"}},
        StepCase{"any_state_row_before_any_message_row", ToyDone, SIG_XDI_SUSPEND_ENTITY, false, false, "ToyDone",
                 {"refuse"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterized cases run under "Rows/RowConvention", so this plain test can share the suite
// name without the fixture.
TEST(RowConvention, TablesAndNamesComeFromTheStateList) {
  vorn_kova_fsm fsm{};
  ToyOwner owner;
  Toy_init_fsm(ToyBusy, &fsm, &owner);
  EXPECT_EQ(Toy_get_fsm_size(), sizeof(vorn_kova_fsm));
  EXPECT_STREQ(Toy_sdl_fsm_debug_get_state_name(&fsm), "ToyBusy");
  EXPECT_STREQ(Toy_sdl_fsm_debug_get_last_state_name(&fsm), "Toy::NONE");
  EXPECT_STREQ(STATES_name_tbl[ToyDone], "ToyDone");
  EXPECT_EQ(STATES_fn_tbl[ToyIdle], &STATES_ToyIdle_proc);
  // No row takes LSTN_UP in ToyBusy, so the exception runs and the state stays. The last state
  // still becomes ToyBusy, because it is noted for each message, not for each change.
  Toy_call_fsm(LSTN_UP, &fsm);
  EXPECT_STREQ(Toy_sdl_fsm_debug_get_last_state_name(&fsm), "ToyBusy");
  // Moves the history on by one message: LSTN_UP becomes the last and LSTN_DOWN the current one.
  Toy_call_fsm(LSTN_DOWN, &fsm);
  EXPECT_EQ(Toy_sdl_fsm_debug_get_last_message(&fsm), static_cast<vorn_u32>(LSTN_UP));
  EXPECT_EQ(Toy_sdl_fsm_debug_get_current_message(&fsm), static_cast<vorn_u32>(LSTN_DOWN));
  EXPECT_STREQ(Toy_sdl_fsm_debug_get_message_name(LSTN_UP), "Toy::LSTN_UP");
}

}  // namespace
