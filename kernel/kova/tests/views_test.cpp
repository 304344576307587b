// The Info and Status views of a virtual adapter's tree, read through the IDI channel while the
// test plays the member watchdogs and the signaling machines by setting their records (the
// cards keep silent, so that the real watchdogs learn nothing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "ect_appl.h"
#include "host/idi_channel.h"
#include "kova_fixture.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_profile.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "man_client.h"
#include "vorn_man.h"

namespace {

using kova_test::idi_paths;
using kova_test::idi_value;
using kova_test::u32_value;
using vsim::IdiClient;

struct Profile {
  int law = 0;  // -1: no law element
  vorn_u32 global = 0, b1 = 0, b2 = 0, b3 = 0, manufacturer = 0, rtp = 0, add_rtp = 0, manufacturer2 = 0;
  int profile_bytes = 64;
};

// A card's LAW/profile indication as the member watchdog stores it.
vorn_kova_ie_list law_indication(const Profile& p) {
  vorn_kova_ie_list list{};
  if (p.law >= 0) {
    const vorn_u8 law[] = {KOVA_ESC_LAW, static_cast<vorn_u8>(p.law)};
    add_ie(&list, ESC, law, sizeof(law));
  }
  std::vector<vorn_u8> profile(1 + p.profile_bytes, 0);
  profile[0] = KOVA_ESC_PROFILE;
  auto put = [&](int offset, vorn_u32 v) {
    if (offset + 4 <= p.profile_bytes)
      std::memcpy(&profile[1 + offset], &v, 4);
  };
  put(KOVA_PROFILE_GLOBAL, p.global);
  put(KOVA_PROFILE_B1, p.b1);
  put(KOVA_PROFILE_B2, p.b2);
  put(KOVA_PROFILE_B3, p.b3);
  put(KOVA_PROFILE_MANUFACTURER, p.manufacturer);
  put(KOVA_PROFILE_RTP, p.rtp);
  put(KOVA_PROFILE_ADD_RTP, p.add_rtp);
  put(KOVA_PROFILE_MANUFACTURER2, p.manufacturer2);
  add_ie(&list, ESC, profile.data(), static_cast<int>(profile.size()));
  return list;
}

vorn_kova_ie_list services_indication(vorn_u32 mask) {
  vorn_kova_ie_list list{};
  add_ie(&list, CAI, reinterpret_cast<const vorn_u8*>(&mask), 4);
  return list;
}

class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dev);
    adapter = kova.create(101);
    ASSERT_TRUE(adapter);
    services = vsim::start_idi_channel({dev, kova.core()});
    man = std::make_unique<IdiClient>(dev, 101);
    ASSERT_TRUE(man->bound());
    ASSERT_EQ(man->assign(), ASSIGN_OK);
    for (auto& card : kova.core().cards())
      card->set_silent(true);
  }
  void TearDown() override {
    man.reset();
    services.reset();
    std::filesystem::remove_all(dev);
    if (adapter)
      kova.destroy(adapter);  // while the client that stays assigned still exists
  }
  void add_members(std::initializer_list<vorn_u32> numbers) {
    for (vorn_u32 number : numbers) {
      ASSERT_EQ(man->write("Cfg\\Adapters\\Adapter", MIF_UINT, u32_value(number)), OK);
      ASSERT_EQ(man->execute("Cfg\\Adapters\\Add"), OK);
    }
    ASSERT_EQ(idi_value(*man, "Status\\XDI\\Count").number(), numbers.size());
  }
  vorn_kova_xdi_adapter* member(int n) {
    vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters);
    while (link && n-- > 0)
      link = vorn_q_get_next(link);
    return reinterpret_cast<vorn_kova_xdi_adapter*>(link);
  }
  // The members' watchdogs go as when their members leave, so that a test places call objects alone.
  void drop_watchdogs() {
    as_worker([&] {
      for (vorn_kova_xdi_adapter* m = member(0); m; m = reinterpret_cast<vorn_kova_xdi_adapter*>(vorn_q_get_next(&m->link)))
        while (vorn_q_link* found = vorn_q_find(&m->call_objects, nullptr, vorn_entity_is_wathdog_active))
          SigXdi_call_fsm(SIG_XDI_ADAPTER_REMOVED, reinterpret_cast<vorn_kova_xdi_entity*>(found)->sig_xdi);
    });
  }
  // Changes records of the adapter as its worker would, while nothing else runs.
  void as_worker(const std::function<void()>& fn) { vsim::run("worker", fn); }
  vorn_u32 number(const std::string& path) { return idi_value(*man, path).number(); }
  std::string text(const std::string& path) { return idi_value(*man, path).text(); }
  bool absent(const std::string& path) { return man->read(path).rc == WRONG_COMMAND; }

  std::unique_ptr<vsim::ClientEntity> client;  // outlives the adapter, as a client driver does
  kova_test::KovaCore kova{{{.name = "BRI", .channels = 2, .features = 0x0B9B, .logical_number = 1},
                            {.name = "PRI", .channels = 30, .features = 0x0A81, .logical_number = 2}}};
  std::string dev = (std::filesystem::temp_directory_path() / ("kova-views-" + std::to_string(getpid()))).string();
  vorn_kova_adapter* adapter = nullptr;
  std::unique_ptr<vsim::DeviceService> services;
  std::unique_ptr<IdiClient> man;
};

