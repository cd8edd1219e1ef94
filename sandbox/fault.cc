/*
 * Turns the text of a fault into a Fault and later applies that fault to finished answers.
 * ParseFault hands an every: or first: prefix to ParseCounted, which calls ParseFault again on the
 * rest, so a wrapped mode obeys the same grammar as a bare one. ApplyFault asks Hits whether the
 * answer at hand is affected, then rewrites the answer or sets the delay or drop of its Delivery.
 * The counter behind Fault::counted is the only state that lasts from one call to the next, and it
 * is atomic because answers may be handled in parallel.
 */
#include "sandbox/fault.h"

#include <nlohmann/json.hpp>

#include "pkg/text/integer.h"
#include "sandbox/graphql.h"

namespace qel::sandbox {
namespace {

constexpr std::uint64_t kMaxCount = 1000000;
constexpr std::uint64_t kMaxRetryAfter = 86400;

constexpr char kUnknownMode[] =
    "unknown fault mode; use http-500, http-400, http-429[:[date:]SECONDS], "
    "http-503[:[date:]SECONDS], html, empty, truncated-json, slow:MILLISECONDS or close";

// Whether `answer` is a ListWorkflowRun answer: one that lists runs.
bool ListsRuns(const Answer& answer) {
  // With exceptions off, a body that does not parse gives a discarded value, which is not an
  // object, so an empty or plain-text answer is simply not counted.
  auto doc = nlohmann::json::parse(answer.body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return false;
  auto data = doc.find("data");
  return data != doc.end() && data->is_object() && data->contains("listWorkflowRun");
}

// every:N:MODE or first:N:MODE, `form` being "every" or "first" and `text` what follows its colon.
Expected<Fault> ParseCounted(std::string_view form, std::string_view text) {
  const Error usage(std::string(form) +
                    " fault needs a count from 1 to 1000000 and a mode, as in " +
                    std::string(form) + ":3:http-500");
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return Fail(usage);
  auto n = text::ParseUint64(text.substr(0, colon));
  // Zero is refused because 0 in Fault::every or Fault::first means that the fault is not counted
  // at all.
  if (!n || *n < 1 || *n > kMaxCount) return Fail(usage);
  std::string_view mode = text.substr(colon + 1);
  // This must come before the call to ParseFault, which would accept the nested form:
  // every:2:first:3:close would then carry both counts, and Hits would look at the first one only.
  if (mode.starts_with("every:") || mode.starts_with("first:")) {
    return Fail(Error("every and first faults cannot be nested"));
  }
  Expected<Fault> inner = ParseFault(mode);
  // The inner error passes through unchanged, so every:2:slow:x reports what is wrong with slow.
  if (!inner) return Fail(inner.error());
  (form == "every" ? inner->every : inner->first) = *n;
  // One counter is made for each parse; copying the Fault copies the pointer, so all copies
  // advance the same count.
  inner->counted = std::make_shared<std::atomic<std::uint64_t>>(0);
  return inner;
}

// http-429 or http-503, with or without ":SECONDS" or ":date:SECONDS" after it.
std::optional<Expected<Fault>> ParseStatusWithRetry(std::string_view text) {
  // No value means that the text is neither mode and the caller should go on looking; an error
  // inside the optional means that the mode was recognised but its seconds were not.
  struct Named {
    std::string_view name;
    Fault::Kind kind;
  };
  static constexpr Named kModes[] = {{"http-429", Fault::Kind::kHttp429},
                                     {"http-503", Fault::Kind::kHttp503}};
  for (const Named& m : kModes) {
    if (!text.starts_with(m.name)) continue;
    std::string_view rest = text.substr(m.name.size());
    if (rest.empty()) return Fault{.kind = m.kind};
    // http-4290 begins with http-429 but leaves "0" and no colon, so it falls through and ends up
    // as an unknown mode.
    if (!rest.starts_with(':')) continue;
    rest.remove_prefix(1);
    constexpr std::string_view kDate = "date:";
    const bool date = rest.starts_with(kDate);
    if (date) rest.remove_prefix(kDate.size());
    auto s = text::ParseUint64(rest);
    if (!s || *s > kMaxRetryAfter) {
      const std::string name(m.name);
      return Fail(Error(name + " fault takes a Retry-After of 0 to 86400 seconds, as in " + name +
                        ":2 or " + name + ":date:2"));
    }
    return Fault{.kind = m.kind, .retry_after = std::chrono::seconds(*s), .retry_after_date = date};
  }
  return std::nullopt;
}

// Whether the fault hits this answer; counts it when every:N or first:N looks at it.
bool Hits(const Fault& fault, const Answer& answer) {
  if (fault.every > 0) {
    // Other answers leave before the count is touched, so they do not bring the next hit nearer.
    if (!fault.counted || !ListsRuns(answer)) return false;
    // fetch_add returns the old value, hence the + 1: with every at 3, the old values 0, 1, 2
    // become 1, 2, 3 and the third list answer is hit.
    return (fault.counted->fetch_add(1) + 1) % fault.every == 0;
  }
  if (fault.first > 0) {
    if (!fault.counted) return false;
    // Stop counting once past N, so the count cannot wrap however long the sandbox runs.
    std::uint64_t seen = fault.counted->load();
    // A failed exchange reloads `seen`, so the limit is tested again before each retry. If first
    // is 2 and two threads both read 1, one moves the count to 2 and is hit; the other then sees 2
    // and is left alone.
    while (seen < fault.first && !fault.counted->compare_exchange_weak(seen, seen + 1)) {
    }
    return seen < fault.first;
  }
  return true;
}

Answer Refusal(int status, std::string_view what, const Fault& fault) {
  std::string message(what);
  if (fault.retry_after) {
    message += "; retry after " + std::to_string(fault.retry_after->count()) + " seconds";
  }
  return {.status = status,
          .content_type = "application/json",
          .body = ErrorBody(message),
          .retry_after = fault.retry_after,
          .retry_after_date = fault.retry_after.has_value() && fault.retry_after_date};
}

}  // namespace

Expected<Fault> ParseFault(std::string_view text) {
  using Kind = Fault::Kind;
  for (std::string_view form : {"every", "first"}) {
    // The colon is part of the test, so "firstly:2:close" is not taken for a counted fault.
    if (text.starts_with(form) && text.substr(form.size()).starts_with(':')) {
      return ParseCounted(form, text.substr(form.size() + 1));
    }
  }
  if (auto status = ParseStatusWithRetry(text)) return std::move(*status);
  struct Named {
    std::string_view name;
    Kind kind;
  };
  static constexpr Named kModes[] = {
      {"http-500", Kind::kHttp500},
      {"http-400", Kind::kHttp400},
      {"html", Kind::kHtml},
      {"empty", Kind::kEmpty},
      {"truncated-json", Kind::kTruncatedJson},
      {"close", Kind::kClose},
  };
  for (const Named& m : kModes) {
    if (text == m.name) return Fault{.kind = m.kind};
  }
  constexpr std::string_view kSlow = "slow:";
  if (text.starts_with(kSlow)) {
    auto ms = text::ParseUint64(text.substr(kSlow.size()));
    if (ms && *ms <= 600000)
      return Fault{.kind = Kind::kSlow, .delay = std::chrono::milliseconds(*ms)};
    return Fail(Error("slow fault needs a delay of 0 to 600000 milliseconds, as in slow:250"));
  }
  return Fail(Error(kUnknownMode));
}

Delivery ApplyFault(const Fault& fault, Answer answer) {
  using Kind = Fault::Kind;
  Delivery d{std::move(answer)};
  // kNone is tested before Hits, which would otherwise count the answer or report a hit.
  if (fault.kind == Kind::kNone || !Hits(fault, d.answer)) return d;
  switch (fault.kind) {
    case Kind::kNone:
      break;
    case Kind::kHttp500:
      d.answer = {500, "text/plain", "internal server error\n"};
      break;
    case Kind::kHttp400:
      // An empty Fault is passed so that the message and the answer carry no retry time.
      d.answer = Refusal(400, "bad request", Fault{});
      break;
    case Kind::kHttp429:
      d.answer = Refusal(429, "too many requests", fault);
      break;
    case Kind::kHttp503:
      d.answer = Refusal(503, "service unavailable", fault);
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
      // This mode edits the answer in place, so the status and Retry-After of a refusal must be
      // cleared by hand. A body of 29 bytes is cut to 14.
      d.answer.status = 200;
      d.answer.retry_after.reset();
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
