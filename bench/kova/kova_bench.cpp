// What a virtual adapter costs, on the simulated cards and line in virtual time:
// - N_DATA messages a second through virtual adapter 101 against the same traffic straight to a
//   card, both ways (client requests; card indications), as a ratio;
// - processor time for all 60 channels of two primary-rate cards carrying data at line rate
//   (8000 bytes a second each way) through the virtual adapter, against the same calls straight
//   on the cards; the difference is the virtual adapter's own share;
// - call set-ups a processor-second with 8 listening clients of distinct KEYs.
// Wall time stands beside processor time; both include the stand-in (its kernel threads are
// fibers; each call from the bench into the kernel hands the processor over), which the direct
// runs measure alone.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/core.h"
#include "kernel/sim.h"
#include "kova_adapter.h"
#include "kova_didd.h"
#include "kova_man_members.h"
#include "kova_slots.h"
#include "testing/client_entity.h"
#include "vorn_dbg.h"

namespace {

using vsim::key;

constexpr unsigned long kTick = 2;  // jiffies of one 20 ms tick
constexpr int kTicksPerSecond = 50;
constexpr size_t kLineBytesPerTick = 160;  // 8000 bytes a second

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Measure {
  double cpu = 0, wall = 0;
  template <typename F>
  static Measure of(F&& work) {
    double c = cpu_seconds(), w = wall_seconds();
    work();
    return {cpu_seconds() - c, wall_seconds() - w};
  }
};

// Two primary-rate cards (logical 1: "100"-"129", 2: "200"-"229") on the line, and when `through_kova`
// the module's core with virtual adapter 101 over both; clients reach the adapter or the cards.
class Bench {
 public:
  explicit Bench(bool through_kova) : through_kova_(through_kova) {
    core_ = std::make_unique<vsim::CoreDriver>();
    core_->add_card({.name = "PRI1", .channels = 30, .serial = 1000, .logical_number = 1, .number = "100-129"});
    core_->add_card({.name = "PRI2", .channels = 30, .serial = 2000, .logical_number = 2, .number = "200-229"});
    if (!through_kova)
      return;
    vsim::run("insmod", [&] {
      connect_didd();
      vorn_kova_start_timer();
      adapter_ = vorn_kova_create_adapter(101, 1, nullptr);
      adapter_->filter.created_through_management = 1;
      adapter_->filter.numbers[0] = 1;
      adapter_->filter.numbers[1] = 2;
      vorn_kova_insert_xdi_adapter(adapter_, 1);
      vorn_kova_insert_xdi_adapter(adapter_, 2);
    });
    vsim::settle();
  }
  ~Bench() {
    if (adapter_) {
      vsim::call("destroy", [this] { vorn_kova_destroy_adapter(adapter_); });
      vsim::run("rmmod", [] {
        vorn_kova_stop_timer();
        DbgDeregister();
        disconnect_didd();
      });
    }
    vsim::settle();
    core_.reset();
    clients_.clear();  // nothing holds their blocks any more
  }

  vsim::ClientEntity& client(int card, vorn_u8 type, std::vector<vorn_u8> assign) {
    vorn_request_fn entry =
        adapter_ ? requests[adapter_->adapter_handle].request : core_->cards()[card]->descriptor().request;
    clients_.push_back(std::make_unique<vsim::ClientEntity>(entry));
    clients_.back()->assign(type, std::move(assign));
    return *clients_.back();
  }
  uint32_t far_call(const std::string& called) {
    uint32_t id = 0;
    core_->line_call([&](vsim::line::isdn_line& line) {
      std::string error;
      if (auto call = line.far_call("999", called, 7, &error))
        id = *call;
    });
    vsim::settle();
    return id;
  }
  void far_send(uint32_t call, const std::vector<vorn_u8>& data) {
    core_->line_call([&](vsim::line::isdn_line& line) { line.far_send(call, data); });
  }
  void far_clear(uint32_t call) {
    core_->line_call([&](vsim::line::isdn_line& line) { line.far_clear(call, 0x10); });
    vsim::settle();
  }
  size_t far_take(uint32_t call) {
    size_t n = 0;
    core_->line_call([&](vsim::line::isdn_line& line) { n = line.far_take(call).value_or(std::vector<vorn_u8>{}).size(); });
    return n;
  }

  // A data call from the far end to `called` on card `card`, answered by a listening client with
  // KEY `app`; the data connection up on `*usr_ch`.
  struct Call {
    vsim::ClientEntity* sig;
    vsim::ClientEntity* net;
    uint32_t far;
    vorn_u8 ch;
  };
  bool answer(int card, const std::string& called, Call* out) {
    vsim::ClientEntity& sig = client(card, DSIG_ID, key("B"));
    sig.send(INDICATE_REQ);
    uint32_t far = far_call(called);
    if (!far || !heard(sig, INDICATE_IND))
      return false;
    sig.send(CALL_RES);
    vsim::ClientEntity& net = client(card, NL_ID, {CAI, 1, sig.id(), 0});
    vsim::advance(kTick);
    vorn_u8 ch = 0;
    for (const vsim::ClientEvent& e : net.events())
      if (e.kind == vsim::ClientEvent::Ind && e.code == N_CONNECT)
        ch = e.ch;
    if (!ch)
      return false;
    net.send(N_CONNECT_ACK, ch);
    net.events().clear();
    sig.events().clear();
    *out = {&sig, &net, far, ch};
    return true;
  }
  vsim::Card& card(int n) { return *core_->cards()[n]; }
  vorn_kova_adapter* adapter() { return adapter_; }