TEST_F(Views, InfoOfAVirtualAdapterWithoutMembers) {
  auto info = man->read("Info");
  EXPECT_EQ(idi_paths(info), (std::vector<std::string>{"Info\\Supported Services", "Info\\Channels", "Info\\Features",
                                                       "Info\\CrossBoardSuppSvc", "Info\\CrossBoardSuppFeat",
                                                       "Info\\Logical", "Info\\Serial", "Info\\Name"}))
      << "no member delivered a LAW indication: Law and the profile are absent";
  auto channels = idi_value(*man, "Info\\Channels");
  EXPECT_EQ(channels.type, MIF_UINT);
  EXPECT_EQ(channels.value, (vsim::Bytes{0, 0})) << "two bytes";
  EXPECT_EQ(number("Info\\Features"), 0u);
  EXPECT_EQ(number("Info\\CrossBoardSuppSvc"), 0u);
  EXPECT_EQ(number("Info\\CrossBoardSuppFeat"), 0u);
  EXPECT_EQ(number("Info\\Supported Services"), 0u);
  EXPECT_EQ(number("Info\\Logical"), 101u);
  EXPECT_EQ(number("Info\\Serial"), 1u);
  EXPECT_EQ(text("Info\\Name"), "KOVA");
  EXPECT_TRUE(absent("Info\\Law"));
  EXPECT_EQ(idi_paths(man->read("Status\\XDI")), std::vector<std::string>{"Status\\XDI\\Count"});
  EXPECT_EQ(number("Status\\XDI\\Count"), 0u);
}

