// The environment seam (pkg/env/env.h) for tests: output kept in memory, a clock that moves only
// when told, waits that only move it, programs played from a list (or run for real), and the
// environment's variables from a table.
//
//   FakeEnv f;
//   f.spawner.Play({Ok("Running\n"), Ok("Completed\n")});
//   Error err = MonitorChaosExperiment(details, f.env());
//   EXPECT_EQ(f.out.text(), "...");
#ifndef QEL_TESTING_FAKE_ENV_H_
#define QEL_TESTING_FAKE_ENV_H_

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pkg/env/env.h"

namespace qel::testutil {

class FakeClock final : public Clock {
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

// Records every wait and moves the clock by it; `stop_at` (from 1) makes that wait fail with
// "stopped" instead, as a stop signal does.
struct FakeSleeper {
  FakeClock& clock;
  std::vector<std::chrono::nanoseconds> waits{};
  size_t stop_at = 0;

  Sleeper sleeper() {
    return [this](std::chrono::nanoseconds d) {
      waits.push_back(d);
      if (waits.size() == stop_at) return Error("stopped");
      clock.Advance(d);
      return Error();
    };
  }
};

// A program that exited with status 0 after printing `out` (and `err` on standard error).
inline process::Result Ok(std::string out, std::string err = "") {
  return {.status = {.exit_code = 0}, .out = std::move(out), .err = std::move(err)};
}

// A program that exited with status `code` after printing `out` and `err`.
inline process::Result Exited(int code, std::string out = "", std::string err = "") {
  return {.status = {.exit_code = code}, .out = std::move(out), .err = std::move(err)};
}

// Plays canned results in order, the last one again once the list is used up ("nothing to play"
// when there is none), and records each command, with the text of the file its last argument
// names at the time it ran: for a request script, the script.
class FakeSpawner final : public Spawner {
 public:
  struct Call {
    process::Command command;
    std::string script;  // empty when the last argument names no readable file
  };

  void Play(std::vector<Expected<process::Result>> results) { results_ = std::move(results); }
  const std::vector<Call>& calls() const { return calls_; }

  Expected<process::Result> Run(const process::Command& command) override {
    std::string script;
    if (!command.argv.empty()) {
      std::ifstream in(command.argv.back(), std::ios::binary);
      std::stringstream text;
      if (in) text << in.rdbuf();
      script = text.str();
    }
    calls_.push_back({command, std::move(script)});
    if (results_.empty()) return Fail(Error("nothing to play"));
    return results_[std::min(calls_.size(), results_.size()) - 1];
  }

 private:
  std::vector<Expected<process::Result>> results_;
  std::vector<Call> calls_;
};

// The whole seam in fakes. The variables hold a PATH where bash and curl are found; a stop
// signal comes once `signal` is set.
struct FakeEnv {
  StringOutput out{}, err{};
  FakeClock clock{};
  FakeSleeper sleeper{clock};
  FakeSpawner spawner{};
  std::map<std::string, std::string, std::less<>> vars{{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
  int signal = 0;

  Env env() {
    return Env{out,
               err,
               spawner,
               sleeper.sleeper(),
               [this](std::string_view name) -> std::optional<std::string> {
                 auto it = vars.find(name);
                 if (it == vars.end()) return std::nullopt;
                 return it->second;
               },
               clock,
               [this] { return signal; }};
  }
};

// Output in memory and recorded waits, but programs run for real (no stop source) with the
// process's own environment variables.
struct BashEnv {
  StringOutput out, err;
  FakeClock clock;
  FakeSleeper sleeper{clock};
  ProcessSpawner spawner;

  Env env() { return env(sleeper.sleeper()); }
  Env env(Sleeper sleep) {
    return Env{out, err, spawner, std::move(sleep), ProcessVariable, clock, StopSignal()};
  }
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_FAKE_ENV_H_