 private:
  bool through_kova_;
  std::vector<std::unique_ptr<vsim::ClientEntity>> clients_;
  std::unique_ptr<vsim::CoreDriver> core_;
  vorn_kova_adapter* adapter_ = nullptr;
};

struct Rates {
  double requests_per_s, requests_cpu_us, indications_per_s, indications_cpu_us;
};

// Client N_DATA requests, then card N_DATA indications, one at a time, on one connected call.
bool message_rates(bool through_kova, int count, Rates* out) {
  Bench b(through_kova);
  Bench::Call call;
  if (!b.answer(1, "205", &call))
    return false;
  const std::vector<vorn_u8> payload(32, 0x5A);
  Measure sent = Measure::of([&] {
    for (int i = 0; i < count; i++)
      call.net->send(N_DATA, call.ch, payload);
  });
  call.net->events().clear();
  vsim::advance(count * payload.size() / kLineBytesPerTick * kTick + 10 * kTick);  // the line drains
  vorn_u8 card_id = b.card(1).entities(NL_ID).empty() ? 0 : b.card(1).entities(NL_ID).back();
  Measure indicated = Measure::of([&] {
    for (int i = 0; i < count; i++) {
      b.card(1).indicate(card_id, N_DATA, 1, payload);
      vsim::settle();
      call.net->events().clear();
    }
  });
  *out = {count / sent.wall, sent.cpu / count * 1e6, count / indicated.wall, indicated.cpu / count * 1e6};
  call.net->send(N_DISC, call.ch);
  return true;
}

struct LineLoad {
  double cpu, wall, seconds;
  size_t bytes_each_way;
};

// 60 calls, every one carrying 160 bytes each way every tick for `seconds` of line time.
bool line_rate(bool through_kova, int seconds, LineLoad* out) {
  Bench b(through_kova);
  std::vector<Bench::Call> calls;
  for (int card = 0; card < 2; card++)
    for (int n = 0; n < 30; n++) {
      Bench::Call c;
      std::string called = std::to_string((card + 1) * 100 + n);
      if (!b.answer(card, called, &c)) {
        std::fprintf(stderr, "call to %s not connected\n", called.c_str());
        return false;
      }
      calls.push_back(c);
    }
  const std::vector<vorn_u8> piece(kLineBytesPerTick, 0x33);
  size_t received = 0;
  Measure m = Measure::of([&] {
    for (int t = 0; t < seconds * kTicksPerSecond; t++) {
      for (Bench::Call& c : calls) {
        b.far_send(c.far, piece);
        c.net->send(N_DATA, c.ch, piece);
      }
      vsim::advance(kTick);
      for (Bench::Call& c : calls) {
        for (const vsim::ClientEvent& e : c.net->events())
          if (e.kind == vsim::ClientEvent::Ind && e.code == N_DATA)
            received += e.data.size();
        c.net->events().clear();
      }
    }
  });
  size_t sent_far = 0;
  for (Bench::Call& c : calls)
    sent_far += b.far_take(c.far);
  *out = {m.cpu, m.wall, double(seconds), std::min(received, sent_far)};
  return received > 0 && sent_far > 0;
}

struct Setups {
  double per_cpu_second, per_wall_second;
};

// Each call offered to 8 listening clients of distinct KEYs, answered by one, cleared by the far end.
bool call_setups(bool through_kova, int count, Setups* out) {
  Bench b(through_kova);
  std::vector<vsim::ClientEntity*> listeners;
  for (int i = 0; i < 8; i++)
    listeners.push_back(&b.client(1, DSIG_ID, key(std::string("K") + char('0' + i))));
  int done = 0;
  Measure m = Measure::of([&] {
    for (int n = 0; n < count; n++) {
      for (vsim::ClientEntity* l : listeners) {
        l->events().clear();
        l->send(INDICATE_REQ);
      }
      uint32_t far = b.far_call("210");
      vsim::ClientEntity* winner = listeners[n % listeners.size()];
      if (!heard(*winner, INDICATE_IND))
        continue;
      winner->send(CALL_RES);
      if (heard(*winner, CALL_IND))
        done++;
      b.far_clear(far);
    }
  });
  *out = {done / m.cpu, done / m.wall};
  return done == count;
}

// Keeps the better of two measurements of the same run.
void keep_best(Rates* best, const Rates& r, bool first) {
  if (first) {
    *best = r;
    return;
  }
  best->requests_per_s = std::max(best->requests_per_s, r.requests_per_s);
  best->requests_cpu_us = std::min(best->requests_cpu_us, r.requests_cpu_us);
  best->indications_per_s = std::max(best->indications_per_s, r.indications_per_s);
  best->indications_cpu_us = std::min(best->indications_cpu_us, r.indications_cpu_us);
}

std::string load_average() {
  char text[64] = {0};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(text, sizeof(text), f))
      text[0] = 0;
    std::fclose(f);
  }
  std::string s(text);
  return s.substr(0, s.find(' '));
}

}  // namespace