TEST_F(Views, InfoCombinesTheMembers) {
  add_members({1, 2});
  EXPECT_EQ(number("Info\\Channels"), 32u);
  EXPECT_EQ(number("Info\\Features"), 0x0B9Bu & 0x0A81u & ~0x0080u) << "AND, without bit 0x0080";
  ASSERT_EQ(man->write("Debug\\ORFeatures", MIF_BOOLEAN, {1, 0, 0, 0}), OK);
  EXPECT_EQ(number("Info\\Features"), (0x0B9Bu | 0x0A81u) & ~0x0080u);
  ASSERT_EQ(man->write("Debug\\ORFeatures", MIF_BOOLEAN, {0, 0, 0, 0}), OK);

  as_worker([&] {
    member(0)->law_ind = law_indication({.law = 0, .global = 0x1, .b1 = 0x3, .b2 = 0x81, .rtp = 0x10});
    member(1)->law_ind = law_indication({.law = 1, .global = 0x3, .b1 = 0x1, .b2 = 0x01, .rtp = 0x30});
    member(0)->supp_srv_ind = services_indication(0x0F);
    member(1)->supp_srv_ind = services_indication(0x05);
    member(0)->channels = 8;  // the watchdog read the profile's B-channel count
  });
  EXPECT_EQ(text("Info\\Law"), "A-Law") << "the first member's law";
  EXPECT_TRUE(kova.logged("KOVA(101) ignore law change from alaw to ulaw for XDI(2)"));
  EXPECT_EQ(number("Info\\Global"), 0x1u);
  EXPECT_EQ(number("Info\\B1"), 0x1u);
  EXPECT_EQ(number("Info\\B2"), 0x01u);
  EXPECT_EQ(number("Info\\RTP Payloads"), 0x10u);
  EXPECT_EQ(number("Info\\Manufacturer"), KOVA_MANUFACTURER_ALWAYS);
  EXPECT_EQ(number("Info\\Supported Services"), 0x05u);
  EXPECT_TRUE(kova.logged("KOVA(101) discard diff. S_SUPPORTED for XDI(2) 0000000f != 00000005"));
  EXPECT_EQ(number("Info\\Channels"), 38u);

  ASSERT_EQ(man->write("Debug\\ORFeatures", MIF_BOOLEAN, {1, 0, 0, 0}), OK);
  EXPECT_EQ(number("Info\\B1"), 0x3u);
  EXPECT_EQ(number("Info\\Global"), 0x3u);
  EXPECT_EQ(number("Info\\Supported Services"), 0x0Fu);

  // Each member as it told its watchdog.
  EXPECT_EQ(text("Status\\XDI\\A1\\Law"), "A-Law");
  EXPECT_EQ(text("Status\\XDI\\A2\\Law"), "u-Law");
  EXPECT_EQ(number("Status\\XDI\\A1\\B1"), 0x3u);
  EXPECT_EQ(number("Status\\XDI\\A2\\Supported Services"), 0x05u);
  EXPECT_EQ(number("Status\\XDI\\A1\\Manufacturer"), 0u) << "not the merged word";
  EXPECT_EQ(number("Status\\XDI\\A1\\Channels"), 8u);
}

TEST_F(Views, AShortProfileGivesItsLawButNoProfileWords) {
  add_members({1, 2});
  as_worker([&] {
    member(0)->law_ind = law_indication({.law = 1, .b1 = 0x7, .profile_bytes = 40});
    member(1)->law_ind = law_indication({.law = -1, .b1 = 0x5});
  });
  EXPECT_EQ(text("Info\\Law"), "u-Law");
  EXPECT_EQ(number("Info\\B1"), 0x5u) << "only the full profile counts";
  EXPECT_TRUE(absent("Status\\XDI\\A1\\B1"));
  EXPECT_TRUE(absent("Status\\XDI\\A2\\Law"));
  EXPECT_TRUE(absent("Status\\XDI\\A1\\Supported Services")) << "no services stored";
}

TEST_F(Views, CrossBoardSupportNeedsEveryMember) {
  add_members({1, 2});
  as_worker([&] {
    member(0)->cross_board_support = 1;
    member(0)->cross_board_features = 0x3;
    member(1)->cross_board_features = 0x1;
  });
  EXPECT_EQ(number("Info\\CrossBoardSuppSvc"), 0u);
  EXPECT_EQ(number("Info\\CrossBoardSuppFeat"), 0x1u);
  as_worker([&] { member(1)->cross_board_support = 1; });
  EXPECT_EQ(number("Info\\CrossBoardSuppSvc"), 1u);
  EXPECT_EQ(number("Status\\XDI\\A1\\CrossBoardSuppFeat"), 0x3u);
}

