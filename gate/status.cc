/*
 * Reduces run statuses to one suite status, and turns a status into an exit code or into words.
 * VerdictWord and RunCounts both build on StatusWord, so a word changed there changes verdicts and
 * counts alike.
 */
#include "gate/status.h"

#include <algorithm>

namespace qel::gate {

int ExitStatusOf(Status status) {
  switch (status) {
    case Status::kPassed:
      return kExitPassed;
    case Status::kFailed:
      return kExitFailed;
    case Status::kError:
    case Status::kSkipped:
      break;
  }
  return kExitCannotJudge;
}

Status SuiteStatus(const std::vector<Status>& runs) {
  if (std::ranges::find(runs, Status::kFailed) != runs.end()) return Status::kFailed;
  // The order of the two tests ranks failed above error; skipped runs do not weigh in, so passed
  // plus skipped gives passed.
  if (runs.empty() || std::ranges::find(runs, Status::kError) != runs.end()) return Status::kError;
  return Status::kPassed;
}

std::string_view StatusWord(Status status) {
  switch (status) {
    case Status::kPassed:
      return "passed";
    case Status::kFailed:
      return "failed";
    case Status::kError:
      return "error";
    case Status::kSkipped:
      return "skipped";
  }
  return "error";
}

std::string VerdictWord(Status status) {
  std::string word(StatusWord(status));
  // Shifting by 'a' - 'A' is right only for lowercase letters, so StatusWord's words must hold
  // nothing else.
  for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
  return word;
}

std::string RunCounts(const std::vector<Status>& runs) {
  std::string text = Count(runs.size(), "run", "runs");
  // Becomes a comma after the first count: passed, error, error gives "3 runs: 1 passed, 2
  // errors".
  std::string_view sep = ": ";
  for (const Status status : {Status::kPassed, Status::kFailed, Status::kError, Status::kSkipped}) {
    const auto n = static_cast<std::size_t>(std::ranges::count(runs, status));
    if (n == 0) continue;
    text += std::string(sep) + std::to_string(n) + " " + std::string(StatusWord(status));
    if (status == Status::kError && n > 1) text += "s";
    sep = ", ";
  }
  return text;
}

std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace qel::gate
