// Runs independent pieces of work on a few threads, for suites whose runs mostly wait (on the
// monitor's sleeps, on child processes) rather than compute.
//
//   std::vector<Report> reports = ParallelMap<Report>(cases.size(), 8, [&](size_t i) {
//     return Check(cases[i]);
//   });
//
// The work must not use GoogleTest assertions; it returns what it found, and the test's own
// thread asserts on the results.
#ifndef QEL_TESTS_RELIABILITY_PARALLEL_H_
#define QEL_TESTS_RELIABILITY_PARALLEL_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace qel::reliability {

// Calls work(i) for every i below `count`, on at most `threads` threads, and gives the results
// in the order of i.
template <typename Result, typename Work>
std::vector<Result> ParallelMap(size_t count, size_t threads, Work work) {
  std::vector<Result> results(count);
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (size_t t = 0; t < std::min(std::max<size_t>(threads, 1), count); ++t) {
    pool.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < count;) results[i] = work(i);
    });
  }
  for (std::thread& thread : pool) thread.join();
  return results;
}

}  // namespace qel::reliability

#endif  // QEL_TESTS_RELIABILITY_PARALLEL_H_
