#include "pkg/process/stop-signal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "pkg/process/process.h"

namespace qel::process {
namespace {

using std::chrono::hours;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(StopLatchTest, KeepsTheFirstSignalAndStaysReadable) {
  Expected<std::unique_ptr<StopLatch>> latch = StopLatch::Create();
  ASSERT_TRUE(latch) << latch.error().text();
  StopLatch& l = **latch;
  EXPECT_EQ(l.signal(), 0);
  EXPECT_FALSE(Readable(l.fd()));
  l.Set(0);
  EXPECT_EQ(l.signal(), 0);
  EXPECT_FALSE(Readable(l.fd()));
  l.Set(SIGINT);
  l.Set(SIGTERM);
  EXPECT_EQ(l.signal(), SIGINT);
  EXPECT_TRUE(Readable(l.fd()));
  EXPECT_TRUE(Readable(l.fd()));
}

TEST(WaitOrStopTest, EndsAtOnceOnAStop) {
  Expected<std::unique_ptr<StopLatch>> latch = StopLatch::Create();
  ASSERT_TRUE(latch);
  EXPECT_EQ(WaitOrStop(std::chrono::nanoseconds(0), latch->get()), 0);
  EXPECT_EQ(WaitOrStop(std::chrono::nanoseconds(-5), nullptr), 0);
  // Set from another thread, before or during the wait: the wait of an hour ends either way.
  std::thread setter([&] { (*latch)->Set(SIGHUP); });
  Expected<int> got = WaitOrStop(hours(1), latch->get());
  setter.join();
  EXPECT_EQ(got, SIGHUP);
  EXPECT_EQ(WaitOrStop(hours(1), latch->get()), SIGHUP);  // and every later wait too
}

// The tests below change this process's signal handling, so each runs in a child process of its
// own, which reports what went wrong on standard error and exits with status 1.
class Checks {
 public:
  void Expect(bool ok, const std::string& what) {
    if (!ok) failures_ += what + "\n";
  }
  [[noreturn]] void Finish() {
    std::fputs(failures_.c_str(), stderr);
    std::exit(failures_.empty() ? 0 : 1);
  }

 private:
  std::string failures_;
};

sighandler_t Disposition(int signo) {
  struct sigaction current {};
  ::sigaction(signo, nullptr, &current);
  return current.sa_handler;
}

std::string Bash() {
  const char* path = std::getenv("PATH");
  return FindProgram("bash", path ? path : "").value_or("/bin/bash");
}

void RecordsStopSignals() {
  Checks c;
  Expected<const StopSource*> stop = InstallStopSignals();
  c.Expect(stop.has_value(), "install failed");
  if (!stop) c.Finish();
  c.Expect(InstallStopSignals().value_or(nullptr) == *stop, "a second call gave another source");
  c.Expect((*stop)->signal() == 0 && !Readable((*stop)->fd()), "stopped before any signal");
  c.Expect(Disposition(SIGQUIT) == SIG_DFL, "SIGQUIT does not keep its default");
  ::raise(SIGTERM);  // recorded, does not end the process
  ::raise(SIGINT);
  c.Expect((*stop)->signal() == SIGTERM, "first signal not recorded");
  c.Expect(Readable((*stop)->fd()), "descriptor not readable");
  c.Finish();
}

TEST(StopSignalsDeathTest, HandlersOnlyRecordTheFirstSignal) {
  EXPECT_EXIT(RecordsStopSignals(), testing::ExitedWithCode(0), "");
}

// A signal ignored at start stays ignored, here and in the programs started; the others reach them
// with their default disposition.
void KeepsIgnoredSignals() {
  Checks c;
  ::signal(SIGHUP, SIG_IGN);
  Expected<const StopSource*> stop = InstallStopSignals();
  c.Expect(stop.has_value(), "install failed");
  if (!stop) c.Finish();
  c.Expect(Disposition(SIGHUP) == SIG_IGN, "SIGHUP no longer ignored");
  c.Expect(Disposition(SIGTERM) != SIG_DFL && Disposition(SIGTERM) != SIG_IGN,
           "SIGTERM not handled");
  ::raise(SIGHUP);
  c.Expect((*stop)->signal() == 0, "an ignored signal was recorded");
  Expected<Result> hup =
      process::Run({.program = Bash(), .argv = {"bash", "-c", "kill -HUP $$; echo alive"}});
  c.Expect(hup && hup->out == "alive\n" && hup->status.exit_code == 0,
           "the program did not ignore SIGHUP");
  Expected<Result> term =
      process::Run({.program = Bash(), .argv = {"bash", "-c", "kill -TERM $$; echo alive"}});
  c.Expect(term && term->out.empty() && term->status.signal == SIGTERM,
           "SIGTERM did not end the program");
  c.Expect((*stop)->signal() == 0, "a signal between other processes was recorded");
  c.Finish();
}

TEST(StopSignalsDeathTest, AnIgnoredSignalStaysIgnored) {
  EXPECT_EXIT(KeepsIgnoredSignals(), testing::ExitedWithCode(0), "");
}

// The whole path of a real signal: this process gets SIGTERM while a program runs in its own
// group, passes it on, and then ends by it.
void StopsARunAndEndsBySignal() {
  Checks c;
  Expected<const StopSource*> stop = InstallStopSignals();
  if (!stop) c.Finish();
  Expected<Result> r = process::Run({.program = Bash(),
                                     .argv = {"bash", "-c", "kill -TERM $PPID; exec sleep 30"},
                                     .own_group = true},
                                    {.stop = *stop, .grace = hours(1)});
  c.Expect(r.has_value(), "run failed");
  c.Expect(r && r->stopped_by == SIGTERM, "not stopped by SIGTERM");
  c.Expect(r && r->status.signal == SIGTERM, "the program did not get SIGTERM");
  if (!r || r->stopped_by == 0) c.Finish();
  EndBySignal(r->stopped_by);
}

TEST(StopSignalsDeathTest, ARealSignalStopsTheRunAndEndsTheProcess) {
  EXPECT_EXIT(StopsARunAndEndsBySignal(), testing::KilledBySignal(SIGTERM), "");
}

TEST(EndBySignalDeathTest, EndsByTheSignalEvenWhenHandledOrBlocked) {
  auto handled_and_blocked = [] {
    ::signal(SIGINT, [](int) {});
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    EndBySignal(SIGINT);
  };
  EXPECT_EXIT(handled_and_blocked(), testing::KilledBySignal(SIGINT), "");
  EXPECT_EXIT(EndBySignal(SIGHUP), testing::KilledBySignal(SIGHUP), "");
  // A signal whose default is to be ignored ends the process with the shell's status for it.
  EXPECT_EXIT(EndBySignal(SIGURG), testing::ExitedWithCode(128 + SIGURG), "");
}

}  // namespace
}  // namespace qel::process
