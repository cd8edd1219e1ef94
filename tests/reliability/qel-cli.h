// How the reliability suite calls the built qel-cli: operation names, failure lines, and the
// command lines and configuration files that carry a request record.
#ifndef QEL_TESTS_RELIABILITY_QEL_CLI_H_
#define QEL_TESTS_RELIABILITY_QEL_CLI_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel::reliability {

enum class Op { kLaunch, kMonitor, kValidate };
inline constexpr std::array<Op, 3> kOps = {Op::kLaunch, Op::kMonitor, Op::kValidate};

// "launch-experiment", "monitor-experiment", "validate-resilience-score".
std::string_view OpName(Op op);

// The start of the line the command line prints when the operation returns an error; the line
// goes on with the error's text and a comma.
std::string_view FailurePrefix(Op op);

// The built program: QEL_BUILD_DIR/bin/qel-cli.
std::string QelCliPath();

// A record the suite's sandbox (started with `key` as its API key) accepts, for `op`: the
// sandbox's account, organisation and project, the "demo-complete" workflow, the script
// "qel-api.sh", and for launch and validate the output file "answer.json".
APIDetails SuiteRecord(Op op, std::string_view key, std::string server);

// The full command line for `op` with every field of `d` given as a flag (in the two-argument
// form, so a value may begin with a dash). Monitor also gets --delay, --timeout and --notify-id.
std::vector<std::string> FlagCommand(Op op, const APIDetails& d);

// The full command line for `op` reading `d` from the configuration file at `config_path`.
// Monitor takes its delay, timeout and notify id from flags in this mode too, so they are given
// as flags (and so cannot hold a NUL).
std::vector<std::string> ConfigCommand(Op op, const APIDetails& d, const std::string& config_path);

// The configuration file text for `op` and `d`: one entry with every key. Fails when a
// value is not valid UTF-8, which a JSON text cannot carry.
Expected<std::string> ConfigText(Op op, const APIDetails& d);

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_QEL_CLI_H_
