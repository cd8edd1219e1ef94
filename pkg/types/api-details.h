// The request record that every operation takes by value.
#ifndef QEL_PKG_TYPES_API_DETAILS_H_
#define QEL_PKG_TYPES_API_DETAILS_H_

#include <string>

namespace qel {

// Text fields, as the user gave them; nothing here is parsed or checked.
struct APIDetails {
  std::string AccoundID{};       // account identifier: accountIdentifier in the URL and variables
  std::string OrganizationID{};  // orgIdentifier
  std::string NotifyID{};        // one run of a workflow, as the launch answer reports it
  std::string ApiKey{};          // sent in the x-api-key header
  std::string ProjectID{};       // projectIdentifier
  std::string WorkflowID{};      // the chaos experiment workflow to launch
  std::string FileName{};        // request script path; empty means the default script name
  std::string Delay{};           // seconds between two polls, decimal text
  std::string Timeout{};         // seconds of polling in all, decimal text
  std::string Output{};          // output file path; empty means standard output
  std::string Server{};          // URL of the service's query endpoint

  bool operator==(const APIDetails&) const = default;
};

}  // namespace qel

#endif  // QEL_PKG_TYPES_API_DETAILS_H_
