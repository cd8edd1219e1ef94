// The HTML report as its readers meet it: written by the built qel-gate against qel-sandbox on
// 127.0.0.1 (real curl), then opened by headless Chromium through testing/browser/check-html.py:
// parsed strictly, printed to PDF and read back, its DOM compared with the file, and shown under
// a CI server's strict Content-Security-Policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gate/report/html-palette.h"
#include "testing/files.h"
#include "testing/gate-e2e.h"
#include "testing/runs.h"
#include "testing/temp-dir.h"

namespace qel::gate {
namespace {

const std::string kChromium = "/usr/bin/chromium";
const std::string kCheckHtml = std::string(QEL_SOURCE_DIR) + "/testing/browser/check-html.py";

// Texts that would open an element, an attribute or an entity if the report did not escape them.
const std::vector<std::string> kHostile = {
    "<script>alert(1)</script>",
    "\"><img src=x onerror=alert(1)>",
    "</svg><b>",
    "&amp;",
};

class GateHtmlTest : public GateE2ETest {
 protected:
  void SetUp() override {
    if (!fs::exists(kChromium)) {
      GTEST_SKIP() << kChromium << " is missing: the HTML report's browser checks need Chromium "
                   << "(scripts/bootstrap installs it)";
    }
  }

  // check-html.py COMMAND FILE ARGS... passes.
  void ExpectCheck(const std::string& command, const std::string& file,
                   const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3", kCheckHtml, command, file};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = testutil::RunProgram(argv, {.env = {{"QEL_CHROMIUM", kChromium}}});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->exit_code, 0) << command << " " << file << "\n" << r->err;
  }

  // The file parses strictly and holds nothing that runs or loads; its printed PDF holds every
  // text of `expect`; the browser's DOM holds no element the file does not.
  void ExpectReadable(const std::string& file, const std::vector<std::string>& expect) {
    ExpectCheck("static", file);
    std::vector<std::string> args;
    for (const std::string& text : expect) args.push_back("--expect=" + text);
    ExpectCheck("pdf", file, args);
    ExpectCheck("dom", file);
  }

  std::string Read(const std::string& name) const {
    return testutil::ReadFile(Path(name)).value_or("(missing)");
  }

  nlohmann::json Json(const std::string& name) const {
    return nlohmann::json::parse(Read(name), nullptr, false);
  }
};

// A suite of three runs: one passes, one fails its probe bound, one could not be launched.
TEST_F(GateHtmlTest, ASuiteOfAPassAFailureAndAnError) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "2"}));
  std::vector<std::string> args = Target();
  for (const char* w : {"demo-complete", "demo-probe-failure", "no-such-workflow"}) {
    args.insert(args.end(), {"--workflow-id", w});
  }
  args.insert(args.end(), {"--delay", "1", "--timeout", "60", "--min-probe", "90", "--html",
                           "report.html", "--json", "report.json"});
  auto r = Gate(args);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const nlohmann::json json = Json("report.json");
  ASSERT_EQ(json["runs"].size(), 3u) << json.dump();
  // Up to its first quoted word: a paragraph may wrap the error where a name has a hyphen.
  std::string error = json["runs"][2]["error"].get<std::string>();
  error = error.substr(0, error.find('"'));

  const std::string file = Path("report.html");
  ExpectReadable(file, {"qel-gate: \u2717 FAILED", "3 runs: 1 passed, 1 failed, 1 error",
                        "--min-probe 90%", "--expect-phase Completed", "--min-score none",
                        // the table of runs, and the timeline's
                        "demo-complete", "demo-probe-failure", "no-such-workflow", "\u2713 passed",
                        "\u2717 failed", "\u26A0 error",
                        // each run's section and its steps
                        "Run 1: demo-complete \u2014 \u2713 PASSED",
                        "Run 2: demo-probe-failure \u2014 \u2717 FAILED",
                        "Run 3: no-such-workflow \u2014 \u26A0 ERROR: could not judge",
                        "pod-delete 100% 90% \u2713 passed", "pod-cpu-hog 100% 90% \u2713 passed",
                        "pod-network-latency 50% 90% \u2717 failed", "\u2717 50% failed",
                        "qel-gate could not judge the run: " + error,
                        json["runs"][0]["notifyID"].get<std::string>(),
                        json["runs"][1]["notifyID"].get<std::string>()});
  // The failed bars show under the policy, drawn by presentation attributes alone.
  ExpectCheck(
      "csp", file,
      {"--colour", std::string(PaletteOf(Paint::kFailed).background), "--min-pixels", "5000"});
  for (const char* width : {"1280", "390"}) {
    ExpectCheck("screenshot", file,
                {"--width", width, "--height", "10000",
                 std::string(QEL_BUILD_DIR) + "/gate/html-report-" + width + ".png"});
  }
}

