// Side effects for operation tests: output kept in memory, scripts run for real or played from
// a list, and waits recorded instead of slept.
//
//   FakeEnv f;
//   f.scripts.Play({Ok("Running\n"), Ok("Completed\n")});
//   Error err = MonitorChaosExperiment(details, f.env());
//   EXPECT_EQ(f.out.text(), "...");
#ifndef QEL_TESTING_FAKE_ENV_H_
#define QEL_TESTING_FAKE_ENV_H_

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pkg/env/env.h"

namespace qel::testutil {

// A run that exited with status 0 after printing `output`.
inline runner::RunResult Ok(std::string output) {
  return {.failure = Error(), .output = std::move(output)};
}

// A run that failed with `error` after printing `output` (and `errors` on standard error).
inline runner::RunResult Failed(std::string error, std::string output = "",
                                std::string errors = "") {
  return {.failure = Error(std::move(error)), .output = std::move(output),
          .stderr_text = std::move(errors)};
}

// Plays canned results in order, the last one again once the list is used up, and records each
// run: the path, the script's text at the time it ran, and the capture asked for.
class FakeScriptRunner final : public ScriptRunner {
 public:
  struct Call {
    std::string path;
    std::string script;
    runner::Capture capture;
  };

  void Play(std::vector<runner::RunResult> results) { results_ = std::move(results); }
  const std::vector<Call>& calls() const { return calls_; }

  runner::RunResult Run(const std::string& path, runner::Capture capture) override {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    calls_.push_back({path, text.str(), capture});
    if (results_.empty()) return Failed("no result to play");
    size_t i = std::min(calls_.size(), results_.size()) - 1;
    return results_[i];
  }

 private:
  std::vector<runner::RunResult> results_;
  std::vector<Call> calls_;
};

// Records every wait; cuts the wait numbered `stop_at` (from 1) short with "stopped".
struct RecordingSleeper {
  std::vector<std::chrono::nanoseconds> waits;
  size_t stop_at = 0;

  retry::Sleeper Func() {
    return [this](std::chrono::nanoseconds d) {
      waits.push_back(d);
      return waits.size() == stop_at ? Error("stopped") : Error();
    };
  }
};

// Output in memory, canned script runs, recorded waits.
struct FakeEnv {
  StringOutput out;
  FakeScriptRunner scripts;
  RecordingSleeper sleeper;
  Env env() { return Env{out, scripts, sleeper.Func()}; }
};

// Output in memory, scripts run for real with bash, recorded waits (or `sleep` when given).
struct BashEnv {
  StringOutput out;
  BashScriptRunner scripts;
  RecordingSleeper sleeper;
  Env env() { return Env{out, scripts, sleeper.Func()}; }
  Env env(retry::Sleeper sleep) { return Env{out, scripts, std::move(sleep)}; }
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_FAKE_ENV_H_
