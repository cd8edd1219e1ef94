/*
 * Loads a request configuration from a JSON file or from bytes in memory, with DecodeConfigInput
 * doing the decoding for both. A result without an entry is a success, not an error.
 * ApplyJSONConfig then spreads an entry over the request record and the operation name.
 */
#include "cmd/config/json-config.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "cmd/config/config-decoder.h"
#include "cmd/config/input-buffer.h"
#include "pkg/errors/sys-error.h"

namespace qel {

std::expected<std::optional<JSONConfig>, JSONConfigError> ReadJSONConfig(const std::string& path) {
  int fd;
  do {
    // A signal can interrupt the open, for example on a FIFO, hence the retry. O_NOCTTY keeps a
    // terminal path from becoming the controlling terminal.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(
        JSONConfigError{JSONConfigError::Kind::kOpen, SysError("open", path, errno)});
  }

  // The descriptor is closed by hand below, so a return added before that would leak it.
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

// Copies unconditionally: an empty field in the entry overwrites what details held.
void ApplyJSONConfig(const JSONConfig& entry, APIDetails* details, std::string* operation) {
  details->ApiKey = entry.ApiKey;
  details->AccoundID = entry.AccountID;
  details->OrganizationID = entry.OrganizationID;
  details->ProjectID = entry.ProjectID;
  details->WorkflowID = entry.WorkflowID;
  details->FileName = entry.FileName;
  details->Output = entry.Output;
  details->NotifyID = entry.NotifyID;
  details->Delay = entry.Delay;
  details->Timeout = entry.Timeout;
  details->Server = entry.Server;
  *operation = entry.Api;
}

}  // namespace qel
