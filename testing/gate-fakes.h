// Side effects for qel-gate's unit tests: a clock that moves only when told, waits that only
// move it, a transport and a spawner that play canned results and record what they were asked.
#ifndef QEL_TESTING_GATE_FAKES_H_
#define QEL_TESTING_GATE_FAKES_H_

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "gate/clock.h"
#include "gate/spawner.h"
#include "gate/transport.h"
#include "pkg/utils/retry/retry.h"

namespace qel::testutil {

class FakeClock final : public gate::Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now_; }
  std::chrono::system_clock::time_point WallNow() override { return wall_ + (now_ - start_); }
  void Advance(std::chrono::nanoseconds d) { now_ += d; }
  // The time since the clock was made.
  std::chrono::nanoseconds Elapsed() const { return now_ - start_; }

 private:
  const std::chrono::steady_clock::time_point start_{std::chrono::hours(1000)};
  std::chrono::steady_clock::time_point now_ = start_;
  // 2026-01-02T03:04:05Z
  const std::chrono::system_clock::time_point wall_{std::chrono::seconds(1767323045)};
};

// Records every wait and moves the clock by it; `stop_at` (from 1) makes that wait fail instead,
// as a stop signal does.
struct FakeSleeper {
  FakeClock& clock;
  std::vector<std::chrono::nanoseconds> waits{};
  size_t stop_at = 0;

  retry::Sleeper sleeper() {
    return [this](std::chrono::nanoseconds d) {
      waits.push_back(d);
      if (waits.size() == stop_at) return Error("stopped");
      clock.Advance(d);
      return Error();
    };
  }
};

// Plays canned results in order, the last one again once the list is used up. Each request
// takes `latency` on the clock, and the time of each (since the clock was made) is recorded.
class FakeTransport final : public gate::Transport {
 public:
  explicit FakeTransport(FakeClock& clock) : clock_(clock) {}

  void Play(std::vector<gate::PostResult> results) { results_ = std::move(results); }
  // Forgets the results and the requests so far.
  void Reset() {
    results_.clear();
    requests_.clear();
    times_.clear();
  }
  std::chrono::nanoseconds latency{std::chrono::milliseconds(50)};

  const std::vector<gate::Request>& requests() const { return requests_; }
  const std::vector<std::chrono::nanoseconds>& times() const { return times_; }

  gate::PostResult Post(const gate::Request& request) override {
    requests_.push_back(request);
    times_.push_back(clock_.Elapsed());
    clock_.Advance(latency);
    if (results_.empty()) return std::unexpected(gate::NoReply{.text = "nothing to play"});
    return results_[std::min(requests_.size(), results_.size()) - 1];
  }

 private:
  FakeClock& clock_;
  std::vector<gate::PostResult> results_;
  std::vector<gate::Request> requests_;
  std::vector<std::chrono::nanoseconds> times_;
};

// Plays one canned result for every call and records the calls.
class FakeSpawner final : public gate::Spawner {
 public:
  Expected<process::Result> result = process::Result{};
  std::vector<process::Command> calls;

  Expected<process::Result> Run(const process::Command& command) override {
    calls.push_back(command);
    return result;
  }
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_GATE_FAKES_H_
