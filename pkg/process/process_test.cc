#include "pkg/process/process.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::process {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

std::string Bash() {
  const char* path = std::getenv("PATH");
  return FindProgram("bash", path ? path : "").value_or("/bin/bash");
}

// `bash -c script`, its output captured as asked.
Command BashCommand(const std::string& script, Capture capture = Capture::kSeparate) {
  return {.program = Bash(), .argv = {"bash", "-c", script}, .capture = capture};
}

// True when this process has no child left to wait for.
bool NoChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(ProcessTest, CapturesTogetherOrApart) {
  const std::string script = "echo one; echo two >&2; printf three; echo four >&2; exit 7";
  struct Case {
    Capture capture;
    std::string out, err;
  } cases[] = {
      {Capture::kCombined, "one\ntwo\nthreefour\n", ""},
      {Capture::kSeparate, "one\nthree", "two\nfour\n"},
  };
  for (const Case& c : cases) {
    Expected<Result> r = process::Run(BashCommand(script, c.capture));
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->out, c.out);
    EXPECT_EQ(r->err, c.err);
    EXPECT_EQ(r->status.exit_code, 7);
    EXPECT_EQ(Failure(*r).text(), "exit status 7");
  }
}

TEST(ProcessTest, OutputOnlyLeavesStandardErrorToThisProcess) {
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir);
  const std::string errors = dir->Join("stderr");
  int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  int saved = ::dup(2);
  ::dup2(file, 2);
  Expected<Result> r = process::Run(BashCommand("echo out; echo err >&2", Capture::kOutputOnly));
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->out, "out\n");
  EXPECT_EQ(r->err, "");
  EXPECT_EQ(testutil::ReadFile(errors), "err\n");
}

TEST(ProcessTest, FeedsInputBytes) {
  struct Case {
    std::string name, script;
    std::optional<std::string> input;
    std::string want;
  } cases[] = {
      {"bytes", "od -An -c", std::string("a\0\n", 3), "   a  \\0  \\n\n"},
      {"none is the null device", "cat; readlink /proc/$$/fd/0", std::nullopt, "/dev/null\n"},
      {"all of a megabyte", "wc -c", std::string(1 << 20, 'x'), "1048576\n"},
      // A program that reads none of its input neither stalls the run nor ends this process.
      {"unread", "exec 0<&-; echo done", std::string(1 << 20, 'x'), "done\n"},
  };
  for (const Case& c : cases) {
    Command command = BashCommand(c.script);
    command.input = c.input;
    Expected<Result> r = process::Run(command);
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    EXPECT_EQ(r->out, c.want) << c.name;
    EXPECT_FALSE(Failure(*r)) << c.name << ": " << r->err;
  }
}

TEST(ProcessTest, MegabytesOnBothStreamsDoNotDeadlock) {
  Expected<Result> r = process::Run(BashCommand(
      "head -c 8388608 /dev/zero | tr '\\0' o & head -c 8388608 /dev/zero | tr '\\0' e >&2; wait"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->out, std::string(8388608, 'o'));
  EXPECT_EQ(r->err, std::string(8388608, 'e'));
}

TEST(ProcessTest, WorkingDirectoryEnvironmentAndDescriptors) {
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir);
  int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(leaked, 0);
  Command command = BashCommand(
      "pwd; echo \"$QEL_PROCESS_TEST|$HOME\"; [ -n \"$PATH\" ] && echo path-kept; "
      "for fd in /proc/$$/fd/*; do echo ${fd##*/}; done");
  command.cwd = dir->path();
  command.env = {{"QEL_PROCESS_TEST", "a b"}, {"HOME", "/nowhere"}};
  Expected<Result> r = process::Run(command);
  ::close(leaked);
  ASSERT_TRUE(r) << r.error().text();
  // Only the three standard descriptors are open; 3 is the listing's own.
  EXPECT_EQ(r->out, std::filesystem::canonical(dir->path()).string() +
                        "\na b|/nowhere\npath-kept\n0\n1\n2\n3\n");
}

