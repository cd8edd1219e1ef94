// Checking the files a gate will write (its reports, its history) before a run is launched: a
// chaos run injects real faults, so a path no file can be written to must stop qel-gate before
// it sends anything, not after the wait.
#ifndef QEL_GATE_WRITABLE_H_
#define QEL_GATE_WRITABLE_H_

#include <span>
#include <string>

#include "pkg/errors/error.h"

namespace qel::gate {

// A report file asked for, and who asked: "--junit", "--json", "--summary", "--dotenv".
struct ReportTarget {
  std::string flag;
  std::string path;  // empty: not asked for, not checked
};

// Checks, in order, that every report of `targets` can be written: its folder (the path's parent,
// or the working folder) exists, is a folder, and this process may make files in it, and the path
// itself is not a folder. Writing can still fail later (a disk that fills up meanwhile). The first
// fault, one line:
//   cannot write the report: --junit PATH: the folder DIR does not exist
//   cannot write the report: --junit PATH: DIR is not a folder
//   cannot write the report: --junit PATH: the folder DIR is not writable
//   cannot write the report: --junit PATH: it is a folder             ("it names a folder": "out/")
//   cannot write the report: --junit PATH: stat DIR: DESCRIPTION        (any other failure)
Error CheckReportTargets(std::span<const ReportTarget> targets);

// Why no file can be written at `path` ("it is a folder", "the folder DIR does not exist", ...,
// as above), or "" when one can.
std::string WriteFault(const std::string& path);

}  // namespace qel::gate

#endif  // QEL_GATE_WRITABLE_H_
