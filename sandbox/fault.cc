#include "sandbox/fault.h"

#include <nlohmann/json.hpp>

#include "pkg/text/integer.h"

namespace qel::sandbox {
namespace {

constexpr std::uint64_t kMaxEvery = 1000000;

// Whether `answer` is a ListWorkflowRun answer: one that lists runs.
bool ListsRuns(const Answer& answer) {
  auto doc = nlohmann::json::parse(answer.body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return false;
  auto data = doc.find("data");
  return data != doc.end() && data->is_object() && data->contains("listWorkflowRun");
}

Expected<Fault> ParseEvery(std::string_view text) {
  const Error usage("every fault needs a count from 1 to 1000000 and a mode, as in every:3:http-500");
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return Fail(usage);
  auto n = text::ParseUint64(text.substr(0, colon));
  if (!n || *n < 1 || *n > kMaxEvery) return Fail(usage);
  std::string_view mode = text.substr(colon + 1);
  if (mode.starts_with("every:")) return Fail(Error("every faults cannot be nested"));
  Expected<Fault> inner = ParseFault(mode);
  if (!inner) return Fail(inner.error());
  inner->every = *n;
  inner->listed = std::make_shared<std::atomic<std::uint64_t>>(0);
  return inner;
}

}  // namespace

Expected<Fault> ParseFault(std::string_view text) {
  using Kind = Fault::Kind;
  constexpr std::string_view kEvery = "every:";
  if (text.starts_with(kEvery)) return ParseEvery(text.substr(kEvery.size()));
  struct Named {
    std::string_view name;
    Kind kind;
  };
  static constexpr Named kModes[] = {
      {"http-500", Kind::kHttp500}, {"html", Kind::kHtml},
      {"empty", Kind::kEmpty},      {"truncated-json", Kind::kTruncatedJson},
      {"close", Kind::kClose},
  };
  for (const Named& m : kModes) {
    if (text == m.name) return Fault{m.kind};
  }
  constexpr std::string_view kSlow = "slow:";
  if (text.starts_with(kSlow)) {
    auto ms = text::ParseUint64(text.substr(kSlow.size()));
    if (ms && *ms <= 600000) return Fault{Kind::kSlow, std::chrono::milliseconds(*ms)};
    return Fail(Error("slow fault needs a delay of 0 to 600000 milliseconds, as in slow:250"));
  }
  return Fail(Error(
      "unknown fault mode; use http-500, html, empty, truncated-json, slow:MILLISECONDS or close"));
}

Delivery ApplyFault(const Fault& fault, Answer answer) {
  using Kind = Fault::Kind;
  Delivery d{std::move(answer)};
  if (fault.every > 0) {
    if (!fault.listed || !ListsRuns(d.answer)) return d;
    if ((fault.listed->fetch_add(1) + 1) % fault.every != 0) return d;
  }
  switch (fault.kind) {
    case Kind::kNone:
      break;
    case Kind::kHttp500:
      d.answer = {500, "text/plain", "internal server error\n"};
      break;
    case Kind::kHtml:
      d.answer = {200, "text/html",
                  "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
                  "<body><h1>502 Bad Gateway</h1><p>The upstream service did not answer.</p>"
                  "</body></html>\n"};
      break;
    case Kind::kEmpty:
      d.answer = {200, "application/json", ""};
      break;
    case Kind::kTruncatedJson:
      d.answer.status = 200;
      d.answer.body.resize(d.answer.body.size() / 2);
      break;
    case Kind::kSlow:
      d.delay = fault.delay;
      break;
    case Kind::kClose:
      d.drop = true;
      break;
  }
  return d;
}

}  // namespace qel::sandbox