TEST_F(Views, EachMemberShowsItsCardAndLineStatus) {
  add_members({2});
  as_worker([&] {
    member(0)->layer1_status = 1;
    member(0)->layer2_status = 3;
  });
  auto member_dir = man->read("Status\\XDI\\A1");
  EXPECT_EQ(idi_paths(member_dir),
            (std::vector<std::string>{"Status\\XDI\\A1\\IDI Descr. Type", "Status\\XDI\\A1\\Channels",
                                      "Status\\XDI\\A1\\Layer1", "Status\\XDI\\A1\\Layer2",
                                      "Status\\XDI\\A1\\Features", "Status\\XDI\\A1\\CrossBoardSuppSvc",
                                      "Status\\XDI\\A1\\CrossBoardSuppFeat", "Status\\XDI\\A1\\Logical",
                                      "Status\\XDI\\A1\\Controller", "Status\\XDI\\A1\\Controllers",
                                      "Status\\XDI\\A1\\Card Type", "Status\\XDI\\A1\\Name",
                                      "Status\\XDI\\A1\\Serial"}));
  EXPECT_EQ(number("Status\\XDI\\A1\\IDI Descr. Type"), 0x01u);
  EXPECT_EQ(number("Status\\XDI\\A1\\Layer2"), 3u);
  EXPECT_EQ(number("Status\\XDI\\A1\\Features"), 0x0A81u);
  EXPECT_EQ(text("Status\\XDI\\A1\\Name"), "PRI");
  EXPECT_TRUE(absent("Status\\XDI\\A2"));
}

TEST_F(Views, ExceptionsShowNoneUntilOneIsRecorded) {
  EXPECT_EQ(idi_paths(man->read("Status\\Exception")), std::vector<std::string>{"Status\\Exception\\Xcpt status"});
  EXPECT_EQ(text("Status\\Exception\\Xcpt status"), "NONE");
  EXPECT_EQ(text("Status\\LastException\\Xcpt status"), "NONE");
  ASSERT_EQ(man->execute("Debug\\TestXcpt"), OK);
  EXPECT_EQ(idi_paths(man->read("Status\\Exception")),
            (std::vector<std::string>{"Status\\Exception\\Xcpt message", "Status\\Exception\\Xcpt file",
                                      "Status\\Exception\\Xcpt line", "Status\\Exception\\Xcpt note",
                                      "Status\\Exception\\Xcpt originator"}));
  EXPECT_EQ(text("Status\\Exception\\Xcpt message"), "Message");
  EXPECT_EQ(text("Status\\Exception\\Xcpt file"), "Test");
  EXPECT_EQ(number("Status\\Exception\\Xcpt line"), 1u);
  EXPECT_EQ(text("Status\\Exception\\Xcpt note"), "TestXcpt");
  EXPECT_NE(number("Status\\Exception\\Xcpt originator"), 0u);
  EXPECT_EQ(idi_paths(man->read("Status\\LastException")),
            (std::vector<std::string>{"Status\\LastException\\Owner type", "Status\\LastException\\Last state",
                                      "Status\\LastException\\Prev state", "Status\\LastException\\Last message",
                                      "Status\\LastException\\Prev nessage", "Status\\LastException\\Xcpt line",
                                      "Status\\LastException\\Ident"}));
  EXPECT_EQ(text("Status\\LastException\\Owner type"), "TestXcpt");
  EXPECT_EQ(text("Status\\LastException\\Prev nessage"), "PrevMessage");
  EXPECT_EQ(number("Status\\LastException\\Xcpt line"), 2u);
}

