// The values one request needs, each with its configuration key, its command-line flag and the
// fields it fills: the one list from which the configuration reader, the copying into the request
// record and the printing of an entry are all driven.
#ifndef QEL_PKG_CONFIG_FILE_CONFIG_FIELDS_H_
#define QEL_PKG_CONFIG_FILE_CONFIG_FIELDS_H_

#include <array>
#include <string>
#include <string_view>

#include "pkg/config-file/json-config.h"
#include "pkg/types/api-details.h"

namespace qel {

// When flag mode reads a flag: before any operation runs, or only for the operations that use it
// (the notify id, the delay and the timeout).
enum class FlagRead { kAlways, kByOperation };

struct ConfigField {
  std::string_view key;              // the configuration file's key
  std::string_view flag;             // the command-line flag for the same value
  std::string JSONConfig::*entry;    // where the reader puts the key's value
  std::string APIDetails::*record;   // the record's field; null for the operation name
  FlagRead read;
};

inline constexpr std::array<ConfigField, 12> kConfigFields = {{
    {"apiKey", "api-key", &JSONConfig::ApiKey, &APIDetails::ApiKey, FlagRead::kAlways},
    {"accountId", "account-id", &JSONConfig::AccountID, &APIDetails::AccoundID, FlagRead::kAlways},
    {"organizationId", "org-id", &JSONConfig::OrganizationID, &APIDetails::OrganizationID,
     FlagRead::kAlways},
    {"projectId", "project-id", &JSONConfig::ProjectID, &APIDetails::ProjectID, FlagRead::kAlways},
    {"workflowId", "workflow-id", &JSONConfig::WorkflowID, &APIDetails::WorkflowID,
     FlagRead::kAlways},
    {"api", "api", &JSONConfig::Api, nullptr, FlagRead::kAlways},
    {"fileName", "file-name", &JSONConfig::FileName, &APIDetails::FileName, FlagRead::kAlways},
    {"output", "output", &JSONConfig::Output, &APIDetails::Output, FlagRead::kAlways},
    {"notifyId", "notify-id", &JSONConfig::NotifyID, &APIDetails::NotifyID,
     FlagRead::kByOperation},
    {"delay", "delay", &JSONConfig::Delay, &APIDetails::Delay, FlagRead::kByOperation},
    {"timeout", "timeout", &JSONConfig::Timeout, &APIDetails::Timeout, FlagRead::kByOperation},
    {"server", "server", &JSONConfig::Server, &APIDetails::Server, FlagRead::kAlways},
}};

}  // namespace qel

#endif  // QEL_PKG_CONFIG_FILE_CONFIG_FIELDS_H_
