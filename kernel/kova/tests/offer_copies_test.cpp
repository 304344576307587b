// Copies of a card indication made while a call is offered: each copy's answer is matched to the
// copy, also when the client it went to dropped out and the call was offered anew meanwhile, so
// the card indication behind them is released and nobody counts as having answered an offer it
// never saw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine_harness.h"
#include "sig_usr.h"
#include "sig_xdi.h"
#include "sig_xdi_actions.h"

namespace {

using kova_test::MachineHarness;

// The KEY a client's signalling ASSIGN names.
void give_key(vorn_kova_usr_entity* user, const std::string& key) {
  std::vector<vorn_u8> assign = vsim::key(key);
  std::memcpy(user->sig_assign, assign.data(), assign.size());
  user->sig_assign_length = static_cast<vorn_u16>(assign.size());
}

// The call detector alone is offered a call; the card sends an indication (copied to it) and,
// before the copy reaches it, the detector rejects: the ordinary listener is offered the call.
TEST(OfferCopies, ACopyAnsweredAfterTheOfferWasRenewedReleasesTheCardIndication) {
  MachineHarness harness;
  vsim::ClientEntity& detector_client = harness.client(DSIG_ID);
  vsim::ClientEntity& listener_client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* detector = harness.user(detector_client);
  vorn_kova_usr_entity* listener = harness.user(listener_client);
  vorn_kova_xdi_entity* object = harness.call_object();
  harness.hold_request(detector_client, HANGUP, {0});
  vsim::run("worker", [&] {
    give_key(detector, "CA20");
    give_key(listener, "B");
    listener->sig_usr->state = SigUsrListenOn;
    listener->listening = 1;
    detector->sig_usr->state = SigUserIncP;
    detector->xdi = object;
    object->sig_xdi->state = SXdiBCastSent;
    object->call_det_op = 1;
    object->offered[0] = detector;
    object->offer_acked[0] = 1;
    // The card's indication and the detector's rejection reach the object in one pass, the
    // indication first.
    object->cur_ind = INFO_IND;
    object->cur_ind_length = 1;
    object->cur_ind_data[0] = 0;
    object->sig_ind_busy = 1;
    vorn_kova_send_ipc(harness.adapter(), &object->ind_ipc, vorn_kova_sig_xdi_ipc_input, nullptr, object, object,
                       SIG_USR_TUNNELING_IND, 0, 0);
    SigUsr_call_fsm(SIG_USR_HANGUP_REQ, detector->sig_usr);
  });
  vsim::settle();

  EXPECT_TRUE(vsim::heard(listener_client, INDICATE_IND)) << "the ordinary listener is offered the call";
  EXPECT_TRUE(vsim::heard(detector_client, HANGUP));
  EXPECT_STREQ(SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi), "SXdiBCastSent");
  EXPECT_EQ(object->sig_ind_busy, 0u) << "the copy's answer released the card's indication";
  EXPECT_EQ(object->sig_xdi_exception.message, nullptr) << object->sig_xdi_exception.message;

  // The card's next indication is taken, not kept back.
  vorn_entity* e = &object->sig_e;
  vsim::run("card", [&] {
    e->Ind = INFO_IND;
    e->complete = COMPLETE_PHASE1_WHOLE;
    e->RNR = RNR_TAKEN;
    e->RNum = 0;
    sig_xdi_entity_callback(e);
  });
  EXPECT_EQ(e->RNR, RNR_TAKEN);
  EXPECT_EQ(e->RNum, 1);
}

}  // namespace