TEST_F(Views, ClientEntitiesAreListedWithTheirMachines) {
  client = std::make_unique<vsim::ClientEntity>(kova_test::KovaCore::entry(adapter));
  client->assign(DSIG_ID);
  ASSERT_EQ(client->last_rc(), ASSIGN_OK);
  EXPECT_EQ(number("Status\\EUsr\\Count"), 2u);
  EXPECT_EQ(idi_paths(man->read("Status\\EUsr")),
            (std::vector<std::string>{"Status\\EUsr\\Count", "Status\\EUsr\\E1", "Status\\EUsr\\E2"}));

  // E1 is the asking management entity.
  EXPECT_EQ(text("Status\\EUsr\\E1\\self"), "yes");
  EXPECT_EQ(text("Status\\EUsr\\E1\\ManState"), "ManUsrAssigned");
  EXPECT_EQ(number("Status\\EUsr\\E1\\ManID"), 2u);
  EXPECT_TRUE(absent("Status\\EUsr\\E1\\SigState"));
  EXPECT_TRUE(absent("Status\\EUsr\\E1\\NetState"));

  // E2 is the signalling client.
  EXPECT_TRUE(absent("Status\\EUsr\\E2\\self"));
  EXPECT_TRUE(absent("Status\\EUsr\\E2\\ManState"));
  EXPECT_EQ(number("Status\\EUsr\\E2\\SigID"), client->id());
  EXPECT_EQ(text("Status\\EUsr\\E2\\PrevSigState"), "SigUsr::NONE");
  EXPECT_EQ(number("Status\\EUsr\\E2\\net_assign_queued"), 0u);
  EXPECT_TRUE(absent("Status\\EUsr\\E2\\NetID")) << "no network entity yet";
  EXPECT_EQ(number("Status\\EUsr\\E2\\associated"), 0u);
  EXPECT_EQ(text("Status\\EUsr\\E2\\Exception\\Xcpt status"), "NONE");

  vorn_kova_usr_entity* user = reinterpret_cast<vorn_kova_usr_entity*>(vorn_q_get_next(vorn_q_get_head(&adapter->usr_entities)));
  as_worker([&] { user->net_usr_exception = {"NetState", "NetMsg", 77, "PrevNet", "PrevMsg"}; });
  EXPECT_EQ(idi_paths(man->read("Status\\EUsr\\E2\\Exception")),
            (std::vector<std::string>{"Status\\EUsr\\E2\\Exception\\NXcpt state",
                                      "Status\\EUsr\\E2\\Exception\\NXcpt message",
                                      "Status\\EUsr\\E2\\Exception\\NXcpt line",
                                      "Status\\EUsr\\E2\\Exception\\NXcpt prev state",
                                      "Status\\EUsr\\E2\\Exception\\NXcpt prev message"}));
  EXPECT_EQ(number("Status\\EUsr\\E2\\Exception\\NXcpt line"), 77u);
  EXPECT_TRUE(absent("Status\\EUsr\\E3"));
}

TEST_F(Views, CallObjectsAreNumberedByMemberThenCleanupList) {
  add_members({1, 2});
  drop_watchdogs();
  vorn_kova_xdi_entity* objects[3];
  as_worker([&] {
    objects[0] = vorn_kova_alloc_xdi_entity(adapter, member(1));
    objects[1] = vorn_kova_alloc_xdi_entity(adapter, member(0));
    objects[2] = vorn_kova_alloc_xdi_entity(adapter, member(0));
    // The first object of member 1 lost its member.
    vorn_q_remove(&member(0)->call_objects, &objects[1]->link);
    vorn_q_add_tail(&adapter->cleanup, &objects[1]->link);
    objects[1]->member = nullptr;
    objects[2]->sig_ind_busy = 1;
    objects[2]->L2 = 0x05;
    objects[2]->channels[1].usr_ch = 7;
    objects[2]->owner = reinterpret_cast<vorn_kova_usr_entity*>(vorn_q_get_head(&adapter->usr_entities));
    objects[2]->sig_xdi_exception = {"SigXdiIdle", "SigXdi::SIG_XDI_RC_OK", 12, "SigXdi::NONE", "SigXdi::UNKNOWN"};
  });
  EXPECT_EQ(idi_paths(man->read("Status\\EXdi")),
            (std::vector<std::string>{"Status\\EXdi\\Count", "Status\\EXdi\\E1", "Status\\EXdi\\E2", "Status\\EXdi\\E3"}));
  EXPECT_EQ(number("Status\\EXdi\\Count"), 3u);
  EXPECT_EQ(number("Status\\EXdi\\E1\\Logical XDI Adapter"), 1u) << "member 1's object first";
  EXPECT_EQ(number("Status\\EXdi\\E2\\Logical XDI Adapter"), 2u);
  EXPECT_TRUE(absent("Status\\EXdi\\E3\\Logical XDI Adapter")) << "on the cleanup list";
  EXPECT_TRUE(absent("Status\\EXdi\\E3\\SigID"));
  EXPECT_EQ(number("Status\\EXdi\\E3\\Ident"), static_cast<vorn_u32>(reinterpret_cast<unsigned long>(objects[1])));

  EXPECT_EQ(text("Status\\EXdi\\E1\\SigState"), "SigXdiIdle");
  EXPECT_EQ(number("Status\\EXdi\\E1\\sig_ind_busy"), 1u);
  EXPECT_EQ(number("Status\\EXdi\\E1\\listen_active"), 0u);
  EXPECT_EQ(number("Status\\EXdi\\E1\\L2"), 0x05u);
  EXPECT_NE(number("Status\\EXdi\\E1\\associated"), 0u);
  EXPECT_EQ(number("Status\\EXdi\\E1\\Net\\Ch02\\usr ch"), 7u);
  EXPECT_EQ(number("Status\\EXdi\\E1\\Net\\Ch16\\state"), 0u);
  auto net = man->read("Status\\EXdi\\E1\\Net");
  ASSERT_EQ(net.elements.size(), 16u);
  EXPECT_EQ(net.elements[15].path, "Status\\EXdi\\E1\\Net\\Ch16");
  EXPECT_EQ(text("Status\\EXdi\\E1\\Exception\\Xcpt message"), "SigXdi::SIG_XDI_RC_OK");
  EXPECT_EQ(number("Status\\EXdi\\E1\\Exception\\Xcpt line"), 12u);
  EXPECT_TRUE(absent("Status\\EXdi\\E1\\Exception\\Xcpt status"));
  EXPECT_EQ(text("Status\\EXdi\\E2\\Exception\\Xcpt status"), "NONE");

  char dumped[64];
  snprintf(dumped, sizeof(dumped), "XDI entity [%p] status dump", static_cast<void*>(objects[2]));
  EXPECT_FALSE(kova.logged(dumped));
  EXPECT_EQ(man->execute("Status\\EXdi\\E1\\DumpStatus"), OK);
  EXPECT_TRUE(kova.logged(dumped));
  EXPECT_EQ(man->execute("Status\\EXdi\\E9\\DumpStatus"), OK) << "names nothing: executes nothing";
}

