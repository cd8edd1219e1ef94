/*
 * Implements descriptor output by handing each text whole to files::WriteAll.
 */
#include "pkg/env/output.h"

#include "pkg/files/files.h"

namespace qel {

void FdOutput::Write(std::string_view text) { files::WriteAll(fd_, text); }

}  // namespace qel
