// How long qel-gate takes to read a history of 100,000 lines (--history): writes one into a
// temporary file, reads it with ReadHistory five times and prints the median, with the file's
// size. Run by bench/run as figure (k).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gate/history.h"
#include "pkg/files/files.h"

namespace {

constexpr int kLines = 100000;
constexpr int kReads = 5;
// Only decides the word printed at the end; a slower median doesn't change the exit status.
constexpr double kTargetMs = 500;

}  // namespace

int main() {
  using namespace qel::gate;
  char dir[] = "/tmp/qel-history-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string path = std::string(dir) + "/history.jsonl";
  std::string text;
  // A fixed start, not the current time, keeps the file the same from one run to the next.
  const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1767323045));
  for (int i = 0; i < kLines; ++i) {
    HistoryEntry e{.time = start + std::chrono::minutes(i),
                   .server = "https://app.qel.example",
                   .account_id = "account-" + std::to_string(i % 3),
                   .project_id = "project-" + std::to_string(i % 7),
                   .workflow_id = "workflow-" + std::to_string(i % 50),
                   .notify_id = "7f3c2a91-0b4d-4e8a-9c15-" + std::to_string(100000000000 + i),
                   .phase = "Completed",
                   .passed = i % 10 != 0,
                   .resiliency_score = 90 + i % 10,
                   .steps = {{"pod-delete", 95.0 + i % 5},
                             {"pod-network-latency", 100},
                             {"pod-cpu-hog", 87.5}},
                   .gate_version = "0.1.0"};
    text += HistoryLine(e);
  }
  if (qel::Error e = qel::files::WriteOutputFile(path, text)) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
    return 1;
  }
  std::vector<double> ms;
  size_t entries = 0;
  for (int r = 0; r < kReads; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    qel::Expected<History> h = ReadHistory(path);
    // Taken before the loop body ends, so the time to free the entries isn't counted.
    const auto t1 = std::chrono::steady_clock::now();
    if (!h) {
      std::fprintf(stderr, "%s\n", h.error().text().c_str());
      return 1;
    }
    entries = h->entries.size();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  ::unlink(path.c_str());
  ::rmdir(dir);
  // A reader that dropped lines would look fast, so the figure is printed only if the last read
  // returned all of them.
  if (entries != static_cast<size_t>(kLines)) {
    std::fprintf(stderr, "read %zu lines of %d\n", entries, kLines);
    return 1;
  }
  std::sort(ms.begin(), ms.end());
  // With five sorted times this is index 2, with two on either side. An even kReads would give the
  // upper of the two middle values.
  const double median = ms[ms.size() / 2];
  std::printf("%-33s %-10s %-26s %s\n", "(k) read a history", "lines", "file size", "target");
  // The printed time is rounded but the verdict uses the exact median: 499.7 shows as 500 ms and
  // still counts as met.
  std::printf("%-33s %-10d %-26s < %.0f ms %s\n",
              ("    " + std::to_string(static_cast<int>(median + 0.5)) + " ms, median of " +
               std::to_string(kReads))
                  .c_str(),
              kLines, (std::to_string(text.size() / 1000) + " kB").c_str(), kTargetMs,
              median < kTargetMs ? "met" : "NOT MET");
  return 0;
}
