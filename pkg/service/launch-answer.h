// Reading the answer to RunChaosExperiment: what it holds, not whether a program accepts it.
#ifndef QEL_PKG_SERVICE_LAUNCH_ANSWER_H_
#define QEL_PKG_SERVICE_LAUNCH_ANSWER_H_

#include <optional>
#include <string>
#include <string_view>

namespace qel::service {

struct LaunchAnswer {
  bool json = false;                       // the answer is one JSON value
  std::optional<std::string> notify_id{};  // data.runChaosExperiment.notifyID, a non-empty string
  std::optional<std::string> error_message{};  // errors[0].message, a string
  std::optional<std::string> message{};        // the top-level "message", a string
};

// What `answer` holds. Members are looked up only through objects; a member of another type is
// taken as missing. When a member is given twice, the last one counts.
LaunchAnswer ReadLaunchAnswer(std::string_view answer);

}  // namespace qel::service

#endif  // QEL_PKG_SERVICE_LAUNCH_ANSWER_H_