// Direct and virtual-adapter runs alternate; each figure is the best of its rounds, so that a
// machine busy with other work shows through as little as it can.
int main() {
  // The stand-in runs one kernel context at a time, as the uniprocessor kernel it plays: on one
  // core its hand-overs cost what they cost there, not a wake-up on another core.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof(one), &one);
  const int rounds = 5, messages = 3000;
  std::printf("load average at start: %s; one core; best of %d alternating rounds\n\n", load_average().c_str(),
              rounds);
  Rates direct{}, kova{};
  for (int r = 0; r < rounds; r++) {
    Rates d{}, k{};
    if (!message_rates(false, messages, &d) || !message_rates(true, messages, &k)) {
      std::fprintf(stderr, "no data call\n");
      return 1;
    }
    keep_best(&direct, d, r == 0);
    keep_best(&kova, k, r == 0);
  }
  std::printf("N_DATA, %d messages of 32 bytes each way on one call\n", messages);
  std::printf("%-28s %14s %14s %16s %18s\n", "", "requests/s", "CPU us/request", "indications/s", "CPU us/indication");
  std::printf("%-28s %14.0f %14.1f %16.0f %18.1f\n", "straight to the card", direct.requests_per_s,
              direct.requests_cpu_us, direct.indications_per_s, direct.indications_cpu_us);
  std::printf("%-28s %14.0f %14.1f %16.0f %18.1f\n", "through virtual adapter 101", kova.requests_per_s,
              kova.requests_cpu_us, kova.indications_per_s, kova.indications_cpu_us);
  std::printf("%-28s %14.2f %14.2f %16.2f %18.2f   (goal: at most 2)\n", "cost ratio (kova / direct)",
              direct.requests_per_s / kova.requests_per_s, kova.requests_cpu_us / direct.requests_cpu_us,
              direct.indications_per_s / kova.indications_per_s, kova.indications_cpu_us / direct.indications_cpu_us);

  const int seconds = 10;
  LineLoad line_direct{}, line_kova{};
  for (int r = 0; r < 3; r++) {
    LineLoad d{}, k{};
    if (!line_rate(false, seconds, &d) || !line_rate(true, seconds, &k)) {
      std::fprintf(stderr, "line-rate run failed\n");
      return 1;
    }
    if (r == 0 || d.cpu < line_direct.cpu)
      line_direct = d;
    if (r == 0 || k.cpu < line_kova.cpu)
      line_kova = k;
  }
  std::printf("\n60 channels of two primary-rate cards, 8000 bytes/s each way each, %d s of line time (best of 3)\n",
              seconds);
  std::printf("%-28s %10s %10s %16s %14s\n", "", "CPU s", "wall s", "CPU / line time", "bytes carried");
  std::printf("%-28s %10.2f %10.2f %15.2f%% %14zu\n", "straight on the cards", line_direct.cpu, line_direct.wall,
              100 * line_direct.cpu / seconds, line_direct.bytes_each_way);
  std::printf("%-28s %10.2f %10.2f %15.2f%% %14zu\n", "through virtual adapter 101", line_kova.cpu, line_kova.wall,
              100 * line_kova.cpu / seconds, line_kova.bytes_each_way);
  std::printf("%-28s %10.2f %10.2f %15.2f%%   (goal: under 5%% of one core)\n", "the virtual adapter's share",
              line_kova.cpu - line_direct.cpu, line_kova.wall - line_direct.wall,
              100 * (line_kova.cpu - line_direct.cpu) / seconds);

  const int setups = 200;
  Setups s_direct{}, s_kova{};
  bool ok = true;
  for (int r = 0; r < 3; r++) {
    Setups d{}, k{};
    ok &= call_setups(false, setups, &d);
    ok &= call_setups(true, setups, &k);
    if (d.per_cpu_second > s_direct.per_cpu_second)
      s_direct = d;
    if (k.per_cpu_second > s_kova.per_cpu_second)
      s_kova = k;
  }
  std::printf("\ncall set-ups, each offered to 8 listening clients of distinct KEYs (%d calls, best of 3)\n", setups);
  std::printf("%-28s %18s %18s\n", "", "set-ups/CPU-s", "set-ups/wall-s");
  std::printf("%-28s %18.0f %18.0f\n", "straight to the card", s_direct.per_cpu_second, s_direct.per_wall_second);
  std::printf("%-28s %18.0f %18.0f\n", "through virtual adapter 101", s_kova.per_cpu_second, s_kova.per_wall_second);
  std::printf("%-28s %18.2f %18.2f\n", "cost ratio (kova / direct)", s_direct.per_cpu_second / s_kova.per_cpu_second,
              s_direct.per_wall_second / s_kova.per_wall_second);
  return ok ? 0 : 1;
}