TEST_F(Views, AnAnswerTooLongForTheBufferKeepsWhatFitsAndRecordsAnException) {
  for (int i = 0; i < 64; i++) {
    char name[32];
    snprintf(name, sizeof(name), "configured-member-name-%08d", i);  // 31 characters
    ASSERT_EQ(man->write("Cfg\\AdaptersByName\\Adapter", MIF_ASCIIZ, kova_test::text_value(name)), OK);
    ASSERT_EQ(man->execute("Cfg\\AdaptersByName\\Add"), OK);
  }
  EXPECT_EQ(number("Cfg\\AdaptersByName\\Count"), 64u);
  auto names = man->read("Cfg\\AdaptersByName");
  EXPECT_EQ(names.rc, OK);
  ASSERT_EQ(names.indications.size(), 1u);
  EXPECT_LE(names.indications[0].size(), 2152u);
  EXPECT_GT(names.elements.size(), 20u);
  EXPECT_LT(names.elements.size(), 4u + 64u) << "the names that did not fit are left out";
  EXPECT_EQ(number("Status\\EUsr\\E1\\Exception\\Xcpt line"), 3328u);
  EXPECT_EQ(text("Status\\EUsr\\E1\\Exception\\Xcpt message"), "ManagementUsr::MAN_USR_READ_REQ");
  EXPECT_TRUE(kova.logged("KOVA(101) ManUsr exception (ManUsrAssigned : ManagementUsr::MAN_USR_READ_REQ)"));
}

TEST_F(Views, NoTransferApplicationRunsYet) {
  EXPECT_EQ(idi_paths(man->read("Status\\ECTAppl")), std::vector<std::string>{"Status\\ECTAppl\\Count"});
  EXPECT_EQ(number("Status\\ECTAppl\\Count"), 0u);
}

