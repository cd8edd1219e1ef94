#include "sandbox/fault.h"

#include "pkg/text/integer.h"

namespace qel::sandbox {

Expected<Fault> ParseFault(std::string_view text) {
  using Kind = Fault::Kind;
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
