/*
 * Turns stop signals into something a loop can wait on. The handler passes the signal number to
 * one process-wide latch, which stores it and writes to a pipe. WaitOrStop reads the number and
 * polls the pipe, so a signal landing between those two steps still cuts the wait short. A caller
 * installs the handlers first, waits with the source it got, and at last may end the process by
 * the recorded signal.
 */
#include "pkg/process/stop-signal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "pkg/errors/sys-error.h"

namespace qel::process {
namespace {

// The latch the handler sets; null until the handlers are installed.
std::atomic<StopLatch*> g_latch{nullptr};

void RecordStopSignal(int signo) {
  if (StopLatch* latch = g_latch.load()) latch->Set(signo);
}

// Milliseconds for poll, rounded up so that a wait is never shorter than asked.
int PollMillis(std::chrono::nanoseconds left) {
  using std::chrono::milliseconds;
  // 1,500,000 ns gives 2 ms. A longer wait than an int can hold is capped, and the loop in
  // WaitOrStop polls again for the rest.
  auto ms = std::chrono::ceil<milliseconds>(left).count();
  return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

}  // namespace

Expected<std::unique_ptr<StopLatch>> StopLatch::Create() {
  int fds[2];
  // Non-blocking, so that a write from the handler can't hang; close-on-exec, so that started
  // programs don't inherit the pipe.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Fail(Error("pipe: " + SystemDescription(errno)));
  }
  return std::unique_ptr<StopLatch>(new StopLatch(Fd(fds[0]), Fd(fds[1])));
}

void StopLatch::Set(int signo) noexcept {
  int none = 0;
  // The exchange succeeds only while the stored number is 0, so one caller at most gets to the
  // write.
  if (signo <= 0 || !signo_.compare_exchange_strong(none, signo)) return;
  // One byte, never read, keeps the read end readable for good.
  const int saved = errno;
  const char byte = 1;
  (void)!::write(write_.get(), &byte, 1);
  // The interrupted code may be about to read errno.
  errno = saved;
}

Expected<const StopSource*> InstallStopSignals() {
  static std::mutex mu;
  std::lock_guard lock(mu);
  if (StopLatch* latch = g_latch.load()) return latch;
  Expected<std::unique_ptr<StopLatch>> latch = StopLatch::Create();
  if (!latch) return Fail(latch.error());
  // The handlers may run until the very end of the process, so the latch is never freed.
  g_latch.store(latch->release());
  for (int signo : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(signo, nullptr, &old) != 0) {
      return Fail(Error("sigaction: " + SystemDescription(errno)));
    }
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RecordStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signo, &action, nullptr) != 0) {
      return Fail(Error("sigaction: " + SystemDescription(errno)));
    }
  }
  return g_latch.load();
}

Expected<int> WaitOrStop(std::chrono::nanoseconds duration, const StopSource* stop) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + duration;
  while (true) {
    if (stop != nullptr && stop->signal() != 0) return stop->signal();
    const std::chrono::nanoseconds left = deadline - Clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return 0;
    // poll skips a negative descriptor, so without a source this is a plain sleep.
    pollfd fd{stop != nullptr ? stop->fd() : -1, POLLIN, 0};
    // An interrupted poll goes round again, where the recorded signal is looked at before the time
    // left.
    if (::poll(&fd, 1, PollMillis(left)) < 0 && errno != EINTR) {
      return Fail(Error("poll: " + SystemDescription(errno)));
    }
  }
}

void EndBySignal(int signo) {
  // The default must be back before the unblocking below, or a pending signal would run the old
  // handler.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signo, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signo);
  std::_Exit(128 + signo);
}

}  // namespace qel::process