TEST(ProcessTest, OwnProcessGroupOnRequest) {
  const std::string script = "read -r _ _ _ _ pgid _ < /proc/$$/stat; [ $pgid = $$ ] && echo own";
  for (bool own : {false, true}) {
    Command command = BashCommand(script);
    command.own_group = own;
    Expected<Result> r = process::Run(command);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->out, own ? "own\n" : "") << own;
  }
}

// The signal set of `field` ("SigIgn", "SigBlk") in /proc status text, less the C library's own
// signals 32 and 33, which it handles itself.
uint64_t SignalSet(const std::string& status, const std::string& field) {
  size_t at = status.find(field + ":\t");
  if (at == std::string::npos) return ~uint64_t{0};
  return std::stoull(status.substr(at + field.size() + 2), nullptr, 16) & ~(uint64_t{3} << 31);
}

TEST(ProcessTest, ChildKeepsIgnoredSignalsOnlyAndBlocksNone) {
  struct sigaction ignore {
  }, handle{}, old_hup{}, old_usr1{};
  ignore.sa_handler = SIG_IGN;
  handle.sa_handler = [](int) {};
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &old_hup), 0);
  ASSERT_EQ(::sigaction(SIGUSR1, &handle, &old_usr1), 0);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);

  const char* path = std::getenv("PATH");
  Expected<std::string> cat = FindProgram("cat", path ? path : "");
  ASSERT_TRUE(cat) << cat.error().text();
  const std::string mine = "/proc/" + std::to_string(::getpid()) + "/status";
  Expected<Result> parent = process::Run({.program = *cat, .argv = {"cat", mine}});
  Expected<Result> child = process::Run({.program = *cat, .argv = {"cat", "/proc/self/status"}});

  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGUSR1, &old_usr1, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ASSERT_TRUE(parent) << parent.error().text();
  ASSERT_TRUE(child) << child.error().text();
  const uint64_t ignored_here = SignalSet(parent->out, "SigIgn");
  EXPECT_EQ(ignored_here & (1u << (SIGHUP - 1)), 1u) << parent->out;
  EXPECT_EQ(SignalSet(child->out, "SigIgn"), ignored_here) << child->out;
  EXPECT_EQ(SignalSet(child->out, "SigBlk"), 0u) << child->out;
}

TEST(ProcessTest, ReportsWhatCannotStart) {
  const std::string bash = Bash();
  struct Case {
    Command command;
    std::string want;
  } cases[] = {
      {{.program = "/no/such/program", .argv = {"/no/such/program"}},
       "cannot start /no/such/program: no such file or directory"},
      {{.program = "/no/such/bash", .argv = {"bash", "-c", "true"}},
       "cannot start bash (/no/such/bash): no such file or directory"},
      {{.program = bash, .argv = {"bash", "-c", "true"}, .cwd = "/no/such/dir"},
       "cannot start bash (" + bash + "): no such file or directory"},
      {{.program = bash, .argv = {}}, "cannot start " + bash + ": no argv[0]"},
  };
  for (const Case& c : cases) {
    Expected<Result> r = process::Run(c.command);
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().text(), c.want);
  }
  EXPECT_TRUE(NoChildLeft());
}

TEST(ProcessTest, TooManyOpenFilesIsAnError) {
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  // The lowest free descriptor is where the next one would go; allow none beyond it.
  int probe = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(probe, 0);
  ::close(probe);
  struct rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(probe);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  Expected<Result> r = process::Run(BashCommand("true"));
  ::setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "pipe: too many open files");
}

TEST(ProcessTest, PollFailureIsAnErrorAndLeavesNoChild) {
  Expected<Result> r = internal::RunWithPoll(BashCommand("sleep 30"), {}, [](pollfd*, nfds_t, int) {
    errno = ENOMEM;
    return -1;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "poll: cannot allocate memory");
  EXPECT_TRUE(NoChildLeft());
}

TEST(ProcessTest, InterruptedPollCarriesOn) {
  static int interruptions;
  interruptions = 0;
  Expected<Result> r =
      internal::RunWithPoll(BashCommand("echo out"), {}, [](pollfd* fds, nfds_t n, int timeout) {
        if (interruptions++ < 3) {
          errno = EINTR;
          return -1;
        }
        return ::poll(fds, n, timeout);
      });
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->out, "out\n");
  EXPECT_GT(interruptions, 3);
}

