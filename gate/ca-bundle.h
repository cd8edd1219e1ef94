// The CA bundle of --cacert, checked before anything is sent: curl reads it only once a request
// is on its way, and a run launched by a gate that then cannot poll it is a run nobody judges.
#ifndef QEL_GATE_CA_BUNDLE_H_
#define QEL_GATE_CA_BUNDLE_H_

#include <string>

#include "pkg/errors/error.h"

namespace qel::gate {

// Checks that `path` names a regular file this process can read and that holds at least one PEM
// certificate (a "-----BEGIN CERTIFICATE-----" line). The fault, one line:
//   --cacert PATH: no such file or directory          (any error of opening it)
//   --cacert PATH is a folder, not a file of CA certificates
//   --cacert PATH is not a regular file
//   --cacert PATH holds no PEM certificate ("-----BEGIN CERTIFICATE-----")
// An empty path: "--cacert needs a file".
Error CheckCaBundle(const std::string& path);

}  // namespace qel::gate

#endif  // QEL_GATE_CA_BUNDLE_H_
