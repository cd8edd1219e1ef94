/*
 * Counts tokens in whole billionths and needs no timer: each Take first credits the time since the
 * last credit, then either spends a token or works out the wait for one. A refusal's wait, rounded
 * by retry_after, is in the form TooManyRequests expects.
 */
#include "sandbox/rate-limit.h"

#include <algorithm>

#include "sandbox/graphql.h"

namespace qel::sandbox {
namespace {

constexpr std::uint64_t kToken = 1000000000;  // one token, in billionths

}  // namespace

std::chrono::seconds TokenBucket::Admission::retry_after() const {
  const std::int64_t ns = wait.count();
  const std::int64_t whole = ns / kToken + (ns % kToken != 0 ? 1 : 0);
  return std::chrono::seconds(std::max<std::int64_t>(whole, 1));
}

// Members are initialized in declaration order, and level_ reads rate_ while refilled_at_ calls
// clock_, so those two must stay declared first. The clamp also keeps Take from dividing by zero.
TokenBucket::TokenBucket(std::uint64_t rate, Clock clock)
    : rate_(std::clamp<std::uint64_t>(rate, 1, kMaxRateLimit)),
      clock_(std::move(clock)),
      level_(rate_ * kToken),
      refilled_at_(clock_()) {}

TokenBucket::Admission TokenBucket::Take() {
  std::lock_guard lock(mu_);
  const auto now = clock_();
  const std::uint64_t full = rate_ * kToken;
  if (now > refilled_at_) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - refilled_at_);
    // A second refills the whole bucket; capping first keeps the product in range.
    const std::uint64_t ns = std::min<std::uint64_t>(elapsed.count(), kToken);
    level_ = std::min(full, level_ + ns * rate_);
    refilled_at_ = now;
  }
  if (level_ >= kToken) {
    level_ -= kToken;
    return {.admitted = true};
  }
  // Rounding up matters: at rate 3 an empty bucket needs 333333334 ns, since 333333333 ns would
  // refill only 999999999 billionths.
  const std::uint64_t missing = kToken - level_;
  return {.admitted = false, .wait = std::chrono::nanoseconds((missing + rate_ - 1) / rate_)};
}

Answer TooManyRequests(std::chrono::seconds retry_after) {
  return {.status = 429,
          .content_type = "application/json",
          .body = ErrorBody("too many requests: rate limit exceeded; retry after " +
                            std::to_string(retry_after.count()) + " seconds"),
          .retry_after = retry_after};
}

}  // namespace qel::sandbox
