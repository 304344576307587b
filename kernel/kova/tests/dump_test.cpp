// The status dump of a virtual adapter as its log shows it: every item of a call object and of a
// client entity in its place, the redirect lists byte by byte, and the exceptions at ERR level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kova_diag.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "machine_harness.h"

namespace {

using kova_test::MachineHarness;

// One logged line with its level. The level takes part in the comparison, so the right text logged
// at the wrong level still fails.
struct Line {
  int level;
  std::string text;
  bool operator==(const Line& other) const { return level == other.level && text == other.text; }
};

// GoogleTest finds this by argument lookup and uses it to print a Line when a comparison fails.
// Any level other than ERR is shown as LOG.
void PrintTo(const Line& line, std::ostream* out) { *out << (line.level == DBG_LEVEL_ERR ? "ERR " : "LOG ") << line.text; }

Line log(const std::string& text) { return {DBG_LEVEL_LOG, text}; }
Line err(const std::string& text) { return {DBG_LEVEL_ERR, text}; }

// Expected addresses go through the same %p formatting for objects and for nullptr, so the tests
// do not assume how the platform's C library spells a pointer.
std::string ptr(const void* p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

class Dump : public ::testing::Test {
 protected:
  // Runs `dump` as the worker and gives back the lines it logged.
  std::vector<Line> logged_by(const std::function<void()>& dump) {
    // Settling and then clearing the log, in that order, keeps lines from the setup out of the
    // result; the whole-log comparisons below depend on it.
    vsim::settle();
    harness.kova().core().maint().clear();
    vsim::run("worker", dump);
    std::vector<Line> lines;
    for (const auto& line : harness.kova().core().maint().lines())
      lines.push_back({line.level, line.text});
    return lines;
  }
  // Field changes go through the same "worker" run as the dumps instead of being made directly
  // from the test body.
  void set(const std::function<void()>& change) { vsim::run("worker", change); }

  MachineHarness harness;
};

// Replaces a list's content and sets its length to the exact byte count, a trailing zero included.
// The bytes must fit the list's data array, since the copy goes by the vector's size.
void fill(vorn_kova_ie_list* list, std::vector<vorn_u8> bytes) {
  list->length = static_cast<vorn_u16>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), list->data);
}

