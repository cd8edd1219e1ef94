/*
 * Checks fault parsing, fault application and the Retry-After header value, mostly through tables
 * of cases. The parsing tests compare every field of a good mode and the exact message of many bad
 * ones. The application tests feed fixed answers through ApplyFault and compare what comes out;
 * those for counted faults switch between a parsed Fault and its copy, so they fail if the two
 * stop sharing one count. Each counted case parses its own fault, because a count carries over
 * between calls.
 */
#include "sandbox/fault.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qel::sandbox {
namespace {

using Kind = Fault::Kind;

// The good cases include both ends of each range, such as slow:0 and slow:600000; the bad ones
// step just past them, as in slow:600001 and http-429:86401.
TEST(ParseFaultTest, AcceptsEachModeAndRefusesTheRest) {
  struct Case {
    std::string text;
    Kind kind;
    long long delay_ms;
    // Unset and 0 are different results: http-429 has no Retry-After, while http-429:0 has one of
    // zero seconds.
    std::optional<long long> retry_after;
    bool date = false;
  } good[] = {
      {"http-500", Kind::kHttp500, 0, {}},
      {"http-400", Kind::kHttp400, 0, {}},
      {"html", Kind::kHtml, 0, {}},
      {"empty", Kind::kEmpty, 0, {}},
      {"truncated-json", Kind::kTruncatedJson, 0, {}},
      {"close", Kind::kClose, 0, {}},
      {"slow:0", Kind::kSlow, 0, {}},
      {"slow:250", Kind::kSlow, 250, {}},
      {"slow:600000", Kind::kSlow, 600000, {}},
      {"http-429", Kind::kHttp429, 0, {}},
      {"http-429:0", Kind::kHttp429, 0, 0},
      {"http-429:2", Kind::kHttp429, 0, 2},
      {"http-429:86400", Kind::kHttp429, 0, 86400},
      {"http-429:date:3", Kind::kHttp429, 0, 3, true},
      {"http-429:date:0", Kind::kHttp429, 0, 0, true},
      {"http-503", Kind::kHttp503, 0, {}},
      {"http-503:7", Kind::kHttp503, 0, 7},
      {"http-503:date:86400", Kind::kHttp503, 0, 86400, true},
  };
  for (const Case& c : good) {
    Expected<Fault> f = ParseFault(c.text);
    // A failed parse has no Fault to read, so the test must stop here before the fields are looked
    // at.
    ASSERT_TRUE(f) << c.text << ": " << f.error().text();
    EXPECT_EQ(f->kind, c.kind) << c.text;
    EXPECT_EQ(f->delay.count(), c.delay_ms) << c.text;
    // Both sides are optionals, so a missing value cannot pass for a zero.
    EXPECT_EQ(f->retry_after ? std::optional(f->retry_after->count()) : std::nullopt, c.retry_after)
        << c.text;
    EXPECT_EQ(f->retry_after_date, c.date) << c.text;
    // An uncounted mode must leave both counts at 0, since Hits takes any other value as a request
    // to count.
    EXPECT_EQ(f->every, 0u) << c.text;
    EXPECT_EQ(f->first, 0u) << c.text;
  }
  // The number forms refused here include signs, fractions, units and leading spaces. "http-500:2"
  // fails because that mode takes no argument, and "first" and "every" fail because they lack
  // their colon.
  for (std::string_view bad :
       {"",           "HTML",        "http-404",       "slow",           "slow:",     "slow:-1",
        "slow:+5",    "slow:1.5",    "slow:600001",    "slow:5ms",       " close",    "http-4290",
        "http-429:",  "http-429:-1", "http-429:86401", "http-429:2s",    "http-503:", "http-503: 2",
        "http-500:2", "first",       "every",          "firstly:2:close"}) {
    EXPECT_FALSE(ParseFault(bad)) << bad;
  }
  // "date:" is accepted only straight after the mode's colon, in lower case and with seconds
  // behind it, so "http-429:2:date" and "http-503:DATE:2" both fail.
  for (std::string_view bad :
       {"http-400:2", "http-429:date", "http-429:date:", "http-429:date:86401", "http-429:dates:2",
        "http-429:2:date", "http-503:DATE:2", "http-503:date:-1"}) {
    EXPECT_FALSE(ParseFault(bad)) << bad;
  }
}

// The faults here are built by hand with no count set, so Hits lets them through for every answer.
// The initialisers rely on `kind` and `delay` being the first two fields of Fault, in that order.
TEST(ApplyFaultTest, ChangesEveryAnswerInItsOwnWay) {
  const Answer normal{200, "application/json", R"({"data":{"x":"0123456789"}})"};
  const Answer refusal{401, "application/json", R"({"errors":[{"message":"no"}]})"};
  // Running each mode on a 401 as well shows that the modes which promise status 200 replace the
  // status of a refusal too.
  for (const Answer& in : {normal, refusal}) {
    // A default Fault is kNone, and the answer must come back as it went in.
    Delivery none = ApplyFault({}, in);
    EXPECT_EQ(none.answer.body, in.body);
    EXPECT_EQ(none.answer.status, in.status);

    Delivery http500 = ApplyFault({Kind::kHttp500}, in);
    EXPECT_EQ(http500.answer.status, 500);

    Delivery html = ApplyFault({Kind::kHtml}, in);
    EXPECT_EQ(html.answer.status, 200);
    EXPECT_EQ(html.answer.content_type, "text/html");
    EXPECT_TRUE(html.answer.body.starts_with("<!DOCTYPE html>"));

    Delivery empty = ApplyFault({Kind::kEmpty}, in);
    EXPECT_EQ(empty.answer.status, 200);
    EXPECT_EQ(empty.answer.body, "");

    Delivery cut = ApplyFault({Kind::kTruncatedJson}, in);
    EXPECT_EQ(cut.answer.status, 200);
    EXPECT_EQ(cut.answer.body, in.body.substr(0, in.body.size() / 2));
    // Comparing the bytes is not enough: the cut text must also fail to parse. The normal body has
    // 27 bytes, so 13 remain, ending after the colon that follows "x".
    EXPECT_TRUE(nlohmann::json::parse(cut.answer.body, nullptr, false).is_discarded());

    // A slow answer differs from the normal one only in its delay; ApplyFault records the wait in
    // the Delivery and does not sleep itself.
    Delivery slow = ApplyFault({Kind::kSlow, std::chrono::milliseconds(75)}, in);
    EXPECT_EQ(slow.delay.count(), 75);
    EXPECT_EQ(slow.answer.body, in.body);
    EXPECT_FALSE(slow.drop);

    EXPECT_TRUE(ApplyFault({Kind::kClose}, in).drop);
    EXPECT_FALSE(none.drop);
  }
}

// Goes through ParseFault and ApplyFault together, so the seconds in the text are followed into
// both the answer's field and its message. For http-429:2 both must say 2.
TEST(ApplyFaultTest, RefusalsForLoadCarryAJsonErrorAndTheirRetryAfter) {
  const Answer normal{200, "application/json", R"({"data":{"x":"0123456789"}})"};
  struct Case {
    std::string mode;
    int status;
    std::optional<long long> retry_after;
    std::string message;
  } cases[] = {
      {"http-429", 429, {}, "too many requests"},
      {"http-429:2", 429, 2, "too many requests; retry after 2 seconds"},
      {"http-429:0", 429, 0, "too many requests; retry after 0 seconds"},
      {"http-503", 503, {}, "service unavailable"},
      {"http-503:3600", 503, 3600, "service unavailable; retry after 3600 seconds"},
      {"http-429:date:3", 429, 3, "too many requests; retry after 3 seconds"},
      {"http-400", 400, {}, "bad request"},
  };
  for (const Case& c : cases) {
    Expected<Fault> f = ParseFault(c.mode);
    ASSERT_TRUE(f) << c.mode;
    Delivery d = ApplyFault(*f, normal);
    EXPECT_EQ(d.answer.status, c.status) << c.mode;
    EXPECT_EQ(d.answer.content_type, "application/json") << c.mode;
    EXPECT_EQ(d.answer.retry_after ? std::optional(d.answer.retry_after->count()) : std::nullopt,
              c.retry_after)
        << c.mode;
    auto body = nlohmann::json::parse(d.answer.body, nullptr, false);
    // Indexing into a value that is not an object would throw or abort, so the shape is settled
    // before the message is read.
    ASSERT_TRUE(body.is_object()) << d.answer.body;
    EXPECT_EQ(body["errors"][0]["message"], c.message) << c.mode;
    // The expected flag is read off the mode's own text: only the cases with ":date:" in them may
    // set it.
    EXPECT_EQ(d.answer.retry_after_date, c.mode.find(":date:") != std::string::npos) << c.mode;
    EXPECT_FALSE(d.drop);
    EXPECT_EQ(d.delay.count(), 0);
  }
  // A fault that keeps the answer keeps its Retry-After; one that replaces it drops it.
  Answer limited = normal;
  limited.retry_after = std::chrono::seconds(4);
  EXPECT_EQ(ApplyFault({Kind::kSlow, std::chrono::milliseconds(5)}, limited).answer.retry_after,
            std::chrono::seconds(4));
  // Three of these modes assign a whole new answer, which clears the field; kTruncatedJson keeps
  // the old one and has to reset it, so it is the case most easily broken.
  for (Kind k : {Kind::kHttp500, Kind::kHtml, Kind::kEmpty, Kind::kTruncatedJson}) {
    EXPECT_EQ(ApplyFault({k}, limited).answer.retry_after, std::nullopt) << static_cast<int>(k);
  }
}

// Covers the wrapper around a mode: the count lands in `every` or `first`, the other stays 0, and
// the inner mode keeps its own delay or seconds.
TEST(ParseFaultTest, EveryNthListAnswerAndFirstNAnswers) {
  struct Good {
    std::string text;
    Kind kind;
    std::uint64_t every, first;
    long long delay_ms;
    std::optional<long long> retry_after;
  } good[] = {
      {"every:3:http-500", Kind::kHttp500, 3, 0, 0, {}},
      {"every:1:slow:20", Kind::kSlow, 1, 0, 20, {}},
      {"every:2:http-429:2", Kind::kHttp429, 2, 0, 0, 2},
      {"every:2:http-429:date:3", Kind::kHttp429, 2, 0, 0, 3},
      {"every:1000000:http-503", Kind::kHttp503, 1000000, 0, 0, {}},
      {"first:1:http-429:2", Kind::kHttp429, 0, 1, 0, 2},
      {"first:4:close", Kind::kClose, 0, 4, 0, {}},
      {"first:1000000:http-503:30", Kind::kHttp503, 0, 1000000, 0, 30},
  };
  for (const Good& c : good) {
    Expected<Fault> f = ParseFault(c.text);
    ASSERT_TRUE(f) << c.text << ": " << f.error().text();
    EXPECT_EQ(f->kind, c.kind) << c.text;
    EXPECT_EQ(f->every, c.every) << c.text;
    EXPECT_EQ(f->first, c.first) << c.text;
    EXPECT_EQ(f->delay.count(), c.delay_ms) << c.text;
    EXPECT_EQ(f->retry_after ? std::optional(f->retry_after->count()) : std::nullopt, c.retry_after)
        << c.text;
    // The count must exist as soon as the text is parsed, because Hits treats a counted fault
    // without one as no hit.
    EXPECT_NE(f->counted, nullptr) << c.text;
  }

  // Messages are compared word for word, so a change to the wording in the parser has to be made
  // here as well.
  const std::string every_usage =
      "every fault needs a count from 1 to 1000000 and a mode, as in every:3:http-500";
  const std::string first_usage =
      "first fault needs a count from 1 to 1000000 and a mode, as in first:3:http-500";
  const std::string unknown =
      "unknown fault mode; use http-500, http-400, http-429[:[date:]SECONDS], "
      "http-503[:[date:]SECONDS], html, empty, truncated-json, slow:MILLISECONDS or close";
  // The bad cases fall into groups that show the order of the checks: count first, then nesting,
  // then the inner mode. In "first:1:" the count is good and the mode is empty, so the message is
  // the one for an unknown mode.
  struct Case {
    std::string text, error;
  } bad[] = {
      {"every:", every_usage},
      {"every:3", every_usage},
      {"every:0:close", every_usage},
      {"every:+2:close", every_usage},
      {"every:1000001:close", every_usage},
      {"every:2:every:2:close", "every and first faults cannot be nested"},
      {"every:2:first:2:close", "every and first faults cannot be nested"},
      {"every:2:sometimes", unknown},
      {"every:2:slow:x", "slow fault needs a delay of 0 to 600000 milliseconds, as in slow:250"},
      {"first:", first_usage},
      {"first:1", first_usage},
      {"first:0:http-429", first_usage},
      {"first:-1:http-429", first_usage},
      {"first:1000001:http-429", first_usage},
      {"first::http-429", first_usage},
      {"first:1:first:1:close", "every and first faults cannot be nested"},
      {"first:1:every:1:close", "every and first faults cannot be nested"},
      {"first:1:", unknown},
      {"first:1:http-429:x",
       "http-429 fault takes a Retry-After of 0 to 86400 seconds, as in http-429:2 or "
       "http-429:date:2"},
      {"first:1:http-503:86401",
       "http-503 fault takes a Retry-After of 0 to 86400 seconds, as in http-503:2 or "
       "http-503:date:2"},
      {"every:2:http-429:date:x",
       "http-429 fault takes a Retry-After of 0 to 86400 seconds, as in http-429:2 or "
       "http-429:date:2"},
      {"sometimes", unknown},
  };
  for (const Case& c : bad) {
    Expected<Fault> e = ParseFault(c.text);
    ASSERT_FALSE(e) << c.text;
    EXPECT_EQ(e.error().text(), c.error) << c.text;
  }
}

// One answer of each kind, for the faults that tell them apart.
const Answer listed{
    200, "application/json",
    R"({"data":{"listWorkflowRun":{"totalNoOfWorkflowRuns":0,"workflowRuns":[]}}})"};
// This body has a "data" object but no "listWorkflowRun" in it, so every:N must pass it by.
const Answer launched{200, "application/json",
                      R"({"data":{"runChaosExperiment":{"notifyID":"n"}}})"};
// This body has no "data" at all, the other way for an answer not to list runs.
const Answer refused{401, "application/json", R"({"errors":[{"message":"no"}]})"};

TEST(ApplyFaultTest, EveryNthListAnswerOnly) {
  Expected<Fault> f = ParseFault("every:3:http-500");
  ASSERT_TRUE(f);
  Fault copy = *f;  // the server keeps a copy; the count is shared
  std::string statuses;
  // Each round sends a launch and a refusal ahead of the list answer. If those were counted, the
  // 500s would fall on other calls and the checks on 200 and 401 would fail.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(ApplyFault(copy, launched).answer.status, 200);
    EXPECT_EQ(ApplyFault(*f, refused).answer.status, 401);
    // Odd rounds use the copy and even rounds the original. With separate counts the original
    // would reach its third list answer at i = 4 and the copy at i = 5, not at i = 2 and i = 5 as
    // expected below.
    statuses += std::to_string(ApplyFault(i % 2 ? copy : *f, listed).answer.status) + " ";
  }
  EXPECT_EQ(statuses, "200 200 500 200 200 500 200 ");
}

