// The sandbox's rate limit: a token bucket shared by all clients, so that a crowd of clients meets
// the refusals a hosted service gives under load.
//
// The bucket holds up to N tokens and starts full; it gains N tokens per second, continuously, up
// to N. Each admitted request takes one token; a request that finds less than one token is
// refused with HTTP 429 and told, in Retry-After, how long until a token is free, rounded up to
// whole seconds and at least 1. A refused request takes nothing.
#ifndef QEL_SANDBOX_RATE_LIMIT_H_
#define QEL_SANDBOX_RATE_LIMIT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "sandbox/request.h"

namespace qel::sandbox {

inline constexpr std::uint64_t kMaxRateLimit = 1000000;

class TokenBucket {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // What the bucket says to one request.
  struct Admission {
    bool admitted = false;
    std::chrono::nanoseconds wait{0};  // refused: the time until a token is free

    // The Retry-After for a refusal: `wait` rounded up to whole seconds, at least 1.
    std::chrono::seconds retry_after() const;
  };

  // `rate` is N, from 1 to kMaxRateLimit.
  explicit TokenBucket(std::uint64_t rate, Clock clock = std::chrono::steady_clock::now);

  // Takes a token when there is one. Thread-safe.
  Admission Take();

 private:
  const std::uint64_t rate_;
  const Clock clock_;
  std::mutex mu_;
  // Tokens in billionths: one token is 1e9, so a nanosecond refills `rate_` of them exactly.
  std::uint64_t level_;                                // guarded by mu_
  std::chrono::steady_clock::time_point refilled_at_;  // guarded by mu_
};

// The answer to a request the rate limit refused: 429, Retry-After, and a JSON error body.
Answer TooManyRequests(std::chrono::seconds retry_after);

}  // namespace qel::sandbox

#endif  // QEL_SANDBOX_RATE_LIMIT_H_
