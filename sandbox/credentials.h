// What a sandbox is set up with: where it answers and whom it lets in.
#ifndef QEL_SANDBOX_CREDENTIALS_H_
#define QEL_SANDBOX_CREDENTIALS_H_

#include <string>
#include <string_view>

namespace qel::sandbox {

// The one path that answers GraphQL requests.
inline constexpr std::string_view kEndpointPath = "/gateway/chaos/manager/api/query";

inline constexpr std::string_view kDefaultApiKey = "sandbox-key";
inline constexpr std::string_view kDefaultAccountId = "sandbox-account";
inline constexpr std::string_view kDefaultOrgId = "default";
inline constexpr std::string_view kDefaultProjectId = "sandbox-project";

// The values a request must carry. The API key is a secret: it is compared, never shown.
struct Credentials {
  std::string api_key{kDefaultApiKey};
  std::string account_id{kDefaultAccountId};
  std::string org_id{kDefaultOrgId};
  std::string project_id{kDefaultProjectId};
};

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_CREDENTIALS_H_
