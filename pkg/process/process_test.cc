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
#include <map>
#include <string_view>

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

// Bash functions for children that meet in a folder, with a generous bound so that a fault ends
// the test instead of hanging it: `wait_for N DIR` returns once DIR holds at least N entries,
// `wait_file PATH` once PATH exists. Each fails with exit status 100 after a minute.
constexpr std::string_view kMeet = R"sh(
shopt -s nullglob
wait_for() {
  local t f
  for ((t = 0; t < 3000; t++)); do
    f=("$2"/*)
    ((${#f[@]} >= $1)) && return 0
    sleep 0.02
  done
  exit 100
}
wait_file() {
  local t
  for ((t = 0; t < 3000; t++)); do
    [[ -e $1 ]] && return 0
    sleep 0.02
  done
  exit 100
}
)sh";

// `bash -c kMeet+script child ARGS...`: inside the script $1, $2, ... are ARGS.
Command MeetCommand(std::string_view script, const std::vector<std::string>& args) {
  Command command = BashCommand(std::string(kMeet) + std::string(script));
  command.argv.push_back("child");
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  return command;
}

// The entries of `dir` as numbers, one per file named by a number and holding one.
std::map<int, int> NumbersIn(const std::string& dir) {
  std::map<int, int> numbers;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    numbers[std::stoi(entry.path().filename())] =
        std::atoi(testutil::ReadFile(entry.path()).value_or("").c_str());
  }
  return numbers;
}

TEST(RunAllTest, ChildrenRunAtOnceUpToTheLimit) {
  // Every child waits until all have arrived, which they only can when all run at once.
  for (std::size_t max_running : {4u, 8u}) {
    Expected<testutil::TempDir> dir = testutil::TempDir::Create();
    ASSERT_TRUE(dir);
    std::vector<Command> commands;
    for (int i = 0; i < 4; ++i) {
      commands.push_back(MeetCommand("touch \"$2/$1\"; wait_for 4 \"$2\"; echo \"$1 passed\"",
                                     {std::to_string(i), dir->path()}));
    }
    std::vector<Expected<Result>> results = RunAll(commands, {}, max_running);
    ASSERT_EQ(results.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(results[i]) << results[i].error().text();
      EXPECT_EQ(results[i]->out, std::to_string(i) + " passed\n") << max_running;
      EXPECT_FALSE(Failure(*results[i])) << max_running << ": " << Failure(*results[i]).text();
    }
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST(RunAllTest, NeverMoreThanTheLimitAtOnce) {
  // Twenty children, eight at a time: child i waits until the whole of its group of eight (the
  // last group: four) has arrived, so eight must run at once; each counts the children alive
  // (their marks in alive/) when it starts. Were more than eight started at once, the later
  // groups would be alive together while they wait for the last of them.
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir);
  for (const char* sub : {"alive", "arrived", "counts"}) {
    std::filesystem::create_directory(dir->Join(sub));
  }
  constexpr int kCommands = 20;
  constexpr std::size_t kMax = 8;
  std::vector<Command> commands;
  for (int i = 0; i < kCommands; ++i) {
    const int group_end = std::min<int>(kCommands, (i / kMax + 1) * kMax);
    commands.push_back(MeetCommand(
        "cd \"$2\"; touch alive/$1; a=(alive/*); echo ${#a[@]} >counts/$1; touch arrived/$1; "
        "wait_for $3 arrived; rm alive/$1",
        {std::to_string(i), dir->path(), std::to_string(group_end)}));
  }
  std::vector<Expected<Result>> results = RunAll(commands, {}, kMax);
  ASSERT_EQ(results.size(), std::size_t{kCommands});
  for (const Expected<Result>& r : results) {
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_FALSE(Failure(*r)) << Failure(*r).text() << ": " << r->err;
  }
  std::map<int, int> counts = NumbersIn(dir->Join("counts"));
  ASSERT_EQ(counts.size(), std::size_t{kCommands});
  int most = 0;
  for (const auto& [child, count] : counts) {
    EXPECT_LE(count, int{kMax}) << "child " << child;
    most = std::max(most, count);
  }
  EXPECT_EQ(most, int{kMax});
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunAllTest, ResultsKeepTheOrderOfCommands) {
  // Each child prints, closes its outputs, and ends only after the next one has: they end in the
  // reverse of their order, and each runs on for a while with its pipes closed.
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir);
  constexpr int kCommands = 5;
  const std::string big(1 << 20, 'x');
  std::vector<Command> commands;
  std::vector<std::string> want_out, want_err;
  for (int i = 0; i < kCommands; ++i) {
    const std::string n = std::to_string(i);
    Command command = MeetCommand(
        "printf 'out %s|' $1; cat; echo \"err $1\" >&2; exec >&- 2>&-; "
        "(($1 + 1 < $3)) && wait_file \"$2/$(($1 + 1))\"; touch \"$2/$1\"; exit $1",
        {n, dir->path(), std::to_string(kCommands)});
    // The first one's input is far more than a pipe holds, so it is fed while the others run.
    command.input = i == 0 ? big : "in " + n;
    command.capture = i == 2 ? Capture::kCombined : Capture::kSeparate;
    commands.push_back(std::move(command));
    want_out.push_back("out " + n + "|" + *commands.back().input + (i == 2 ? "err 2\n" : ""));
    want_err.push_back(i == 2 ? "" : "err " + n + "\n");
  }
  std::vector<Expected<Result>> results = RunAll(commands, {}, kCommands);
  ASSERT_EQ(results.size(), std::size_t{kCommands});
  for (int i = 0; i < kCommands; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error().text();
    EXPECT_TRUE(results[i]->out == want_out[i])
        << i << ": " << results[i]->out.size() << " bytes: " << results[i]->out.substr(0, 40);
    EXPECT_EQ(results[i]->err, want_err[i]) << i;
    EXPECT_EQ(results[i]->status.exit_code, i);
  }
  EXPECT_TRUE(RunAll({}, {}, 8).empty());
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunAllTest, OneThatCannotStartLeavesTheOthers) {
  const std::string bash = Bash();
  const Command commands[] = {
      BashCommand("echo first"),
      {.program = "/no/such/program", .argv = {"/no/such/program"}},
      {.program = bash, .argv = {}},
      BashCommand("echo last; exit 3"),
  };
  struct Want {
    std::string error, out = "";
    int exit_code = 0;
  } const want[] = {
      {"", "first\n"},
      {"cannot start /no/such/program: no such file or directory"},
      {"cannot start " + bash + ": no argv[0]"},
      {"", "last\n", 3},
  };
  for (std::size_t max_running : {1u, 2u, 8u}) {
    std::vector<Expected<Result>> results = RunAll(commands, {}, max_running);
    ASSERT_EQ(results.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
      if (!want[i].error.empty()) {
        ASSERT_FALSE(results[i]) << max_running << ": " << i;
        EXPECT_EQ(results[i].error().text(), want[i].error);
        continue;
      }
      ASSERT_TRUE(results[i]) << max_running << ": " << i << ": " << results[i].error().text();
      EXPECT_EQ(results[i]->out, want[i].out);
      EXPECT_EQ(results[i]->status.exit_code, want[i].exit_code);
    }
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST(RunAllTest, PollFailureFailsEveryOneNotEnded) {
  const Command commands[] = {
      {.program = "/no/such/program", .argv = {"/no/such/program"}},
      BashCommand("sleep 30"),
      BashCommand("sleep 30"),
      BashCommand("sleep 30"),
  };
  std::vector<Expected<Result>> results =
      internal::RunAllWithPoll(commands, {}, 2, [](pollfd*, nfds_t, int) {
        errno = ENOMEM;
        return -1;
      });
  ASSERT_EQ(results.size(), 4u);
  ASSERT_FALSE(results[0]);
  EXPECT_EQ(results[0].error().text(), "cannot start /no/such/program: no such file or directory");
  for (int i = 1; i < 4; ++i) {  // two killed while running, one never started
    ASSERT_FALSE(results[i]) << i;
    EXPECT_EQ(results[i].error().text(), "poll: cannot allocate memory") << i;
  }
  EXPECT_TRUE(NoChildLeft());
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

TEST(RunAllStopTest, StopsEveryProgramAndStartsNoMore) {
  // Six commands, three at a time; the third to start asks to stop once all three have written
  // their ids. Half of them run in a group of their own.
  struct Case {
    std::string name;
    std::string prefix;
    std::chrono::nanoseconds grace;
    int want_signal;
  } cases[] = {
      {"end on the signal", "", hours(1), SIGTERM},
      {"ignore the signal", "trap '' TERM; ", milliseconds(20), SIGKILL},
  };
  constexpr int kCommands = 6, kMax = 3;
  for (const Case& c : cases) {
    Expected<testutil::TempDir> dir = testutil::TempDir::Create();
    ASSERT_TRUE(dir);
    std::filesystem::create_directory(dir->Join("pids"));
    FifoStop stop(dir->Join("stop"), SIGTERM);
    std::vector<Command> commands;
    for (int i = 0; i < kCommands; ++i) {
      Command command =
          MeetCommand(c.prefix +
                          "echo $$ >\"$2/pids/$1\"; "
                          "if (($1 == 2)); then wait_for 3 \"$2/pids\"; echo >\"$2/stop\"; fi; "
                          "exec sleep 30",
                      {std::to_string(i), dir->path()});
      command.own_group = i % 2 == 1;
      commands.push_back(std::move(command));
    }
    std::vector<Expected<Result>> results =
        RunAll(commands, {.stop = &stop, .grace = c.grace}, kMax);
    ASSERT_EQ(results.size(), std::size_t{kCommands}) << c.name;
    for (int i = 0; i < kCommands; ++i) {
      ASSERT_TRUE(results[i]) << c.name << ": " << i << ": " << results[i].error().text();
      EXPECT_EQ(results[i]->stopped_by, SIGTERM) << c.name << ": " << i;
      if (i < kMax) {
        EXPECT_EQ(results[i]->status.signal, c.want_signal) << c.name << ": " << i;
      } else {  // never started
        EXPECT_EQ(results[i]->status.exit_code, -1) << c.name << ": " << i;
        EXPECT_EQ(results[i]->status.signal, 0) << c.name << ": " << i;
      }
    }
    std::map<int, int> pids = NumbersIn(dir->Join("pids"));
    EXPECT_EQ(pids.size(), std::size_t{kMax}) << c.name;
    for (const auto& [child, pid] : pids) {
      EXPECT_LT(child, kMax) << c.name;
      ASSERT_GT(pid, 0) << c.name;
      EXPECT_EQ(::kill(pid, 0), -1) << c.name << ": " << child;
      EXPECT_EQ(errno, ESRCH) << c.name << ": " << child;
    }
    EXPECT_TRUE(NoChildLeft()) << c.name;
  }
}

TEST(RunAllStopTest, AStopBeforeTheStartStartsNone) {
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir);
  Expected<std::unique_ptr<StopLatch>> latch = StopLatch::Create();
  ASSERT_TRUE(latch);
  (*latch)->Set(SIGHUP);
  const Command commands[] = {
      BashCommand("touch '" + dir->Join("ran0") + "'"),
      {.program = "/no/such/program", .argv = {"/no/such/program"}},
      BashCommand("touch '" + dir->Join("ran2") + "'"),
  };
  std::vector<Expected<Result>> results = RunAll(commands, {.stop = latch->get()}, 8);
  ASSERT_EQ(results.size(), 3u);
  for (const Expected<Result>& r : results) {
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(Failure(*r).text(), "stopped by signal: hangup");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir->path()));
}

}  // namespace
}  // namespace qel::process
