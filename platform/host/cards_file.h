// The host's description of the simulated cards: one record a line, "word key=value ...".
//   card name=BRI-1 type=0x05 channels=2 logical=1 serial=1001 number=1001 [card_type=N]
//        [features=N] [extended_features=B,B] [state=N] [hw_info=B,B,...] [pci=W,...,W]
//        [profile=line-interconnect,cross-board]
//   config kind=10 name=KOVA101 path=Debug\AutoDumpToSec type=1 value=0x2c,0x01
//   log logical=1 hex=0102...   (a card log block of the card described before)
// Blank lines and lines starting with '#' are ignored.
#pragma once

#include <string>
#include <vector>

#include "card/card.h"

namespace vsim {

struct ConfigRecord {
  int kind = 0;
  std::string name;  // adapter name, or empty to find the value by instance
  int instance = 0;
  std::string path;
  int type = 0;
  std::vector<vorn_u8> value;
};

struct CardsFile {
  std::vector<CardConfig> cards;
  std::vector<ConfigRecord> config;
};

// Throws std::runtime_error naming the line of the first mistake.
CardsFile parse_cards_file(const std::string& text);
CardsFile read_cards_file(const std::string& path);

}  // namespace vsim
