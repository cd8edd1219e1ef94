// The configuration reader proper: feeds the bytes of an InputBuffer to the JSON reader's SAX
// interface and builds the first entry as the events arrive, never a tree of the whole value.
#ifndef QEL_PKG_CONFIG_FILE_CONFIG_DECODER_H_
#define QEL_PKG_CONFIG_FILE_CONFIG_DECODER_H_

#include <optional>

#include "pkg/config-file/input-buffer.h"
#include "pkg/config-file/json-config.h"
#include "pkg/errors/error.h"

namespace qel {

// Decodes the one JSON value at the start of `input` under the rules of json-config.h and gives
// the first entry, or nothing for null and []. A failed read looks like an early end of the
// input here; the caller checks input.read_error() and reports that in preference.
Expected<std::optional<JSONConfig>> DecodeConfigInput(InputBuffer& input);

}  // namespace qel

#endif  // QEL_PKG_CONFIG_FILE_CONFIG_DECODER_H_
