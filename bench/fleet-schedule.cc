// The load a fleet of qel-gate processes started together puts on the service, computed with the
// gate's own poll schedule on simulated clocks (no processes, no requests, no sleeping).
//
// 1,000 gates start within the first second, at random moments, as the pipelines of one push do.
// Each launches a run that lasts 300 s and polls it with --delay 5 until a poll finds it ended;
// every request takes 50 ms. The program counts the requests the service gets in each second
// and, from 60 s on (when the fleet has settled) until the first run ends, prints the mean and
// the peak per second and their ratio: once with no jitter, once with the default of 20%, and
// once, for scale, for the same number of requests at independent random moments.
//
// Usage: fleet-schedule [SEED]  (a fixed seed by default, so that the figures repeat)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pkg/env/clock.h"
#include "gate/schedule.h"

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr int kGates = 1000;
constexpr seconds kDelay{5};
constexpr seconds kTimeout{1800};   // qel-gate's default
constexpr seconds kRunLength{300};  // from its launch to its end
constexpr milliseconds kRequestTime{50};
constexpr seconds kSettle{60};  // the first seconds, left out of the figures
constexpr nanoseconds kStartSpread{seconds(1)};
// The target for the default jitter: a peak near the mean, as at random moments.
constexpr double kPeakToMeanMax = 1.25;

// One gate's time, moved by hand.
class SimClock final : public qel::Clock {
 public:
  steady_clock::time_point Now() override { return now; }
  std::chrono::system_clock::time_point WallNow() override {
    return std::chrono::system_clock::time_point(now.time_since_epoch());
  }
  steady_clock::time_point now{};
};

// Requests the service got in each whole second since the fleet started.
using Counts = std::vector<int64_t>;

void Count(Counts& counts, nanoseconds at) {
  auto second = static_cast<size_t>(std::chrono::floor<seconds>(at).count());
  if (second >= counts.size()) counts.resize(second + 1, 0);
  ++counts[second];
}

// Each gate with its own random source, as each process seeds its own; the sources are seeded
// from `seed` and the gate's number so that a run of this program can be repeated.
Counts Fleet(int jitter_percent, const std::vector<nanoseconds>& starts, uint64_t seed) {
  Counts counts;
  for (size_t gate = 0; gate < starts.size(); ++gate) {
    std::seed_seq seeds{seed, uint64_t{gate}, uint64_t(jitter_percent)};
    std::mt19937_64 engine(seeds);
    std::uniform_real_distribution<double> uniform;
    SimClock clock;
    clock.now += starts[gate];
    const steady_clock::time_point start = clock.now;
    qel::gate::Schedule schedule({.delay = kDelay, .jitter_percent = jitter_percent},
                                 start + kTimeout, clock, [&] { return uniform(engine); });
    Count(counts, clock.now.time_since_epoch());  // the launch
    clock.now += kRequestTime;
    for (;;) {  // the first poll follows the launch at once
      const steady_clock::time_point sent = clock.now;
      Count(counts, sent.time_since_epoch());
      clock.now += kRequestTime;
      if (sent - start >= kRunLength) break;  // this poll finds the run ended
      schedule.Answered();
      qel::gate::NextStep step = schedule.Next();
      if (step.kind != qel::gate::NextStep::Kind::kWait) break;
      clock.now += step.wait;
    }
  }
  return counts;
}

// `total` requests at independent moments, evenly spread from 0 to `span`.
Counts RandomMoments(int64_t total, nanoseconds span, uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<int64_t> moment(0, span.count() - 1);
  Counts counts;
  for (int64_t i = 0; i < total; ++i) Count(counts, nanoseconds(moment(engine)));
  return counts;
}

struct Figures {
  int64_t requests = 0;    // in the window
  double mean = 0;         // per second
  int64_t peak = 0;        // in one second
  int64_t early_peak = 0;  // in one second before the window
};

// The requests in the whole seconds [from, to).
Figures Measure(const Counts& counts, size_t from, size_t to) {
  Figures f;
  for (size_t s = from; s < to; ++s) {
    int64_t n = s < counts.size() ? counts[s] : 0;
    f.requests += n;
    f.peak = std::max(f.peak, n);
  }
  for (size_t s = 0; s < from && s < counts.size(); ++s) {
    f.early_peak = std::max(f.early_peak, counts[s]);
  }
  f.mean = static_cast<double>(f.requests) / static_cast<double>(to - from);
  return f;
}

// `target`: whether the row has the target.
void Row(const char* label, const Figures& f, bool early, bool target) {
  const double ratio = static_cast<double>(f.peak) / f.mean;
  char limit[16] = "-";
  if (target) std::snprintf(limit, sizeof limit, "<= %.2f", kPeakToMeanMax);
  std::printf("%-28s %9lld %8.1f %7lld %10.3f %11s %-8s %s\n", label,
              static_cast<long long>(f.requests), f.mean, static_cast<long long>(f.peak), ratio,
              early ? std::to_string(f.early_peak).c_str() : "-", limit,
              !target                   ? "-"
              : ratio <= kPeakToMeanMax ? "yes"
                                        : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 20260102;
  char* end = nullptr;
  if (argc > 2 || (argc == 2 && (!(seed = std::strtoull(argv[1], &end, 10)) || *end != '\0'))) {
    std::fprintf(stderr, "usage: fleet-schedule [SEED]  (SEED: a whole number above 0)\n");
    return 2;
  }
  std::mt19937_64 engine(seed);
  std::uniform_int_distribution<int64_t> start_at(0, kStartSpread.count() - 1);
  std::vector<nanoseconds> starts(kGates);
  for (nanoseconds& s : starts) s = nanoseconds(start_at(engine));

  // From the end of the settling time to the first second in which a run may have ended.
  const auto from = static_cast<size_t>(kSettle.count());
  const auto to = static_cast<size_t>(kRunLength.count());
  const Figures still = Measure(Fleet(0, starts, seed), from, to);
  const Figures spread = Measure(Fleet(20, starts, seed), from, to);
  const Figures random =
      Measure(RandomMoments(spread.requests, seconds(to - from), seed), 0, to - from);

  std::printf(
      "Fleet poll schedule: %d gates started within the first %.0f s, --delay %lld, each request "
      "%lld ms,\nruns of %lld s; requests a second from %zu s to %zu s (seed %llu)\n\n",
      kGates, duration<double>(kStartSpread).count(), static_cast<long long>(kDelay.count()),
      static_cast<long long>(kRequestTime.count()), static_cast<long long>(kRunLength.count()),
      from, to, static_cast<unsigned long long>(seed));
  std::printf("%-28s %9s %8s %7s %10s %11s %-8s %s\n", "schedule", "requests", "mean/s", "peak/s",
              "peak/mean", "peak/s <60s", "target", "met");
  std::printf("%-28s %9s %8s %7s %10s %11s %-8s %s\n", "--------", "--------", "------", "------",
              "---------", "-----------", "------", "---");
  Row("--jitter 0", still, true, false);
  Row("--jitter 20 (the default)", spread, true, true);
  Row("independent random moments", random, false, false);
  std::printf(
      "\nrequests, mean/s, peak/s: in the whole seconds of that window. peak/s <60s: the busiest "
      "second\nbefore it (every gate launches and polls in its first second). %d gates polling "
      "every\n%lld s put about %.0f requests a second on the service; a peak/mean of 1 would be "
      "perfectly even.\n",
      kGates, static_cast<long long>(kDelay.count()),
      kGates / duration<double>(kDelay + kRequestTime).count());
  return 0;
}
