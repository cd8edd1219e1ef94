// The completion scripts loaded in real shells, completing through a real program: cli-kit (the
// kit tree, testing/cli/kit-tree.h) on PATH under the name kit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/completion-scripts.h"
#include "testing/cli/test-util.h"
#include "testing/files.h"
#include "testing/temp-dir.h"

namespace qel::cli {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A final line feed adds no empty entry, while a blank line inside the text is kept: "a\n\nb\n"
// gives "a", "" and "b".
Lines SplitLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// `text` between single quotes for bash, zsh and fish (no quote or backslash in it).
std::string Q(const std::string& text) { return "'" + text + "'"; }

// Gives each test its own folder with three parts: bin holds the program, work holds the files
// that file completion offers, and home keeps the shells away from the user's own set-up. The path
// helpers dereference dir_, so SetUp must fill it first.
class ShellCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Expected<testutil::TempDir> dir = testutil::TempDir::Create("qel-shell-completion-");
    ASSERT_TRUE(dir) << dir.error().text();
    dir_.emplace(std::move(*dir));
    fs::create_directories(bin());
    fs::create_directories(work() / "cdir");
    fs::create_directories(home());
    // The link's name matters: the scripts register completion for "kit", and the shells find the
    // program under that name.
    fs::create_symlink(QEL_CLI_KIT, bin() / "kit");
    ASSERT_TRUE(testutil::WriteFile(work() / "alpha.json", "[]"));
    ASSERT_TRUE(testutil::WriteFile(work() / "beta.txt", ""));
  }

  fs::path root() const { return dir_->path(); }
  fs::path bin() const { return root() / "bin"; }
  fs::path work() const { return root() / "work"; }
  fs::path home() const { return root() / "home"; }

  // Runs `argv` in the work folder, in a small clean environment. A shell that hangs is
  // stopped after two minutes, so that a broken script fails the test instead of blocking it.
  test::ProcessResult Shell(std::vector<std::string> argv) const {
    // timeout sends its first signal after 120 seconds and kills after 5 more; its nonzero exit
    // status then fails the status checks.
    argv.insert(argv.begin(), {"timeout", "-k", "5", "120"});
    std::vector<std::string> env = {
        "PATH=" + bin().string() + ":/usr/local/bin:/usr/bin:/bin",
        "HOME=" + home().string(),
        "XDG_CONFIG_HOME=" + (home() / ".config").string(),
        "XDG_DATA_HOME=" + (home() / ".local/share").string(),
        "XDG_CACHE_HOME=" + (home() / ".cache").string(),
        "LANG=C.UTF-8",
        "TERM=xterm",
    };
    return test::RunProcess(argv, env, work());
  }

  std::optional<testutil::TempDir> dir_;
};

struct BashCase {
  std::string line;  // the command line up to the cursor
  // Bash breaks words at "=" too, so "--tag=wo" arrives as "--tag", "=" and "wo". The completion
  // function is called directly, so the test has to supply this split itself.
  Lines words;       // COMP_WORDS as bash splits that line
  Lines want;        // COMPREPLY, sorted
  bool descriptions = true;
};