TEST_F(Dump, ACallObjectWritesEveryItemInOrder) {
  vsim::ClientEntity& first = harness.client(DSIG_ID);
  vsim::ClientEntity& second = harness.client(DSIG_ID);
  vorn_kova_usr_entity* owner = harness.user(first);
  vorn_kova_usr_entity* other = harness.user(second);
  vorn_kova_xdi_entity* object = harness.call_object();
  ASSERT_TRUE(object && owner && other);
  // The ids the object has before the test overwrites them with 0x41 and 0x22. They are put back
  // at the end, so the made-up ids do not outlive the dump.
  const vorn_u8 unassigned_sig = object->sig_e.Id, unassigned_net = object->net_e.Id;
  set([&] {
    object->owner = owner;
    object->sig_e.Id = 0x41;
    object->net_e.Id = 0x22;
    object->sig_to_set = 1;
    object->net_cleanup_pending = 1;
    object->need_redirect = 1;
    object->L2 = 0x05;
    object->L3 = 0x04;
    object->simulated_conn_state = 1;
    object->redirect_discard_net = 1;
    // Twenty bytes, more than one row of the hex dump holds: the first 16 go on row 0000 and the
    // last four, 02 11 22 00, on row 0010.
    fill(&object->redirect_net, {0x10, 0x02, 0x88, 0x90, 0x7c, 0x03, 0x01, 0x02, 0x03, 0x2c, 0x04,
                                 'A', 'B', 'C', 'D', 0x6c, 0x02, 0x11, 0x22, 0x00});
    fill(&object->redirect_cai, {0x09, 0x80, 0xff, 0x00});
    fill(&object->redirect_data, {0x22, 0x03, 0x01, 0x02, 0x03, 0x00});
    object->last_susp_ch = 3;
    object->n_conn_pending = 2;
    object->net_pend_ipc_cnt = 1;
    object->net_rc_in_use = 1;
    // Slots 0 and 3 are filled with a gap between them, so the dump has to print the slot index
    // and skip the empty slots. Only slot 0 is acknowledged, which is why the expected summary
    // says "ack ready:no".
    object->offered[0] = owner;
    object->offer_acked[0] = 1;
    object->offered[3] = other;
    // The initializer runs state, message, line, previous state, previous message, while the dump
    // prints the line number last.
    object->sig_xdi_exception = {"SigXdiOffered", "SigXdi::SIG_XDI_RC_OK", 3712, "SigXdiIdle",
                                 "SigXdi::SIG_XDI_INDICATE_IND"};
  });

  std::vector<Line> lines = logged_by([&] { vorn_kova_dump_xdi_entity(object); });

  // Ordinary items carry a plus sign before the machine's name and exception lines do not, hence
  // the separate prefix x.
  const std::string s = "    +SigXdi [" + ptr(object) + "] ";
  const std::string n = "    +NetXdi [" + ptr(object) + "] ";
  const std::string x = "    SigXdi [" + ptr(object) + "] ";
  const std::string frame = "    -----------------------------------------------";
  // Items not set above are expected at zero, or at the idle state for the two machines. Ids, L2
  // and L3 and the row offsets appear in hex without a prefix, while list lengths and the
  // exception line are decimal.
  std::vector<Line> expected = {
      log(frame),
      log("    XDI entity [" + ptr(object) + "] status dump"),
      log(frame),
      log(s + "state: SigXdiIdle"),
      log(n + "state: NetXdiIdle"),
      log(s + "in use: 1"),
      log(s + "associated: " + ptr(owner)),
      log(s + "e->Id: 41"),
      log(n + "e->Id: 22"),
      log(s + "Adapter: 1"),
      log(s + "sig_to_set: 1"),
      log(n + "net_xdi_rnr_flag: 0"),
      log(n + "net_entity_in_use: 0"),
      log(n + "net_cleanup_pending: 1"),
      log(s + "listen_active: 0"),
      log(s + "wathdog_active: 0"),
      log(s + "sig_ind_call_detector_operation: 0"),
      log(s + "sig_need_redirect_flag: 1"),
      log(s + "sig_ind_suspended: 0"),
      log(s + "sig_indication_busy: 0"),
      log(n + "net_indication_busy: 0"),
      log(n + "L2: 05, L3: 04"),
      log(n + "net_ind_waiting: 0"),
      log(n + "simulated_connect_state: 1"),
      log(n + "redirect_net_discard_net: 1"),
      log(n + "redirect_net_assign: length 20"),
      log(n + "  0000: 10 02 88 90 7c 03 01 02 03 2c 04 41 42 43 44 6c"),
      log(n + "  0010: 02 11 22 00"),
      log(s + "redirect_discard_cai: 0"),
      log(s + "redirect_cai: length 4"),
      log(s + "  0000: 09 80 ff 00"),
      log(s + "redirect_data: length 6"),
      log(s + "  0000: 22 03 01 02 03 00"),
      log(n + "last_suspended_channel: 3"),
      log(n + "n_connect_pending: 2"),
      log(n + "single_channel: 0"),
      log(n + "net_ipc_pending_count: 1"),
      log(n + "net_ipc_outgoing_rc_in_use: 1"),
      log(s + "bcast list:used, ack ready:no"),
      log(s + "bcast list[0]=" + ptr(owner) + ", ack:1"),
      log(s + "bcast list[3]=" + ptr(other) + ", ack:0"),
      err(x + "xcpt state     : SigXdiOffered"),
      err(x + "xcpt msg       : SigXdi::SIG_XDI_RC_OK"),
      err(x + "prev xcpt state: SigXdiIdle"),
      err(x + "prev xcpt msg  : SigXdi::SIG_XDI_INDICATE_IND"),
      err(x + "xcpt line      : 3712"),
  };
  // Comparing the whole vector also catches an extra, missing or swapped line, so a new item in
  // the dump needs its line added here at the right place.
  EXPECT_EQ(lines, expected);

  set([&] {  // nothing on the card, no client: the adapter frees the object when it goes
    object->offered[0] = object->offered[3] = nullptr;
    object->owner = nullptr;
    object->sig_e.Id = unassigned_sig;
    object->net_e.Id = unassigned_net;
  });
}