TEST(FailureTest, NamesHowTheRunEnded) {
  struct Case {
    Result result;
    std::string want;
  } cases[] = {
      {{.status = {.exit_code = 0}}, ""},
      {{.status = {.exit_code = 3}}, "exit status 3"},
      {{.status = {.signal = SIGKILL}}, "signal: killed"},
      {{.status = {.signal = SIGSEGV, .core_dumped = true}},
       "signal: segmentation fault (core dumped)"},
      {{.status = {.signal = SIGKILL}, .stopped_by = SIGTERM}, "stopped by signal: terminated"},
      {{.stopped_by = SIGINT}, "stopped by signal: interrupt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Failure(c.result).text(), c.want);
    EXPECT_EQ(static_cast<bool>(Failure(c.result)), !c.want.empty()) << c.want;
  }
}

TEST(SignalNameTest, ConventionalNames) {
  EXPECT_EQ(SignalName(9), "killed");
  EXPECT_EQ(SignalName(15), "terminated");
  EXPECT_EQ(SignalName(13), "broken pipe");
  EXPECT_EQ(SignalName(40), "signal 40");
}

TEST(FindProgramTest, FollowsPathRules) {
  Expected<testutil::TempDir> tmp = testutil::TempDir::Create();
  ASSERT_TRUE(tmp);
  const std::string d = tmp->path();
  auto write = [&](const std::string& name, mode_t mode) {
    std::filesystem::path path = tmp->Join(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  write("dir-named/tool/keep", 0600);
  write("not-exec/tool", 0644);
  write("good/tool", 0100);
  write("cwd/tool", 0755);
  struct Case {
    std::string path_list, want;  // want empty: not found
  } cases[] = {
      {d + "/good", d + "/good/tool"},
      {d + "/dir-named:" + d + "/not-exec:" + d + "/good", d + "/good/tool"},
      {d + "/missing::" + d + "/good", "./tool"},  // the empty entry is the working folder
      {":" + d + "/good", "./tool"},
      {d + "/nothing:", "./tool"},  // a trailing empty entry too
      {d + "/dir-named:" + d + "/not-exec", ""},
      {"", ""},
  };
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(tmp->Join("cwd"));
  for (const Case& c : cases) {
    Expected<std::string> got = FindProgram("tool", c.path_list);
    if (c.want.empty()) {
      ASSERT_FALSE(got) << c.path_list;
      EXPECT_EQ(got.error().text(), "exec: \"tool\": executable file not found in $PATH");
    } else {
      EXPECT_EQ(got.value_or(""), c.want) << c.path_list;
    }
  }
  std::filesystem::current_path(old);
}

// A stop that arrives when the program writes to a named pipe, so a test decides exactly when in
// the program's life the stop comes, with no waiting of its own.
class FifoStop final : public StopSource {
 public:
  FifoStop(const std::string& path, int signo) : signo_(signo) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    fd_.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_GE(fd_.get(), 0);
  }
  int fd() const override { return fd_.get(); }
  int signal() const override {
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) ? signo_ : 0;
  }

 private:
  Fd fd_;
  int signo_;
};

// Makes this process the reaper of its orphaned descendants while it lives, so a test can wait for
// what a stopped program left running.
class AdoptOrphans {
 public:
  AdoptOrphans() { EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  ~AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// How the descendant `pid` ended: the signal that ended it, 0 when it exited, or kReapedByParent.
// With AdoptOrphans, this waits for it if its parent has gone before it.
constexpr int kReapedByParent = -1;
int EndingSignal(pid_t pid) {
  int status = 0;
  // Not this process's to wait for: its parent, now gone, has waited for it, so it has ended.
  if (::waitpid(pid, &status, 0) != pid) return kReapedByParent;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(ProcessStopTest, PassesTheSignalOnThenKillsAfterTheGrace) {
  struct Case {
    std::string name;
    std::string script;  // prints the pid of a process it left in the background
    bool own_group;
    std::chrono::nanoseconds grace;
    Status want;
    std::string want_out;
    int want_background_signal;  // how the background process ended
  } cases[] = {
      // The grace ends early when the program ends on the signal.
      {"ends on the signal",
       "sleep 30 & echo $!; echo >\"$STOP\"; wait",
       true,
       hours(1),
       {.signal = SIGTERM},
       "",
       SIGTERM},
      {"ends on its own terms",
       "trap 'echo bye; exit 3' TERM; sleep 30 & echo $!; echo >\"$STOP\"; "
       "wait",
       true,
       hours(1),
       {.exit_code = 3},
       "bye\n",
       SIGTERM},
      {"ignores the signal",
       "trap '' TERM; sleep 30 & echo $!; echo >\"$STOP\"; wait",
       true,
       milliseconds(20),
       {.signal = SIGKILL},
       "",
       SIGKILL},
      {"closed its output first",
       "sleep 30 >&- 2>&- & echo $!; exec >&- 2>&-; echo >\"$STOP\"; wait",
       true,
       hours(1),
       {.signal = SIGTERM},
       "",
       SIGTERM},
  };
  for (const Case& c : cases) {
    Expected<testutil::TempDir> dir = testutil::TempDir::Create();
    ASSERT_TRUE(dir);
    FifoStop stop(dir->Join("stop"), SIGTERM);
    Command command = BashCommand(c.script);
    command.env = {{"STOP", dir->Join("stop")}};
    command.own_group = c.own_group;
    AdoptOrphans adopt;
    Expected<Result> r = process::Run(command, {.stop = &stop, .grace = c.grace});
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    EXPECT_EQ(r->stopped_by, SIGTERM) << c.name;
    EXPECT_EQ(r->status.exit_code, c.want.exit_code) << c.name;
    EXPECT_EQ(r->status.signal, c.want.signal) << c.name;
    EXPECT_EQ(Failure(*r).text(), "stopped by signal: terminated") << c.name;
    size_t newline = r->out.find('\n');
    ASSERT_NE(newline, std::string::npos) << c.name << ": " << r->out;
    EXPECT_EQ(r->out.substr(newline + 1), c.want_out) << c.name;
    // Nothing of the group is left: the background process ended by the signal, or was killed.
    pid_t background = std::atoi(r->out.c_str());
    ASSERT_GT(background, 0) << c.name;
    int ended = EndingSignal(background);
    EXPECT_TRUE(ended == c.want_background_signal || ended == kReapedByParent)
        << c.name << ": " << ended;
    EXPECT_TRUE(NoChildLeft()) << c.name;
  }
}

TEST(ProcessStopTest, WithoutAGroupTheSignalGoesToTheProgramAlone) {
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir);
  FifoStop stop(dir->Join("stop"), SIGINT);
  Command command = BashCommand("echo >\"$STOP\"; exec sleep 30");
  command.env = {{"STOP", dir->Join("stop")}};
  Expected<Result> r = process::Run(command, {.stop = &stop, .grace = hours(1)});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->stopped_by, SIGINT);
  EXPECT_EQ(r->status.signal, SIGINT);
}

TEST(ProcessStopTest, AStopBeforeTheStartStartsNothing) {
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir);
  Expected<std::unique_ptr<StopLatch>> latch = StopLatch::Create();
  ASSERT_TRUE(latch);
  (*latch)->Set(SIGHUP);
  Expected<Result> r =
      process::Run(BashCommand("touch '" + dir->Join("ran") + "'"), {.stop = latch->get()});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->stopped_by, SIGHUP);
  EXPECT_EQ(Failure(*r).text(), "stopped by signal: hangup");
  EXPECT_FALSE(std::filesystem::exists(dir->Join("ran")));
}

TEST(ProcessStopTest, NoStopChangesNothing) {
  Expected<std::unique_ptr<StopLatch>> latch = StopLatch::Create();
  ASSERT_TRUE(latch);
  Command command = BashCommand("echo out; echo err >&2; exec >&- 2>&-; exit 4");
  command.own_group = true;
  Expected<Result> r = process::Run(command, {.stop = latch->get()});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->stopped_by, 0);
  EXPECT_EQ(r->out, "out\n");
  EXPECT_EQ(r->err, "err\n");
  EXPECT_EQ(Failure(*r).text(), "exit status 4");
}

}  // namespace
}  // namespace qel::process
