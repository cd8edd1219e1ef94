/*
 * Checks the quoting twice: by letting a real bash read the quoted words back, and by comparing
 * the exact escaped text.
 */
#include "pkg/escape/shell.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/subprocess.h"

namespace qel::escape {
namespace {

// What bash and zsh-compatible `printf %s` print for the argument word `word`.
std::string BashReads(const std::string& word) {
  // The word goes into the command as it is, so its own quoting is all that keeps bash from
  // expanding or running it.
  Expected<testutil::RunOutput> run = testutil::RunBash("printf %s " + word);
  EXPECT_TRUE(run) << run.error().text();
  // EXPECT_TRUE does not end the function, so this return keeps a failed run from being
  // dereferenced.
  if (!run) return "";
  EXPECT_EQ(run->exit_code, 0) << word << ": " << run->err;
  return run->out;
}

TEST(ShellQuoteTest, HostileTextReachesBashExactly) {
  const std::string hostile[] = {
      "it's", "'", "''\\'", "$(touch /tmp/qel-canary)", "`id`", "a;b&&c|d>e", "*?[a]",
      "--data", "%s%v%%", "\"}]}'", "caf\xC3\xA9 \xE2\x9C\x93", "!history", " ", "", "a\nb",
      "\\", "${HOME}", "~",
  };
  for (const std::string& text : hostile) {
    EXPECT_EQ(BashReads(ShellQuoted(text)), text) << text;
    // The text sits between x and y inside quotes written by the caller, the case
    // ShellSingleQuoted is for.
    EXPECT_EQ(BashReads("x'" + ShellSingleQuoted(text) + "'y"), "x" + text + "y") << text;
  }
}

TEST(ShellQuoteTest, OnlyTheQuoteChanges) {
  struct Case {
    std::string in, contents;
  } cases[] = {
      {"plain-1.2/x@y:z", "plain-1.2/x@y:z"},
      {"it's", "it'\\''s"},
      {"''", "'\\'''\\''"},
      {"\\$`\"", "\\$`\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellSingleQuoted(c.in), c.contents);
    EXPECT_EQ(ShellQuoted(c.in), "'" + c.contents + "'");
  }
}

}  // namespace
}  // namespace qel::escape