TEST_F(Dump, AnObjectOnTheCleanupListWithNoOfferShowsSo) {
  vorn_kova_xdi_entity* object = harness.call_object();
  set([&] {
    // The object has a single link, so it must leave the member's list before it joins the cleanup
    // list. The member pointer is cleared only afterwards, because the removal still reads it.
    vorn_q_remove(&object->member->call_objects, &object->link);
    vorn_q_add_tail(&harness.adapter()->cleanup, &object->link);
    object->member = nullptr;
    object->in_cleanup = 1;
    object->net_xdi_exception = {"NetXdiAssigned", "NetXdi::NET_USR_REMOVE", 88, "NetXdiIdle", "NetXdi::NONE"};
  });
  std::vector<Line> lines = logged_by([&] { vorn_kova_dump_xdi_entity(object); });
  auto has = [&](const Line& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  const std::string s = "    +SigXdi [" + ptr(object) + "] ";
  EXPECT_TRUE(has(log(s + "in use: 0")));
  EXPECT_TRUE(has(log(s + "associated: " + ptr(nullptr))));
  EXPECT_TRUE(has(log(s + "Adapter: NULL")));
  EXPECT_TRUE(has(log(s + "bcast list:empty, ack ready:yes")));
  EXPECT_TRUE(has(log(s + "redirect_cai: length 0"))) << "an empty list has no rows";
  EXPECT_TRUE(has(err("    NetXdi [" + ptr(object) + "] xcpt line      : 88")));
  // Absence matters as much as presence here: no slot lines when nothing is offered, and no SigXdi
  // exception lines when only the NetXdi exception is set.
  for (const Line& line : lines) {
    EXPECT_EQ(line.text.find("bcast list["), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("    SigXdi ["), std::string::npos) << "no SigXdi exception: " << line.text;
  }
  ASSERT_GE(lines.size(), 5u);
  // An exception takes five lines and this one closes the dump, so its first line is fifth from
  // the end. The size check above keeps the unsigned subtraction from wrapping.
  EXPECT_EQ(lines[lines.size() - 5], err("    NetXdi [" + ptr(object) + "] xcpt state     : NetXdiAssigned"));
}

// A length of 65535 must not make the dump read past the array: both the header and the rows have
// to stop at the buffer's size.
TEST_F(Dump, AListLongerThanItsBufferShowsOnlyTheBuffer) {
  vorn_kova_xdi_entity* object = harness.call_object();
  set([&] { object->redirect_data.length = 0xFFFF; });
  std::vector<Line> lines = logged_by([&] { vorn_kova_dump_xdi_entity(object); });
  const std::string s = "    +SigXdi [" + ptr(object) + "] ";
  const size_t size = sizeof(object->redirect_data.data);
  auto header = std::find(lines.begin(), lines.end(), log(s + "redirect_data: length " + std::to_string(size)));
  ASSERT_NE(header, lines.end()) << "the length is the buffer's";
  std::vector<std::string> rows;
  // Rows are the lines after the header that continue the prefix with two more spaces; the next
  // ordinary item ends the run. The cut text keeps those two spaces, which the offset check below
  // expects.
  for (auto row = header + 1; row != lines.end() && row->text.rfind(s + "  ", 0) == 0; ++row)
    rows.push_back(row->text.substr(s.size()));
  // Rounds up to whole rows of 16: 20 bytes would give 35 / 16, so 2 rows.
  ASSERT_EQ(rows.size(), (size + 15) / 16);
  char last[16];
  // Offset of the last row. For 20 bytes it would be 19 / 16 * 16 = 16, printed as 0010;
  // subtracting one first keeps an exact multiple of 16 from pointing at a row that does not
  // exist.
  std::snprintf(last, sizeof(last), "  %04zx:", (size - 1) / 16 * 16);
  EXPECT_EQ(rows.back().rfind(last, 0), 0u) << rows.back();
  // Each byte takes three characters, a space and two hex digits. With 20 bytes the last row would
  // hold 4, so 12 characters after the offset.
  EXPECT_EQ(rows.back().size(), std::string(last).size() + 3 * (size - (size - 1) / 16 * 16));
  set([&] { object->redirect_data.length = 0; });
}

TEST_F(Dump, AClientEntityWritesItsMachinesAndExceptions) {
  vsim::ClientEntity& signalling = harness.client(DSIG_ID);
  vsim::ClientEntity& management = harness.client(MAN_ID);
  vorn_kova_usr_entity* sig = harness.user(signalling);
  vorn_kova_usr_entity* man = harness.user(management);
  set([&] {
    // This request code shows up in the tail line tagged NetUsr, which follows the state lines of
    // both machines.
    sig->sig_e->Req = 0x05;
    sig->sig_usr_exception = {"SigUsrListen", "SigUsr::SIG_XDI_BCAST_SETUP", 1201, "SigUsrIdle", "SigUsr::NONE"};
  });
  // Zeroed and never attached to a client, so the dump finds no machine in it and writes a single
  // UNKNOWN line at ERR level.
  vorn_kova_usr_entity neither{};

  struct Case {
    const char* name;
    vorn_kova_usr_entity* user;
    std::vector<std::string> machines;  // the tags of its state lines, in order
    std::vector<Line> tail;              // what follows the state lines
  };
  const std::string sp = ptr(sig), np = ptr(&neither);
  const Case cases[] = {
      {"signalling", sig, {"SigUsr", "NetUsr"},
       {log("    +NetUsr [" + sp + "] e->Req=05"),
        err("    SigUsr [" + sp + "] xcpt state     : SigUsrListen"),
        err("    SigUsr [" + sp + "] xcpt msg       : SigUsr::SIG_XDI_BCAST_SETUP"),
        err("    SigUsr [" + sp + "] prev xcpt state: SigUsrIdle"),
        err("    SigUsr [" + sp + "] prev xcpt msg  : SigUsr::NONE"),
        err("    SigUsr [" + sp + "] xcpt line      : 1201")}},
      {"management", man, {"ManUsr"}, {}},
      {"neither", &neither, {}, {err("    +???Usr [" + np + "] state: UNKNOWN")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Line> lines = logged_by([&] { vorn_kova_dump_usr_entity(c.user); });
    const std::string frame = "    -----------------------------------------------";
    // Three frame lines, four lines for each machine, then the tail: 3 + 8 + 6 = 17 for the
    // signalling client, 7 for management and 4 for neither. It is fatal on mismatch because the
    // code below indexes lines without checking.
    ASSERT_EQ(lines.size(), 3 + 4 * c.machines.size() + c.tail.size());
    EXPECT_EQ(lines[0], log(frame));
    EXPECT_EQ(lines[1], log("    USR entity [" + ptr(c.user) + "] status dump"));
    EXPECT_EQ(lines[2], log(frame));
    // Runs on through the machines and into the tail, so every line after the frame is checked
    // exactly once. State lines are matched by prefix only, leaving the names themselves open.
    size_t at = 3;
    for (const std::string& tag : c.machines) {
      const std::string head = "    +" + tag + " [" + ptr(c.user) + "] ";
      for (const char* item : {"state: ", "last state: ", "message: ", "last message: "}) {
        EXPECT_EQ(lines[at].level, DBG_LEVEL_LOG);
        EXPECT_EQ(lines[at].text.rfind(head + item, 0), 0u) << lines[at].text;
        EXPECT_GT(lines[at].text.size(), (head + item).size()) << "a name follows";
        at++;
      }
    }
    for (const Line& line : c.tail)
      EXPECT_EQ(lines[at++], line);
  }
}

TEST_F(Dump, TheAdapterStatusListsItsPartsInOrder) {
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  vorn_kova_xdi_entity* object = harness.call_object();
  vorn_kova_adapter* adapter = harness.adapter();
  set([&] {
    // Two separate records: one set with a site and a note, the other saved with states and
    // messages. The status must show both, at ERR level, ahead of the adapter's parts.
    vorn_kova_set_exception(adapter, KOVA_CORE_FILE, "SigXdi::KOVA_NONE", KOVA_SITE_OUT_OF_WIDE_IDS,
                            "out of wide ids", user);
    vorn_kova_save_exception(adapter, "SigUsr", "SigUsrIdle", "SigUsrListen", "SigUsr::NONE", "SigUsr::NONE",
                             user, 12);
  });
  std::vector<Line> lines = logged_by([&] { vorn_kova_view_status(adapter); });
  // Gives the position of the first matching line. A missing line is reported and yields
  // lines.size(), so the order check usually fails as well; a fatal assertion cannot be used in a
  // lambda that returns a value.
  auto index = [&](const Line& line) {
    auto found = std::find(lines.begin(), lines.end(), line);
    EXPECT_NE(found, lines.end()) << line.text;
    return found - lines.begin();
  };
  // The cast from the queue's head holds only while the link is the first field of the structure.
  auto member = reinterpret_cast<vorn_kova_xdi_adapter*>(vorn_q_get_head(&adapter->xdi_adapters));
  char member_line[160];
  std::snprintf(member_line, sizeof(member_line), " +Xdi: [%p] Nr:1 SN:%ld request=%p removed=no", (void*)member,
                (long)member->serial, (void*)member->request);
  // Braced initializers are evaluated left to right, so the positions stand in the order written
  // here, which is the order the status must follow.
  const auto order = {
      index(log("KOVA(101) ----------- STATUS ---------------")),
      index(err("KOVA exception in ../kova_main at 2748 msg:SigXdi::KOVA_NONE note:out of wide ids origin:" +
                ptr(user))),
      index(err("KOVA saved exception:SigUsr state:SigUsrIdle msg:SigUsr::NONE prev state:SigUsrListen prev "
                "msg:SigUsr::NONE ident:" + ptr(user) + " line:12")),
      index(log("Xdi adapter:")),
      index(log(member_line)),
      index(log("  Xdi entities:")),
      index(log("    XDI entity [" + ptr(object) + "] status dump")),
      index(log("  Usr entities:")),
      index(log("    USR entity [" + ptr(user) + "] status dump")),
      index(log("KOVA(101) ----------------------------------")),
  };
  // Other lines may lie between the listed ones, such as the items of each entity dump; only their
  // relative order is fixed.
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(*(order.end() - 1), static_cast<long>(lines.size()) - 1) << "the closing line is the last";
}

}  // namespace