// Unlike every:N, first:N looks at every answer, so the order of the answers alone decides which
// ones are hit.
TEST(ApplyFaultTest, FirstNAnswersOfAnyKind) {
  struct Case {
    std::string mode;
    // Pointers to the shared answers above, which outlive the table.
    std::vector<const Answer*> answers;
    std::string statuses;
  } cases[] = {
      // A launch is hit first; the next one goes through.
      {"first:1:http-429:2", {&launched, &launched, &listed}, "429 200 200 "},
      // The count runs across operations and refusals alike.
      {"first:3:http-503",
       {&listed, &refused, &launched, &listed, &launched},
       "503 503 503 200 200 "},
      {"first:2:http-500", {&refused, &listed, &refused, &listed}, "500 500 401 200 "},
  };
  for (const Case& c : cases) {
    Expected<Fault> f = ParseFault(c.mode);
    ASSERT_TRUE(f) << c.mode;
    Fault copy = *f;  // the server keeps a copy; the count is shared
    std::string statuses;
    for (size_t i = 0; i < c.answers.size(); ++i) {
      // With separate counts, first:3 would hit all five answers of the second case, since the
      // original would see three of them and the copy two.
      statuses += std::to_string(ApplyFault(i % 2 ? copy : *f, *c.answers[i]).answer.status) + " ";
    }
    EXPECT_EQ(statuses, c.statuses) << c.mode;
  }
  // Long after N, still left alone.
  Expected<Fault> once = ParseFault("first:1:close");
  ASSERT_TRUE(once);
  EXPECT_TRUE(ApplyFault(*once, launched).drop);
  // ASSERT stops at the first wrong answer, so a broken count gives one failure and not a
  // thousand.
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(ApplyFault(*once, listed).drop) << i;
}

