// Fax between two cards' fax engines (inside the line only). Class 1: each card switches its
// modulation by control elements; a transmitting end's carrier reaches the other end, which
// detects it when it receives on the same modulation, and the frames or data follow at the
// modulation's speed. Class 2: the two engines run T.30 themselves and tell their drivers of each
// step by T.30 records; the page data cross as the card's structured fax file records.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace vsim::line {

using bytes = std::vector<uint8_t>;

// One frame or piece of data on its way; it can be taken from `arrival_us` on.
struct fax1_item {
  bytes data;
  uint64_t arrival_us = 0;
  int confirm_card = 0;  // the sender waits for the final answer until it is taken
  uint8_t confirm_id = 0;
};

// What one end transmits.
struct fax1_signal {
  uint16_t modulation = 0;  // 0: no carrier
  uint64_t on_us = 0;       // the carrier is there from here on (clear to send)
  uint64_t first_us = 0;    // the first frame or data can follow from here (preamble, training)
  uint64_t free_us = 0;     // what is queued has crossed by then
  bool cts_told = false;
  bool carrier_seen = false;  // the other end detected it
  bool stopping = false;      // the idle element came: the carrier drops after the data
  std::deque<fax1_item> items;
  size_t queued = 0;
};

struct fax_leg {
  uint16_t rx_modulation = 0;  // class 1: the modulation it receives on, 0 none
  fax1_signal tx;
  bytes record;  // class 2: the T.30 record its driver gave with the call
};

struct fax_session {
  int fax_class = 0;  // 1 or 2, both ends alike
  fax_leg ends[2];
  // class 2: the sender's DCS is awaited after the receiver's DIS (or the poller's DTC), its
  // training confirmed, pages carried and each one's end confirmed
  enum phase { idle, dis_sent, cfr_wait, pages, post_page, done } phase = idle;
  int sender = 0;  // the end that sends the pages: the caller, or the answerer when the caller polls
  bool first_page = true;
  uint8_t post_page_code = 0;  // the T.30 code of the end of the last page
  bool completed = false;      // the document ended with EOP and was confirmed
  bytes negotiated;
  uint32_t page_rate = 0;  // class 1: bit/s of the last data modulation a sender started
  bytes sff;            // the caller's page data not parsed yet
  bool sff_document = false;  // the document header was seen
  bool sff_ended = false;
  bool first_header_sent = false;
};

}  // namespace vsim::line
