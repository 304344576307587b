/*
 * Keeps a text table with one line per client address: its failure count and the time of its next
 * permitted attempt. Reserve and Forget read the whole table, change one record and write
 * everything back, so two callers at once could lose an update; this is why both need the login
 * lock. Reserve counts an admitted attempt as wrong before the password is checked, and only a
 * later Forget takes the record away.
 */
#include "login_throttle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

struct Record {
  int failures = 0;
  time_t next = 0;  // the earliest time of the address's next attempt
};

// More addresses than this are not kept: the quietest go first.
const size_t recordsKept = 4096;

std::map<std::string, Record> readRecords(const std::string& file) {
  std::map<std::string, Record> records;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string address;
    Record record;
    long long next = 0;
    if (fields >> address >> record.failures >> next && record.failures > 0) {
      record.next = static_cast<time_t>(next);
      records[address] = record;
    }
  }
  return records;
}

// Replaced whole through a new file, so that a crash never leaves half a table.
void writeRecords(const std::string& file, const std::map<std::string, Record>& records, time_t now) {
  std::multimap<time_t, std::string> byAge;
  for (const auto& [address, record] : records)
    if (now - record.next <= vornLoginThrottle::forgetAfter) byAge.emplace(record.next, address);
  while (byAge.size() > recordsKept) byAge.erase(byAge.begin());
  std::string content;
  for (const auto& [next, address] : byAge) {
    content += address + " " + std::to_string(records.at(address).failures) + " " +
               std::to_string(static_cast<long long>(next)) + "\n";
  }
  if (content.empty()) {
    unlink(file.c_str());  // nobody is slowed down: nothing to keep
    return;
  }
  std::string fresh = file + ".new";
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  if (close(fd) != 0) written = false;
  if (!written || rename(fresh.c_str(), file.c_str()) != 0) unlink(fresh.c_str());
}

}  // namespace

long vorn_login_spacing(int failures) {
  if (failures < 2) return 0;
  // The cap also keeps the shift small, however high the count grows.
  return failures >= 6 ? 16 : 1L << (failures - 2);
}

long vornLoginThrottle::Reserve(const std::string& address, time_t now) {
  std::map<std::string, Record> records = readRecords(file);
  Record& record = records[address];
  if (now - record.next > forgetAfter) record = Record();
  if (record.next > now) return static_cast<long>(record.next - now);
  // Uses the count before this attempt: after 4 earlier failures the next attempt must wait 4
  // seconds, and the one after that 8.
  record.next = now + vorn_login_spacing(record.failures);
  record.failures++;
  writeRecords(file, records, now);
  return 0;
}

void vornLoginThrottle::Forget(const std::string& address, time_t now) {
  std::map<std::string, Record> records = readRecords(file);
  if (records.erase(address) == 0) return;
  writeRecords(file, records, now);
}
