/*
 * Takes a configuration from a file or from memory through an InputBuffer into DecodeConfigInput,
 * and spreads a decoded entry over the request record. For a file, the descriptor is closed before
 * the outcome is chosen: a failed read first, then the decoder's error, then the entry.
 */
#include "pkg/config-file/json-config.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "pkg/config-file/config-decoder.h"
#include "pkg/config-file/config-fields.h"
#include "pkg/config-file/input-buffer.h"
#include "pkg/errors/sys-error.h"

namespace qel {

std::expected<std::optional<JSONConfig>, JSONConfigError> ReadJSONConfig(const std::string& path) {
  int fd;
  do {
    // O_NOCTTY keeps a path that names a terminal from making it the controlling terminal.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(
        JSONConfigError{JSONConfigError::Kind::kOpen, SysError("open", path, errno)});
  }

  InputBuffer input(fd);
  Expected<std::optional<JSONConfig>> decoded = DecodeConfigInput(input);
  int read_error = input.read_error();
  ::close(fd);

  // A failed read cut the input short, so whatever the decoder made of it is not the point.
  if (read_error != 0) {
    return std::unexpected(
        JSONConfigError{JSONConfigError::Kind::kDecode, SysError("read", path, read_error)});
  }
  if (!decoded) {
    return std::unexpected(
        JSONConfigError{JSONConfigError::Kind::kDecode, std::move(decoded.error())});
  }
  return std::move(*decoded);
}

Expected<std::optional<JSONConfig>> DecodeJSONConfig(std::string_view bytes) {
  InputBuffer input(bytes);
  return DecodeConfigInput(input);
}

void ApplyJSONConfig(const JSONConfig& entry, APIDetails* details, std::string* operation) {
  for (const ConfigField& f : kConfigFields) {
    // Only the "api" row has a null `record`; its value goes to `*operation`.
    std::string& target = f.record ? details->*f.record : *operation;
    target = entry.*f.entry;
  }
}

}  // namespace qel
