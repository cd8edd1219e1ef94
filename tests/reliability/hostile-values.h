// The hostile values: texts that a shell, JSON, a URL or an HTTP header would read as syntax,
// texts that no request can carry, and sizes and encodings that strain the road to the service.
#ifndef QEL_TESTS_RELIABILITY_HOSTILE_VALUES_H_
#define QEL_TESTS_RELIABILITY_HOSTILE_VALUES_H_

#include <string>
#include <string_view>
#include <vector>

namespace qel::reliability {

struct HostileValue {
  std::string name;   // for messages
  std::string bytes;  // the value itself
};

// The table, with every "CANARY" in a value replaced by `canary`: a path that a command hidden in
// the value would create if it ever ran.
std::vector<HostileValue> HostileValues(std::string_view canary);

// What the request values' contract says of a value, by its bytes alone.
bool HasControlCharacter(std::string_view value);  // a byte below 0x20, or DEL
bool IsValidUtf8(std::string_view value);
// Empty once white space (Unicode White_Space, as the record's checks trim it) is removed.
bool IsBlank(std::string_view value);

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_HOSTILE_VALUES_H_
