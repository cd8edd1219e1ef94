/*
 * Drives RunCommandLine in memory, without starting a server. RunWith passes it a callback that
 * records the options and returns a fixed status, and collects both output streams as text. The
 * tests then compare the recorded options, the status and the text for defaults, given values,
 * help and refusals. The last one makes sure that a key typed in the wrong place does not reach
 * the error output.
 */
#include "sandbox/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qel::sandbox {
namespace {

using Words = std::vector<std::string>;

// One run of the command line, with what it printed and the options it served with.
struct CommandLineRun {
  int status = -1;
  std::string out, err;
  // Empty unless the callback ran, which is how the tests see that help or a refusal did not go on
  // to serve.
  std::optional<Options> served;
};

// The outputs are separate so that a test can require silence on one stream while it reads the
// other.
CommandLineRun RunWith(const Words& args) {
  CommandLineRun run;
  cli::StringOutput out, err;
  cli::Io io{out, err};
  run.status = RunCommandLine(args, io, [&run](const Options& o) {
    // Copied, because the handler's Options is a local variable that is gone by the time the test
    // looks.
    run.served = o;
    // Neither 0 (help) nor 2 (refusal), so a 9 from RunCommandLine can only be the callback's
    // result passed through.
    return 9;
  });
  run.out = out.text();
  run.err = err.text();
  return run;
}

TEST(CommandLineTest, DefaultsWithoutArguments) {
  CommandLineRun run = RunWith({});
  EXPECT_EQ(run.status, 9);
  ASSERT_TRUE(run.served);
  const Options& o = *run.served;
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.lifetime.count(), 0);
  // The expected defaults are spelled out instead of taken from the constants, so changing a
  // constant fails here.
  EXPECT_EQ(o.credentials.api_key, "sandbox-key");
  EXPECT_EQ(o.credentials.account_id, "sandbox-account");
  EXPECT_EQ(o.credentials.org_id, "default");
  EXPECT_EQ(o.credentials.project_id, "sandbox-project");
  EXPECT_EQ(o.run_seconds, std::nullopt);
  EXPECT_EQ(o.log_path, "");
  EXPECT_EQ(o.catalog_path, "");
  EXPECT_EQ(o.fault.kind, Fault::Kind::kNone);
  EXPECT_EQ(o.rate_limit, 0u);
  // The joined text is empty only if both paths are; the next check does the same for the two
  // outputs.
  EXPECT_EQ(o.tls_cert + o.tls_key, "");
  EXPECT_EQ(run.out + run.err, "");
}

// Mixes "--flag value" with "--flag=value", and gives --port twice, first as 8080 and at the end
// as 8081.
TEST(CommandLineTest, ReadsEveryFlagInBothForms) {
  CommandLineRun run =
      RunWith({"--port", "8080", "--lifetime=600", "--api-key", "-k=ey", "--account-id=a b",
               "--org-id", "o", "--project-id=p", "--catalog", "c.json", "--run-seconds", "0",
               "--log=l.jsonl", "--fault", "slow:20", "--rate-limit", "25", "--port=8081"});
  ASSERT_TRUE(run.served) << run.err;
  const Options& o = *run.served;
  EXPECT_EQ(o.port, 8081);  // the last one wins
  EXPECT_EQ(o.lifetime.count(), 600);
  EXPECT_EQ(o.credentials.api_key, "-k=ey");  // the next argument, even with a dash
  EXPECT_EQ(o.credentials.account_id, "a b");
  EXPECT_EQ(o.credentials.org_id, "o");
  EXPECT_EQ(o.credentials.project_id, "p");
  EXPECT_EQ(o.catalog_path, "c.json");
  // A given 0 must arrive as a value, unlike the empty optional of the defaults test.
  EXPECT_EQ(o.run_seconds, std::chrono::seconds(0));
  EXPECT_EQ(o.log_path, "l.jsonl");
  EXPECT_EQ(o.fault.kind, Fault::Kind::kSlow);
  EXPECT_EQ(o.fault.delay.count(), 20);
  EXPECT_EQ(o.rate_limit, 25u);
  // A bare "--" ends the flags. With nothing after it there is no positional argument, so the line
  // is accepted; the refusal table has the opposite case, "--" followed by a word.
  EXPECT_EQ(RunWith({"--fault=close", "--"}).served->fault.kind, Fault::Kind::kClose);
  CommandLineRun tls = RunWith({"--tls-cert", "c.pem", "--tls-key=k.pem"});
  ASSERT_TRUE(tls.served) << tls.err;
  EXPECT_EQ(tls.served->tls_cert, "c.pem");
  EXPECT_EQ(tls.served->tls_key, "k.pem");
  // The nested mode ends up in a single Fault: the 2 is the number of answers affected, http-429
  // gives the kind, and the final 3 is its Retry-After in seconds.
  CommandLineRun first = RunWith({"--fault=first:2:http-429:3"});
  ASSERT_TRUE(first.served) << first.err;
  EXPECT_EQ(first.served->fault.kind, Fault::Kind::kHttp429);
  EXPECT_EQ(first.served->fault.first, 2u);
  EXPECT_EQ(first.served->fault.retry_after, std::chrono::seconds(3));
}