// A transfer application started on a call of each member, held before its first request
// reaches the adapter.
TEST_F(Views, TransferApplicationsAreListedWithTheirPartiesAndTheirException) {
  add_members({1, 2});
  drop_watchdogs();
  vorn_kova_xdi_entity* calls[2];
  ect_application* app = nullptr;
  as_worker([&] {
    calls[0] = vorn_kova_alloc_xdi_entity(adapter, member(0));
    calls[1] = vorn_kova_alloc_xdi_entity(adapter, member(1));
    app = ect_appl_create(adapter, nullptr, 0);
    ect_appl_start(app, calls[0], calls[1]);
    vorn_kova_lock(adapter, "test");
    while (vorn_kova_get_entity(&adapter->ring)) {
    }
    vorn_kova_unlock(adapter, "test");
    app->party[ECT_PEER].sig.e.Id = 0x21;
    app->party[ECT_PEER].net.e.Id = 0x22;
    app->party[ECT_PEER].vswitch_state = 3;
  });
  EXPECT_EQ(number("Status\\ECTAppl\\Count"), 1u);
  EXPECT_EQ(idi_paths(man->read("Status\\ECTAppl")),
            (std::vector<std::string>{"Status\\ECTAppl\\Count", "Status\\ECTAppl\\E1"}));
  EXPECT_EQ(idi_paths(man->read("Status\\ECTAppl\\E1")),
            (std::vector<std::string>{"Status\\ECTAppl\\E1\\Ident", "Status\\ECTAppl\\E1\\State",
                                      "Status\\ECTAppl\\E1\\PrevState", "Status\\ECTAppl\\E1\\Message",
                                      "Status\\ECTAppl\\E1\\PrevMessage", "Status\\ECTAppl\\E1\\Disconnect",
                                      "Status\\ECTAppl\\E1\\InitiatorParty", "Status\\ECTAppl\\E1\\PeerParty"}))
      << "no return code, no rejection, no exception yet";
  EXPECT_EQ(number("Status\\ECTAppl\\E1\\Ident"), static_cast<vorn_u32>(reinterpret_cast<unsigned long>(app)));
  EXPECT_EQ(text("Status\\ECTAppl\\E1\\State"), "EctSigAssignPending");
  EXPECT_EQ(text("Status\\ECTAppl\\E1\\PrevState"), "EctAppl::NONE");
  EXPECT_EQ(number("Status\\ECTAppl\\E1\\InitiatorParty\\XdiIdent"),
            static_cast<vorn_u32>(reinterpret_cast<unsigned long>(calls[0])));
  EXPECT_TRUE(absent("Status\\ECTAppl\\E1\\InitiatorParty\\NetID")) << "no network entity";
  EXPECT_EQ(number("Status\\ECTAppl\\E1\\PeerParty\\SigID"), 0x21u);
  EXPECT_EQ(number("Status\\ECTAppl\\E1\\PeerParty\\NetID"), 0x22u);
  EXPECT_EQ(number("Status\\ECTAppl\\E1\\PeerParty\\VSwitchState"), 3u);
  EXPECT_TRUE(absent("Status\\ECTAppl\\E1\\Exception"));
  EXPECT_TRUE(absent("Status\\ECTAppl\\E2"));

  as_worker([&] {
    ect_appl_exception_w_line(SIG_XDI_HANGUP_IND, app, ECT_SITE_UNEXPECTED);
    app->s_service_rejected = 1;
    app->s_service_result_seen = 1;
    app->s_service_result = 0x34;
  });
  EXPECT_EQ(text("Status\\ECTAppl\\E1\\Exception\\Xcpt message"), "EctAppl::SIG_XDI_HANGUP_IND");
  EXPECT_EQ(number("Status\\ECTAppl\\E1\\Exception\\Xcpt line"), 66u);
  EXPECT_EQ(text("Status\\ECTAppl\\E1\\Exception\\Xcpt prev state"), "EctAppl::NONE");
  EXPECT_EQ(number("Status\\ECTAppl\\E1\\ReturnCode"), 0x34u);
  EXPECT_EQ(number("Status\\ECTAppl\\E1\\SServiceRejected"), 1u);

  // The join is under way: the disconnect waits for it.
  EXPECT_EQ(man->execute("Status\\ECTAppl\\E1\\Disconnect"), OK);
  EXPECT_TRUE(app->disconnect_requested);
}

}  // namespace
