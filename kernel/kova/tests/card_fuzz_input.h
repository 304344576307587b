// The input of kova_card_fuzz (card_fuzz.cpp), as the target reads it and as its seeds are
// written (card_seeds.cpp): one byte of settings, then operations of six bytes {kind, a, b, c,
// length (2 bytes, LE)} with their data. Data shorter than its length is repeated to it (none
// given: a count), so that a short input names an indication of any length.
#pragma once

#include <vector>

#include "vorn_types.h"

namespace kova_fuzz {

enum Setting : vorn_u8 {
  Traces = 0x01,       // the module's traces and its machines' steps are printed (into the sink)
  Overstating = 0x02,  // the card says it wrote a whole indication, whatever room it was given
};

enum Kind : vorn_u8 {
  SigIndication,  // a: which signalling entity of the card, b: Ind
  NetIndication,  // a: which network entity, b: Ind, c: IndCh
  NextRc,         // the card answers its next request b
  LateRc,         // a: which entity, b: Rc, c: RcCh, whether a request waits or not
  Silence,        // a bit 0: the card takes requests and never answers them
  SigRequest,     // a: which client, b: Req; an entity not assigned assigns with the data
  NetRequest,     // a: which client, b: Req, c: ReqCh; not assigned: the ASSIGN naming the client
  Receive,        // a: which client (its network entity from kClients on), b: RNR, c: phase-2 room / 16
  Time,           // a: ticks - 1
  CardPlug,       // the card leaves, or comes back
  Kinds
};

constexpr int kClients = 3;  // signalling clients, each with a network entity of its own
constexpr size_t kHead = 6;

inline void put(std::vector<vorn_u8>& input, Kind kind, vorn_u8 a, vorn_u8 b = 0, vorn_u8 c = 0,
                const std::vector<vorn_u8>& data = {}) {
  input.insert(input.end(), {kind, a, b, c, static_cast<vorn_u8>(data.size()), static_cast<vorn_u8>(data.size() >> 8)});
  input.insert(input.end(), data.begin(), data.end());
}

}  // namespace kova_fuzz
