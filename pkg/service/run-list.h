// Reading the answer to ListWorkflowRun: what it holds, not whether a program accepts it.
//
// The first run of the list is read: its phase, its resiliency score, and from executionData
// (which the service sends as JSON text; an object is read the same way) the chaos steps and
// how long the run took. executionData is parsed once, here.
#ifndef QEL_PKG_SERVICE_RUN_LIST_H_
#define QEL_PKG_SERVICE_RUN_LIST_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::service {

// A chaos step of a run: a node of executionData.nodes whose chaosData is there and not null.
struct Step {
  std::string name{};               // the node's name; empty when missing or not a string
  std::optional<double> probe{};    // chaosData.probeSuccessPercentage: a number or a string
                                    // holding one; none when missing, null or not a number
  std::optional<double> seconds{};  // finishedAt - startedAt when both are given
  // startedAt and finishedAt, in seconds since the epoch: each a number or a string holding one;
  // none when missing, empty or not a number.
  std::optional<double> started_at{};
  std::optional<double> finished_at{};
};

// The form executionData came in.
enum class ExecutionData { kMissing, kText, kObject, kOther };

// The first run of a ListWorkflowRun answer.
struct ListedRun {
  std::string phase{};                       // as sent, untrimmed; empty when missing or not a
                                             // string
  std::optional<double> resiliency_score{};  // a number or a string holding one
  std::string workflow_id{};                 // workflowID; empty when missing or not a string
  std::vector<Step> steps{};                 // in the order of the answer
  std::optional<double> seconds{};           // executionData's finishedAt - startedAt, when given
  bool object = true;                        // the run is a JSON object (else all above is empty)
  ExecutionData execution_data = ExecutionData::kMissing;  // null counts as missing
  bool nodes = false;  // executionData (text parsed as JSON, or an object) is an object with a
                       // "nodes" member; steps are read only when "nodes" is an object
};

struct RunList {
  bool json = false;                           // the answer is one JSON value
  bool listed = false;                         // data.listWorkflowRun.workflowRuns is an array
  std::optional<std::string> error_message{};  // errors[0].message, a string
  std::optional<ListedRun> first{};            // the first run of the list, when it has one
};

// What `answer` holds. Members are looked up only through objects; a member of another type is
// taken as missing. A number in a string is read as NumberInText (pkg/text/decimal.h) reads it.
RunList ReadRunList(std::string_view answer);

}  // namespace qel::service

#endif  // QEL_PKG_SERVICE_RUN_LIST_H_
