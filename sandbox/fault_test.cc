#include "sandbox/fault.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qel::sandbox {
namespace {

using Kind = Fault::Kind;

TEST(ParseFaultTest, AcceptsEachModeAndRefusesTheRest) {
  struct Case {
    std::string text;
    Kind kind;
    long long delay_ms;
  } good[] = {
      {"http-500", Kind::kHttp500, 0}, {"html", Kind::kHtml, 0},
      {"empty", Kind::kEmpty, 0},      {"truncated-json", Kind::kTruncatedJson, 0},
      {"close", Kind::kClose, 0},      {"slow:0", Kind::kSlow, 0},
      {"slow:250", Kind::kSlow, 250},  {"slow:600000", Kind::kSlow, 600000},
  };
  for (const Case& c : good) {
    Expected<Fault> f = ParseFault(c.text);
    ASSERT_TRUE(f) << c.text << ": " << f.error().text();
    EXPECT_EQ(f->kind, c.kind) << c.text;
    EXPECT_EQ(f->delay.count(), c.delay_ms) << c.text;
  }
  for (std::string_view bad : {"", "HTML", "http-404", "slow", "slow:", "slow:-1", "slow:+5",
                               "slow:1.5", "slow:600001", "slow:5ms", " close"}) {
    EXPECT_FALSE(ParseFault(bad)) << bad;
  }
}

TEST(ApplyFaultTest, ChangesEveryAnswerInItsOwnWay) {
  const Answer normal{200, "application/json", R"({"data":{"x":"0123456789"}})"};
  const Answer refusal{401, "application/json", R"({"errors":[{"message":"no"}]})"};
  for (const Answer& in : {normal, refusal}) {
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
    EXPECT_TRUE(nlohmann::json::parse(cut.answer.body, nullptr, false).is_discarded());

    Delivery slow = ApplyFault({Kind::kSlow, std::chrono::milliseconds(75)}, in);
    EXPECT_EQ(slow.delay.count(), 75);
    EXPECT_EQ(slow.answer.body, in.body);
    EXPECT_FALSE(slow.drop);

    EXPECT_TRUE(ApplyFault({Kind::kClose}, in).drop);
    EXPECT_FALSE(none.drop);
  }
}

TEST(ParseFaultTest, EveryNthListAnswer) {
  Expected<Fault> f = ParseFault("every:3:http-500");
  ASSERT_TRUE(f) << f.error().text();
  EXPECT_EQ(f->kind, Kind::kHttp500);
  EXPECT_EQ(f->every, 3u);
  Expected<Fault> slow = ParseFault("every:1:slow:20");
  ASSERT_TRUE(slow) << slow.error().text();
  EXPECT_EQ(slow->kind, Kind::kSlow);
  EXPECT_EQ(slow->delay.count(), 20);

  struct Case {
    std::string text, error;
  } bad[] = {
      {"every:", "every fault needs a count from 1 to 1000000 and a mode, as in every:3:http-500"},
      {"every:3", "every fault needs a count from 1 to 1000000 and a mode, as in every:3:http-500"},
      {"every:0:close", "every fault needs a count from 1 to 1000000 and a mode, as in every:3:http-500"},
      {"every:+2:close", "every fault needs a count from 1 to 1000000 and a mode, as in every:3:http-500"},
      {"every:1000001:close",
       "every fault needs a count from 1 to 1000000 and a mode, as in every:3:http-500"},
      {"every:2:every:2:close", "every faults cannot be nested"},
      {"every:2:sometimes",
       "unknown fault mode; use http-500, html, empty, truncated-json, slow:MILLISECONDS or close"},
      {"every:2:slow:x", "slow fault needs a delay of 0 to 600000 milliseconds, as in slow:250"},
  };
  for (const Case& c : bad) {
    Expected<Fault> e = ParseFault(c.text);
    ASSERT_FALSE(e) << c.text;
    EXPECT_EQ(e.error().text(), c.error) << c.text;
  }
}

TEST(ApplyFaultTest, EveryNthListAnswerOnly) {
  const Answer listed{200, "application/json",
                      R"({"data":{"listWorkflowRun":{"totalNoOfWorkflowRuns":0,"workflowRuns":[]}}})"};
  const Answer launched{200, "application/json",
                        R"({"data":{"runChaosExperiment":{"notifyID":"n"}}})"};
  const Answer refused{401, "application/json", R"({"errors":[{"message":"no"}]})"};
  Expected<Fault> f = ParseFault("every:3:http-500");
  ASSERT_TRUE(f);
  Fault copy = *f;  // the server keeps a copy; the count is shared
  std::string statuses;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(ApplyFault(copy, launched).answer.status, 200);
    EXPECT_EQ(ApplyFault(*f, refused).answer.status, 401);
    statuses += std::to_string(ApplyFault(i % 2 ? copy : *f, listed).answer.status) + " ";
  }
  EXPECT_EQ(statuses, "200 200 500 200 200 500 200 ");
}

}  // namespace
}  // namespace qel::sandbox
