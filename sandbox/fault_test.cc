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

}  // namespace
}  // namespace qel::sandbox
