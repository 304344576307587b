// A scripted stand-in for the host's IDI channel (DIR/VornsIDI) that records every request.
#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using IdiBytes = std::vector<unsigned char>;

class FakeIdi {
 public:
  // The messages that answer one request (none: the request is dropped).
  using Script = std::function<std::vector<IdiBytes>(int adapter, const IdiBytes& request)>;

  // Serves dir/VornsIDI for the adapters given; its thread never takes SIGALRM.
  FakeIdi(const std::string& dir, std::set<int> adapters, Script script);
  ~FakeIdi();

  // The name and serial word the features block of adapter carries ("FAKE<n>" and 7 unless set).
  void set_identity(int adapter, const std::string& name, unsigned int serial);
  // The B-channel count the features block of adapter carries (0 unless set).
  void set_channels(int adapter, unsigned int count);
  // Requests after the binding and the features request, in arrival order.
  std::vector<IdiBytes> requests();
  int connections_closed();

  static IdiBytes return_code(unsigned int rc);
  static IdiBytes indication(const IdiBytes& elements);
  static IdiBytes element(const std::string& path, unsigned char type, unsigned char attribute, unsigned char size,
                          const IdiBytes& value);
  // The request's code (ASSIGN 1, read 2, write 3, execute 4) and its element's path.
  static unsigned int code_of(const IdiBytes& request);
  static std::string path_of(const IdiBytes& request);
  static IdiBytes value_of(const IdiBytes& request);
  // Answers ASSIGN with 0xEF, every other request with 0xFF.
  static std::vector<IdiBytes> accept(const IdiBytes& request);

 private:
  void serve();
  std::string path;
  std::set<int> adapters;
  Script script;
  int listener = -1;
  int wake[2] = {-1, -1};
  std::mutex mutex;
  std::vector<IdiBytes> recorded;
  std::map<int, std::pair<std::string, unsigned int>> identities;
  std::map<int, unsigned int> channels;
  int closed = 0;
  std::thread thread;
};
