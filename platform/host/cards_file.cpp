/*
 * Reads the text description of the simulated cards into configuration structures. Each line is
 * split into a record word and a map of key=value fields, and the record word picks the function
 * that checks and converts the fields. The helpers report a mistake by throwing a std::logic_error
 * type, which the parser turns into a std::runtime_error with the line number. Order matters for
 * log records, which are attached to a card already read.
 */
#include "cards_file.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace vsim {
namespace {

using Fields = std::map<std::string, std::string>;

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0, so "010" is 8. The fallback
// is returned without a range check.
long number(const Fields& fields, const std::string& key, long fallback, long low, long high) {
  auto it = fields.find(key);
  if (it == fields.end())
    return fallback;
  size_t used = 0;
  long value = std::stol(it->second, &used, 0);
  // std::stol stops at the first character it cannot use; comparing the count rejects a value such
  // as "12x".
  if (used != it->second.size() || value < low || value > high)
    throw std::invalid_argument(key + " out of range");
  return value;
}

std::string text(const Fields& fields, const std::string& key, const std::string& fallback) {
  auto it = fields.find(key);
  return it == fields.end() ? fallback : it->second;
}

// Each item keeps its low 8 bits, so 300 gives 0x2C. An empty list gives no bytes, while an empty
// item between two commas makes std::stoul throw.
std::vector<vorn_u8> bytes(const std::string& list) {
  std::vector<vorn_u8> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    out.push_back(static_cast<vorn_u8>(std::stoul(item, nullptr, 0) & 0xFF));
  return out;
}

// "line-interconnect" (of the card's own calls and with other cards' calls) and "cross-board"
// (support and features) set those bits of the profile's manufacturer words.
line::card_profile profile(const std::string& words) {
  // The bits are or-ed in, so the order of the words and repeats make no difference.
  line::card_profile p;
  std::stringstream in(words);
  std::string word;
  while (std::getline(in, word, ',')) {
    if (word == "line-interconnect")
      p.manufacturer |= line::interconnect_local | line::interconnect_cross;
    else if (word == "cross-board")
      p.manufacturer2 |= line::cross_board_support | line::cross_board_features;
    else
      throw std::invalid_argument("profile is line-interconnect and/or cross-board, not " + word);
  }
  return p;
}

CardConfig card_record(const Fields& f) {
  // A fresh CardConfig supplies the fallbacks, so most keys left out keep the default of their
  // field.
  CardConfig card;
  card.name = text(f, "name", card.name);
  card.type = static_cast<vorn_u8>(number(f, "type", card.type, 0x01, 0x3F));
  card.channels = static_cast<vorn_u8>(number(f, "channels", card.channels, 1, 255));
  card.features = static_cast<vorn_u16>(number(f, "features", card.features, 0, 0xFFFF));
  card.serial = static_cast<vorn_u32>(number(f, "serial", card.serial, 0, 0xFFFFFFFF));
  card.card_type = static_cast<vorn_u32>(number(f, "card_type", card.card_type, 0, 0xFFFF));
  card.logical_number = static_cast<int>(number(f, "logical", card.logical_number, 0, 100));
  card.number = text(f, "number", "");
  card.profile = profile(text(f, "profile", ""));
  if (f.count("extended_features"))
    card.extended_features = bytes(f.at("extended_features"));
  card.state = static_cast<vorn_u32>(number(f, "state", card.state, 0, 0xFFFFFFFF));
  if (f.count("hw_info"))
    card.hardware_info = bytes(f.at("hw_info"));
  if (card.hardware_info.size() > 60)
    throw std::invalid_argument("hw_info longer than 60 bytes");
  if (f.count("pci")) {
    std::stringstream in(f.at("pci"));
    std::string item;
    // Words fill the array from the front; places with no word given keep their default.
    for (size_t i = 0; std::getline(in, item, ','); i++) {
      if (i >= card.pci.size())
        throw std::invalid_argument("more than 9 pci words");
      card.pci[i] = static_cast<vorn_u32>(std::stoul(item, nullptr, 0));
    }
  }
  return card;
}

// A card log block for the card with a logical number: "log logical=1 hex=0102...".
void log_record(const Fields& f, std::vector<CardConfig>& cards) {
  int logical = static_cast<int>(number(f, "logical", 0, 1, 100));
  std::string hex = text(f, "hex", "");
  // Two digits make a byte, so 144 bytes are at most 288 digits. The check for an even count comes
  // first because the loop below takes digits in pairs.
  if (hex.size() % 2 || hex.size() > 2 * 144)
    throw std::invalid_argument("hex must be whole bytes, at most 144");
  std::vector<vorn_u8> block;
  for (size_t i = 0; i < hex.size(); i += 2)
    block.push_back(static_cast<vorn_u8>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  for (CardConfig& card : cards)
    if (card.logical_number == logical) {
      // The block is moved into the first card with this number, and the return keeps the loop
      // from using the emptied block again.
      card.log.push_back(std::move(block));
      return;
    }
  throw std::invalid_argument("log for a card not described before");
}

ConfigRecord config_record(const Fields& f) {
  ConfigRecord record;
  record.kind = static_cast<int>(number(f, "kind", 0, 0, 255));
  record.name = text(f, "name", "");
  record.instance = static_cast<int>(number(f, "instance", 0, 0, 0xFFFF));
  record.path = text(f, "path", "");
  record.type = static_cast<int>(number(f, "type", 0, 0, 255));
  record.value = bytes(text(f, "value", ""));
  // The path is the one field a config record must have; the others fall back to 0 or empty.
  if (record.path.empty())
    throw std::invalid_argument("config without path");
  return record;
}

}  // namespace

CardsFile parse_cards_file(const std::string& content) {
  CardsFile file;
  std::istringstream in(content);
  std::string line;
  // Blank and comment lines are counted too, so the number in an error matches the file.
  for (int line_number = 1; std::getline(in, line); line_number++) {
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#')
      continue;
    try {
      Fields fields;
      std::string word;
      while (words >> word) {
        // Only the first '=' separates, so a value may contain more of them, or be empty. It
        // cannot contain spaces, which end the word. A key given twice keeps its last value.
        size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0)
          throw std::invalid_argument("expected key=value, got " + word);
        fields[word.substr(0, eq)] = word.substr(eq + 1);
      }
      if (kind == "card")
        file.cards.push_back(card_record(fields));
      else if (kind == "config")
        file.config.push_back(config_record(fields));
      else if (kind == "log")
        log_record(fields, file.cards);
      else
        throw std::invalid_argument("unknown record " + kind);
    } catch (const std::logic_error& e) {
      // std::invalid_argument and std::out_of_range, the two that std::stol and std::stoul throw,
      // are both logic errors and so arrive here.
      throw std::runtime_error("line " + std::to_string(line_number) + ": " + e.what());
    }
  }
  return file;
}

CardsFile read_cards_file(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::stringstream content;
  // An empty file sets the stream's fail bit here, but str() still returns an empty string, which
  // parses to no records.
  content << in.rdbuf();
  return parse_cards_file(content.str());
}

}  // namespace vsim
