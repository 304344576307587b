// A simulated card's own management tree, as its firmware would serve it: a flat, data-driven
// list of variables whose paths make the directories. Reads answer with management elements
// (0x7F, length, 0x80, type, access, status, size, path length, path, value) ended by a 0 byte.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vorn_types.h"

namespace vsim {

struct CardConfig;

struct CardVariable {
  std::string path;  // backslash-separated
  vorn_u8 type;      // management variable type; 0x01 a directory, 0x02 executable
  vorn_u8 access;    // bit 0 writable
  vorn_u8 size;      // declared size: width of a number, room of a string
  std::vector<vorn_u8> value;
};

class CardManagement {
 public:
  explicit CardManagement(const CardConfig& config);

  // A request's data holds one management element naming the variable. Read: the elements of
  // the variable or of every variable of the directory, with the closing 0; empty when the path
  // names nothing. Write: false when refused. Execute: counts the run.
  std::vector<vorn_u8> read(const std::vector<vorn_u8>& request) const;
  bool write(const std::vector<vorn_u8>& request);
  void execute(const std::vector<vorn_u8>& request);

  // Scripting the card's state: a string or a number variable is set, or added when new.
  void set_text(const std::string& path, const std::string& text);
  void set_number(const std::string& path, vorn_u32 value, vorn_u8 width = 4);
  const CardVariable* find(const std::string& path) const;
  // The last executable entries run, by path, oldest first.
  const std::vector<std::string>& executed() const { return executed_; }
  static constexpr size_t kExecutedKept = 64;
  // What an executed entry does, besides being counted: `action` gets its path.
  void on_execute(std::function<void(const std::string& path)> action) { execute_action_ = std::move(action); }
  // Adds one to a counter variable (a "Statistics" entry).
  void count(const std::string& path);

 private:
  void add(CardVariable variable);
  std::vector<CardVariable> variables_;
  std::vector<std::string> executed_;
  std::function<void(const std::string&)> execute_action_;
};

}  // namespace vsim
