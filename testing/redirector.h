// An HTTP server on 127.0.0.1 at a free port that answers every request with a redirect to one
// URL, and counts the requests it got: the first of two servers in a test of what a client does
// with a redirect. It serves from a thread of this process and stops with the object.
#ifndef QEL_TESTING_REDIRECTOR_H_
#define QEL_TESTING_REDIRECTOR_H_

#include <memory>
#include <string>

#include "pkg/errors/error.h"

namespace qel::testutil {

class Redirector {
 public:
  // Listens, and answers `status` (a 3xx) with the header "Location: `location`" from then on.
  static Expected<std::unique_ptr<Redirector>> Start(std::string location, int status = 307);
  ~Redirector();
  Redirector(const Redirector&) = delete;
  Redirector& operator=(const Redirector&) = delete;

  // "http://127.0.0.1:PORT".
  std::string origin() const;
  // How many requests it has answered.
  int requests() const;

 private:
  struct Impl;
  explicit Redirector(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_REDIRECTOR_H_