// The header of either form: the seconds as they are, or the date of the first whole second at
// least that far ahead, in English whatever the locale.
TEST(RetryAfterValueTest, SecondsOrTheHttpDateThatFarAhead) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // 1994-11-06T08:49:37Z, a Sunday.
  const std::chrono::system_clock::time_point t{seconds(784111777)};
  // The time is passed in rather than read from the clock, so each expected date is fixed.
  struct Case {
    seconds wait;
    bool date;
    std::chrono::system_clock::time_point now;
    std::string value;
  } cases[] = {
      {seconds(30), false, t, "30"},
      {seconds(0), false, t, "0"},
      {seconds(0), true, t, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {seconds(3), true, t, "Sun, 06 Nov 1994 08:49:40 GMT"},
      // Past the whole second: the next one, so that the wait is never shorter than asked.
      {seconds(3), true, t + milliseconds(1), "Sun, 06 Nov 1994 08:49:41 GMT"},
      {seconds(86400), true, t, "Mon, 07 Nov 1994 08:49:37 GMT"},
      // Across a year, and into a leap day.
      {seconds(60), true, std::chrono::system_clock::time_point{seconds(1767225570)},
       "Thu, 01 Jan 2026 00:00:30 GMT"},
      {seconds(1), true, std::chrono::system_clock::time_point{seconds(1709164799)},
       "Thu, 29 Feb 2024 00:00:00 GMT"},
  };
  // The exact text is compared, which pins the two-digit day, the English names and the GMT
  // ending. The year case starts 30 seconds before midnight, so a wait of 60 ends 30 seconds into
  // the new year.
  for (const Case& c : cases) {
    Answer a{.status = 429, .retry_after = c.wait, .retry_after_date = c.date};
    EXPECT_EQ(RetryAfterValue(a, c.now), c.value) << c.wait.count() << (c.date ? " date" : "");
  }
}

}  // namespace
}  // namespace qel::sandbox