// A run followed by its notify id, on GitHub Actions: the step output names the file.
TEST_F(GateHtmlTest, AFollowedRunOnGitHub) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "1"}));
  Expected<std::string> notify = testutil::StartRun(*sandbox_, "demo-complete", kKey);
  ASSERT_TRUE(notify) << notify.error().text();
  std::ofstream(Path("output.txt")).flush();
  auto env = Env();
  env.insert(env.end(), {{"GITHUB_ACTIONS", "true"}, {"GITHUB_OUTPUT", Path("output.txt")}});
  std::vector<std::string> args = Target();
  args.insert(args.end(), {"--notify-id", *notify, "--delay", "1", "--timeout", "60", "--min-score",
                           "50", "--html", "followed.html"});
  auto r = Gate(args, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(Read("output.txt").find("\nhtml-report=followed.html\n"), std::string::npos)
      << Read("output.txt");
  const std::string html = Read("followed.html");
  EXPECT_EQ(html.find("id=\"timeline\""), std::string::npos) << "one run has no timeline";
  ExpectReadable(Path("followed.html"),
                 {"qel-gate: \u2713 PASSED", "1 run: 1 passed", "--min-score 50%",
                  "--min-probe none", *notify, "(followed: --notify-id)", "pod-delete",
                  "pod-cpu-hog", "\u2713 100% passed", "Phases seen"});
}

// A workflow and steps named to break out of the page: each shows as written, and nothing runs.
TEST_F(GateHtmlTest, HostileNamesShowAsWritten) {
  nlohmann::json steps = nlohmann::json::array();
  const int percentages[] = {100, 75, 50, 25};
  for (std::size_t i = 0; i < kHostile.size(); ++i) {
    steps.push_back({{"name", kHostile[i]}, {"probeSuccessPercentage", percentages[i]}});
  }
  const nlohmann::json catalog = {
      {{"id", kHostile[0]}, {"finalPhase", "Completed"}, {"durationSeconds", 2}, {"steps", steps}}};
  Expected<testutil::TempDir> dir = testutil::TempDir::Create();
  ASSERT_TRUE(dir) << dir.error().text();
  ASSERT_TRUE(testutil::WriteFile(dir->Join("catalog.json"), catalog.dump()));
  ASSERT_NO_FATAL_FAILURE(Start({"--catalog", dir->Join("catalog.json")}));
  auto r = Gate(Launch(kHostile[0], {"--min-probe", "60", "--html", "hostile.html"}));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string html = Read("hostile.html");
  for (const std::string& text :
       {std::string("<script"), std::string("<img"), std::string("<b>"), std::string("</svg><")}) {
    EXPECT_EQ(html.find(text), std::string::npos) << text;
  }
  std::vector<std::string> expect = {"qel-gate: \u2717 FAILED", "--min-probe 60%",
                                     "\u2713 100% passed",      "\u2713 75% passed",
                                     "\u2717 50% failed",       "\u2717 25% failed"};
  expect.insert(expect.end(), kHostile.begin(), kHostile.end());
  expect.push_back("Run 1: " + kHostile[0] + " \u2014 \u2717 FAILED");
  ExpectReadable(Path("hostile.html"), expect);
}

// --html is checked with the other reports' paths, before any request is sent.
TEST_F(GateHtmlTest, APathThatCannotBeWrittenIsRefusedBeforeTheLaunch) {
  ASSERT_NO_FATAL_FAILURE(Start({"--run-seconds", "0"}));
  auto r = Gate(Launch("demo-complete", {"--html", "no/such/folder/report.html"}));
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.err,
            "qel-gate: error: cannot write the report: --html no/such/folder/report.html: "
            "the folder no/such/folder does not exist\n");
  EXPECT_EQ(Requests(), std::make_pair(0, 0));
  EXPECT_TRUE(sandbox_->log_lines().empty());
}

}  // namespace
}  // namespace qel::gate
