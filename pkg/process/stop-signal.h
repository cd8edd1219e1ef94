// Stopping on a signal: SIGINT, SIGTERM and SIGHUP are recorded by an async-signal-safe handler
// and seen through a descriptor that a poll loop watches.
#ifndef QEL_PKG_PROCESS_STOP_SIGNAL_H_
#define QEL_PKG_PROCESS_STOP_SIGNAL_H_

#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>

#include "pkg/errors/error.h"
#include "pkg/process/fd.h"

namespace qel::process {

// The signals that ask this process to stop. SIGQUIT is not among them: it keeps its default.
inline constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// Where a request to stop comes from.
class StopSource {
 public:
  virtual ~StopSource() = default;
  // A descriptor that polls readable from the moment a stop has been asked for, and stays so.
  virtual int fd() const = 0;
  // The signal that asked to stop, or 0 while none has.
  virtual int signal() const = 0;
};

// A StopSource set by a call. The first signal set is kept; later ones change nothing.
class StopLatch final : public StopSource {
 public:
  static Expected<std::unique_ptr<StopLatch>> Create();

  // Records `signo` (positive) if no signal is recorded yet. Async-signal-safe.
  void Set(int signo) noexcept;

  int fd() const override { return read_.get(); }
  int signal() const override { return signo_.load(); }

 private:
  StopLatch(Fd read, Fd write) : read_(std::move(read)), write_(std::move(write)) {}
  static_assert(std::atomic<int>::is_always_lock_free);
  Fd read_, write_;
  std::atomic<int> signo_{0};
};

// On the first call, installs a handler for each stop signal that is not ignored at that time;
// one that is ignored (as under nohup) stays ignored, and so it does for the programs this process
// starts. The handler only records the signal. Call it early, before any thread is started.
// Every call returns the same source, which lives as long as the process.
Expected<const StopSource*> InstallStopSignals();

// Waits `duration`, or less when `stop` (may be null) asks to stop first. Returns the stop signal,
// or 0 when the whole time has passed.
Expected<int> WaitOrStop(std::chrono::nanoseconds duration, const StopSource* stop);

// Ends this process by `signo`, so that its parent sees it ended by that signal (a shell reports
// status 128 + signo): restores the signal's default disposition, unblocks it and raises it. If the
// signal does not end the process by default, exits with status 128 + signo.
[[noreturn]] void EndBySignal(int signo);

}  // namespace qel::process

#endif  // QEL_PKG_PROCESS_STOP_SIGNAL_H_