TEST_F(ShellCompletionTest, BashCompletesWithoutTheCompletionPackage) {
  // A sole match comes back bare even with descriptions on, since it goes into the command line.
  // Several are padded to the longest name plus two blanks: "--title" is 7 wide, so "--tag" gets 4
  // blanks to reach 9.
  const BashCase cases[] = {
      {"kit ad", {"kit", "ad"}, {"add"}},
      {"kit add --tag ", {"kit", "add", "--tag", ""}, {"home", "inbox", "work"}},
      {"kit add --tag=", {"kit", "add", "--tag", "="}, {"home", "inbox", "work"}},
      {"kit add --tag=wo", {"kit", "add", "--tag", "=", "wo"}, {"work"}},
      {"kit --title x ad", {"kit", "--title", "x", "ad"}, {"add"}},
      {"kit add --from ", {"kit", "add", "--from", ""}, {"alpha.json", "beta.txt", "cdir"}},
      {"kit add --from=a", {"kit", "add", "--from", "=", "a"}, {"alpha.json"}},
      {"kit show ", {"kit", "show", ""}, {"alpha.json", "beta.txt", "cdir"}},
      {"kit add --t",
       {"kit", "add", "--t"},
       {"--tag    (The `label` to file it under)", "--title  (The note's title)"}},
      {"kit add --t", {"kit", "add", "--t"}, {"--tag", "--title"}, false},
      {"kit ",
       {"kit", ""},
       {"add         (Adds a note)",
        "completion  (Generate the autocompletion script for the specified shell)",
        "help        (Help about any command)", "show        (Shows the notes)"}},
      {"kit ", {"kit", ""}, {"add", "completion", "help", "show"}, false},
      {"kit completion b", {"kit", "completion", "b"}, {"bash"}},
      {"kit hlep ", {"kit", "hlep", ""}, {}},
  };
  for (const BashCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::string words;
    for (const std::string& w : c.words) words.append(" ").append(Q(w));
    // Exit 2 means the script failed to load, 3 that it registered nothing. The function's name is
    // cut out of the `complete -p` output: the text after "-F " up to the next blank. Its
    // arguments are those bash passes: the command, the current word and the previous one. The
    // closing exit 0 is needed because the count test fails on an empty COMPREPLY and would become
    // the script's status.
    std::string script =
        std::string("source <(kit completion bash") +
        (c.descriptions ? "" : " --no-descriptions") +
        ") || exit 2\n"
        "decl=$(complete -p kit) || exit 3\n"
        "fn=${decl#*-F }; fn=${fn%% *}\n"
        "COMP_LINE=" +
        Q(c.line) +
        "; COMP_POINT=${#COMP_LINE}\n"
        "COMP_WORDS=(" +
        words +
        "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "COMPREPLY=()\n"
        "\"$fn\" kit \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n"
        "exit 0\n";
    test::ProcessResult r = Shell({"bash", "--norc", "--noprofile", "-c", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SplitLines(r.out), c.want) << r.err;
  }
}

TEST_F(ShellCompletionTest, FishCompletes) {
  // `complete -C` prints each candidate with its description after a tab. Fish replaces the whole
  // token, so "--tag=w" is answered with "--tag=work" where bash gets just "work".
  const std::pair<std::string, Lines> cases[] = {
      {"kit ad", {"add\tAdds a note"}},
      {"kit add --tag ", {"home", "inbox", "work"}},
      {"kit add --tag=w", {"--tag=work"}},
      {"kit add --from ", {"alpha.json", "beta.txt", "cdir/"}},
      {"kit add --from=b", {"--from=beta.txt"}},
      {"kit completion ",
       {"bash\tGenerate the autocompletion script for bash",
        "fish\tGenerate the autocompletion script for fish",
        "powershell\tGenerate the autocompletion script for powershell",
        "zsh\tGenerate the autocompletion script for zsh"}},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    test::ProcessResult r = Shell({"fish", "--no-config", "-c",
                                   "kit completion fish | source; or exit 2\n"
                                   "complete -C" +
                                       Q(line) + " | LC_ALL=C sort"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SplitLines(r.out), want) << r.err;
  }
  test::ProcessResult plain = Shell({"fish", "--no-config", "-c",
                                     "kit completion fish --no-descriptions | source\n"
                                     "complete -C'kit ad'"});
  EXPECT_EQ(plain.out, "add\n") << plain.err;
}

// zsh completes only inside its line editor, so the test drives an interactive zsh through a
// pseudo-terminal (zpty). A compadd wrapper logs what zsh matched, and a key bound to a widget
// logs the line after completion; each case ends with a line of "=".
TEST_F(ShellCompletionTest, ZshCompletes) {
  fs::path log = root() / "zsh.log";
  // The typed line and the buffer expected after Tab. A unique match is completed with a blank
  // after it; "--tag " has three candidates without a common prefix, so that line stays as typed.
  const std::pair<std::string, std::string> cases[] = {
      {"kit ad", "BUFFER:kit add "},
      {"kit add --tag ", "BUFFER:kit add --tag "},
      {"kit add --tag=w", "BUFFER:kit add --tag=work "},
      {"kit add --from=al", "BUFFER:kit add --from=alpha.json "},
  };
  std::string keys;
  // For each case Tab completes, Ctrl-T runs logline and Ctrl-U clears the line for the next one.
  // The doubled backslashes leave the escapes for zsh's $'...' to turn into control characters.
  for (const auto& [line, buffer] : cases) keys += line + "\\t\\x14\\x15";
  // Each set-up line is sent once the previous one is done (its prompt is shown): zsh drops
  // what is typed ahead while it starts the line editor.
  const std::string ready = "zpty -r shell out '*READY> *'\n";
  // 'RE''ADY> ' and FINI''SHED join only when zsh evaluates them, so the terminal's echo of the
  // typed command cannot satisfy the patterns waiting for READY> and FINISHED. The compadd wrapper
  // does not log calls with -O, -A or -D, which store matches in arrays rather than add them. For
  // the rest it collects the matches into m with -O and logs them, then makes the real call so
  // that completion still happens.
  std::string driver =
      "zmodload zsh/zpty || exit 2\n"
      "zpty -b shell zsh -f -i || exit 3\n"
      "zpty -w shell \"PS1='RE''ADY> '; autoload -U compinit && compinit -u -D\"\n" +
      ready + "zpty -w shell 'source <(kit completion zsh)'\n" + ready +
      "zpty -w shell 'compadd() { local -a m; if [[ ${@[(I)-[OAD]]} -eq 0 ]]; then "
      "builtin compadd -O m \"$@\"; print -rl -- $m >> " +
      log.string() +
      "; fi; "
      "builtin compadd \"$@\"; }'\n" +
      ready + "zpty -w shell 'logline() { print -r -- \"BUFFER:$BUFFER\" >> " + log.string() +
      "; print -r -- \"=\" >> " + log.string() + "; }; zle -N logline; bindkey \"^T\" logline'\n" +
      ready + "zpty -w -n shell $'" + keys +
      "'\n"
      "zpty -w shell 'print -r -- FINI''SHED'\n"
      "zpty -r shell output '*FINISHED*'\n"
      "zpty -d shell\n";
  test::ProcessResult r = Shell({"zsh", "-f", "-c", driver});
  ASSERT_EQ(r.status, 0) << r.err;

  // A missing log reads as empty text, which leaves one group and fails the size check below.
  std::string text = testutil::ReadFile(log).value_or("");
  // Each "=" opens a new group, so four finished cases give five groups, the last one empty.
  std::vector<Lines> logged(1);
  for (const std::string& line : SplitLines(text)) {
    if (line == "=") {
      logged.emplace_back();
    } else {
      logged.back().push_back(line);
    }
  }
  ASSERT_GE(logged.size(), std::size(cases)) << text;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    ASSERT_FALSE(logged[i].empty());
    // logline writes BUFFER just before the "=", after any matches, so it is the group's last
    // line.
    EXPECT_EQ(logged[i].back(), cases[i].second);
  }
  // What zsh matched for "--tag ": the flag's values.
  Lines matched(logged[1].begin(), logged[1].end() - 1);
  EXPECT_EQ(matched, (Lines{"home", "inbox", "work"}));
}

TEST(PowerShellScriptTest, RegistersACompleterThatAsksTheProgram) {
  for (bool descriptions : {true, false}) {
    std::string script = PowerShellCompletionScript("kit", descriptions);
    EXPECT_NE(script.find("Register-ArgumentCompleter -Native -CommandName 'kit'"),
              std::string::npos);
    // The searches stay distinct: "__complete @Words" has a blank right after the name and so does
    // not occur in "__completeNoDesc @Words".
    EXPECT_NE(script.find(descriptions ? "__complete @Words" : "__completeNoDesc @Words"),
              std::string::npos);
  }
}

// A quote in the name needs its own form per shell: bash and zsh close the string, add \' and
// reopen it, fish escapes it inside the quotes, and PowerShell doubles it. Function names get an
// underscore instead.
TEST(ScriptTextTest, QuotesTheProgramNameForEachShell) {
  EXPECT_NE(BashCompletionScript("it's", true).find("complete -F __it_s_complete 'it'\\''s'"),
            std::string::npos);
  EXPECT_NE(ZshCompletionScript("it's", true).find("compdef _it_s 'it'\\''s'"), std::string::npos);
  EXPECT_NE(FishCompletionScript("it's", true).find("complete -c 'it\\'s' -f"), std::string::npos);
  EXPECT_NE(PowerShellCompletionScript("it's", true).find("-CommandName 'it''s'"),
            std::string::npos);
}

}  // namespace
}  // namespace qel::cli
