// A transport for qel-gate's tests that plays canned results and records what it was asked.
#ifndef QEL_TESTING_FAKE_TRANSPORT_H_
#define QEL_TESTING_FAKE_TRANSPORT_H_

#include <algorithm>
#include <chrono>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "gate/transport.h"
#include "testing/fake-env.h"

namespace qel::testutil {

// Plays canned results in order, the last one again once the list is used up. Each request
// takes `latency` on the clock, and the time of each (since the clock was made) is recorded.
class FakeTransport final : public gate::Transport {
 public:
  explicit FakeTransport(FakeClock& clock) : clock_(clock) {}

  void Play(std::vector<gate::PostResult> results) { results_ = std::move(results); }
  // Forgets the results and the requests so far.
  void Reset() {
    results_.clear();
    requests_.clear();
    times_.clear();
    batches_.clear();
  }
  std::chrono::nanoseconds latency{std::chrono::milliseconds(50)};
  // When set, answers every request in place of the results played.
  std::function<gate::PostResult(const gate::Request&)> answer;

  // The size of each PostAll batch, in order.
  const std::vector<size_t>& batches() const { return batches_; }

  const std::vector<gate::Request>& requests() const { return requests_; }
  const std::vector<std::chrono::nanoseconds>& times() const { return times_; }

  gate::PostResult Post(const gate::Request& request) override {
    requests_.push_back(request);
    times_.push_back(clock_.Elapsed());
    clock_.Advance(latency);
    if (answer) return answer(request);
    if (results_.empty()) return std::unexpected(gate::NoReply{.text = "nothing to play"});
    return results_[std::min(requests_.size(), results_.size()) - 1];
  }
  std::vector<gate::PostResult> PostAll(std::span<const gate::Request> requests) override {
    batches_.push_back(requests.size());
    return Transport::PostAll(requests);
  }

 private:
  FakeClock& clock_;
  std::vector<size_t> batches_;
  std::vector<gate::PostResult> results_;
  std::vector<gate::Request> requests_;
  std::vector<std::chrono::nanoseconds> times_;
};

}  // namespace qel::testutil

#endif  // QEL_TESTING_FAKE_TRANSPORT_H_
