// What became of a run, or of a suite of runs, and the words and exit statuses that tell it.
#ifndef QEL_GATE_STATUS_H_
#define QEL_GATE_STATUS_H_

#include <string>
#include <string_view>
#include <vector>

namespace qel::gate {

// kSkipped: a run of a suite that was not waited for to its end (--fail-fast); never the status
// of a gate of one run.
enum class Status { kPassed, kFailed, kError, kSkipped };

// The exit statuses.
inline constexpr int kExitPassed = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitCannotJudge = 2;

// The exit status of a gate whose suite ended in `status`: 0 passed, 1 failed, else 2.
int ExitStatusOf(Status status);

// A suite's status from its runs' statuses: failed when any run failed; else error when any
// could not be judged (or there is no run); else passed.
Status SuiteStatus(const std::vector<Status>& runs);

// "passed", "failed", "error" or "skipped".
std::string_view StatusWord(Status status);

// The same in capitals, as verdicts show it: "PASSED", "FAILED", "ERROR" or "SKIPPED".
std::string VerdictWord(Status status);

// The runs by status, those there are: "3 runs: 1 passed, 1 failed, 1 error"; "2 errors",
// "1 skipped".
std::string RunCounts(const std::vector<Status>& runs);

// "1 run", "3 runs": `n` and the word `one` or `many` that fits it.
std::string Count(std::size_t n, std::string_view one, std::string_view many);

}  // namespace qel::gate

#endif  // QEL_GATE_STATUS_H_