TEST(CommandLineTest, HelpInEitherForm) {
  for (const char* flag : {"-h", "--help"}) {
    // A valid flag before the help flag must not lead to serving.
    CommandLineRun run = RunWith({"--port", "1", flag});
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.served);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("qel-sandbox: a local stand-in")) << run.out;
    EXPECT_NE(run.out.find("\n\nUsage:\n  qel-sandbox [flags]\n\nFlags:\n"), std::string::npos);
    EXPECT_NE(run.out.find("      --catalog file   "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  -h, --help   "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("      --rate-limit N   "), std::string::npos) << run.out;
    // The leading newline and the three spaces pin this to the mode list of the description; the
    // usage of --fault also names first:N:MODE, but with one space after it.
    EXPECT_NE(run.out.find("\n  first:N:MODE   "), std::string::npos) << run.out;
  }
}

TEST(CommandLineTest, RefusesBadArgumentsWithStatusTwo) {
  // The upper number is kMaxSeconds, shared by --lifetime and --run-seconds.
  const std::string seconds = "want a whole number from 0 to 315360000";
  // Each entry pairs the words with the bare message. With "-h" and "--bogus" together, the
  // unknown flag wins over the help. Stray words are reported by their count, not their text.
  const std::pair<Words, std::string> cases[] = {
      {{"--bogus"}, "unknown flag: --bogus"},
      {{"--bogus=1"}, "unknown flag: --bogus"},
      {{"-h", "--bogus"}, "unknown flag: --bogus"},
      {{"--port", "1", "-p"}, "unknown shorthand flag: 'p' in -p"},
      {{"--port"}, "flag needs an argument: --port"},
      {{"--port", "65536"},
       "invalid argument \"65536\" for \"--port\" flag: want a whole number from 0 to 65535"},
      {{"--port", "-1"},
       "invalid argument \"-1\" for \"--port\" flag: want a whole number from 0 to 65535"},
      {{"--port", " 80"},
       "invalid argument \" 80\" for \"--port\" flag: want a whole number from 0 to 65535"},
      {{"--lifetime", "1.5"}, "invalid argument \"1.5\" for \"--lifetime\" flag: " + seconds},
      {{"--run-seconds="}, "invalid argument \"\" for \"--run-seconds\" flag: " + seconds},
      {{"--account-id", ""}, "invalid argument \"\" for \"--account-id\" flag: must not be empty"},
      {{"--log="}, "invalid argument \"\" for \"--log\" flag: must not be empty"},
      {{"--fault", "sometimes"},
       "invalid argument \"sometimes\" for \"--fault\" flag: unknown fault mode; use http-500, "
       "http-400, http-429[:[date:]SECONDS], http-503[:[date:]SECONDS], html, empty, "
       "truncated-json, slow:MILLISECONDS or close"},
      {{"--fault", "first:0:http-429"},
       "invalid argument \"first:0:http-429\" for \"--fault\" flag: first fault needs a count "
       "from 1 to 1000000 and a mode, as in first:3:http-500"},
      {{"--rate-limit", "-1"},
       "invalid argument \"-1\" for \"--rate-limit\" flag: want a whole number from 0 to "
       "1000000"},
      {{"--rate-limit", "1000001"},
       "invalid argument \"1000001\" for \"--rate-limit\" flag: want a whole number from 0 to "
       "1000000"},
      {{"serve"}, "accepts 0 arg(s), received 1"},
      {{"--", "--port"}, "accepts 0 arg(s), received 1"},
  };
  // The usage is cut out of the help, from "Usage:" to the end, so the table need not repeat it
  // and a new flag does not break these cases.
  const std::string usage = RunWith({"--help"}).out.substr(RunWith({"--help"}).out.find("Usage:"));
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    CommandLineRun run = RunWith(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(run.served);
    EXPECT_EQ(run.out, "");
    // Compares the whole report: the message, the usage, then the message again.
    EXPECT_EQ(run.err, "Error: " + message + "\n" + usage + "\nError: " + message + "\n");
  }
}

TEST(CommandLineTest, ErrorsNeverShowTheKey) {
  // The stray key follows an empty --api-key value, stands alone, or sits between valid flags. The
  // search below uses "s3cret", the part that both spellings share.
  for (const Words& args : {Words{"--api-key", "", "s3cret-stray"}, Words{"s3cret-stray"},
                            Words{"--port", "1", "s3cret", "--lifetime", "2"}}) {
    CommandLineRun run = RunWith(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace qel::sandbox
