// Fuzzes curl's result as the gate reads it (gate/curl-transport.h): the body, then the
// Retry-After line, then the status line, on curl's standard output, and curl's exit status and
// standard error, played to the curl transport by a stand-in spawner.
//
// The input's first byte gives curl's exit status (0 when below 128), its second whether a signal
// ended it, its third the form of the rest:
//   - even: three values (qel::fuzz::NextValue), a body, a Retry-After value (line feeds left
//     out, as a header cannot hold them) and a status from 100 to 999, written as curl's
//     --write-out writes them; the rest is standard error;
//   - odd: one value, standard output as it is; the rest is standard error.
// For any such result:
//   - a curl that failed (a signal, an exit status but 0) gives no reply, never "stopped", and
//     one line of text that says why (IsOneLineOfText);
//   - otherwise the three values written come back exactly, whatever the body holds (line
//     feeds, a line like a status); any other output either reads as a reply that gives the
//     output back when written again, or, only when its last two line feeds are not followed by
//     a status of three digits from 100 to 999, as no reply, told as a transient fault;
//   - PostAll gives every request the same result as Post;
//   - a wait of one run launched and polled through this transport, every answer being this
//     result, ends within its timeout and writes only whole lines of one line of text each.
// A difference aborts with what was read and what was wanted, so libFuzzer keeps the input.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/checks.h"
#include "fuzz/fuzz-input.h"
#include "gate/curl-transport.h"
#include "gate/follow.h"
#include "gate/progress.h"
#include "gate/run.h"
#include "testing/fake-env.h"

namespace {

using qel::gate::NoReply;
using qel::gate::PostResult;
using qel::gate::Reply;

std::string Printable(std::string_view s) {
  return nlohmann::json(std::string(s))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string Show(const PostResult& r) {
  if (!r) {
    return "no reply, kind " + std::to_string(static_cast<int>(r.error().kind)) + ": " +
           Printable(r.error().text);
  }
  return "reply " + std::to_string(r->status) + ", body " + Printable(r->body) + ", Retry-After " +
         Printable(r->retry_after);
}

[[noreturn]] void Fault(const char* what, const qel::process::Result& result,
                        const std::string& detail) {
  std::fprintf(stderr, "%s\n  exit %d, signal %d\n  stdout %s\n  stderr %s\n  %s\n", what,
               result.status.exit_code, result.status.signal, Printable(result.out).c_str(),
               Printable(result.err).c_str(), detail.c_str());
  std::abort();
}

// Whether `out` ends as curl's --write-out ends it: two line feeds, the last followed by three
// digits from 100 to 999 and nothing else.
bool EndsWithStatus(std::string_view out) {
  const size_t nl = out.rfind('\n');
  if (nl == std::string_view::npos || nl == 0 ||
      out.rfind('\n', nl - 1) == std::string_view::npos) {
    return false;
  }
  std::string_view status = out.substr(nl + 1);
  return status.size() == 3 && status[0] >= '1' && status[0] <= '9' && status[1] >= '0' &&
         status[1] <= '9' && status[2] >= '0' && status[2] <= '9';
}

bool Same(const PostResult& a, const PostResult& b) {
  if (a.has_value() != b.has_value()) return false;
  if (a) return a->status == b->status && a->body == b->body && a->retry_after == b->retry_after;
  return a.error().kind == b.error().kind && a.error().text == b.error().text;
}

// Plays `result` for every curl, each taking 50 ms on `clock`, as a request takes time.
class SlowSpawner final : public qel::Spawner {
 public:
  SlowSpawner(qel::testutil::FakeClock& clock, qel::process::Result result)
      : clock_(clock), result_(std::move(result)) {}
  qel::Expected<qel::process::Result> Run(const qel::process::Command&) override {
    ++runs;
    clock_.Advance(std::chrono::milliseconds(50));
    return result_;
  }
  size_t runs = 0;

 private:
  qel::testutil::FakeClock& clock_;
  const qel::process::Result result_;
};

// A wait of one launched run whose every request gets `result`: it ends within its timeout, and
// each line it writes is one line of text.
void CheckWait(const qel::process::Result& result) {
  qel::testutil::FakeEnv f;
  SlowSpawner spawner(f.clock, result);
  qel::gate::CurlTransport transport(spawner, "/usr/bin/curl");
  qel::gate::SuiteReport suite;
  suite.runs.push_back(qel::gate::NewRun({.AccoundID = "a",
                                          .OrganizationID = "o",
                                          .ApiKey = "k",
                                          .ProjectID = "p",
                                          .WorkflowID = "w",
                                          .Server = "http://127.0.0.1:9/q"},
                                         false, {}));
  const qel::Env env = f.env();
  qel::StringOutput log;
  qel::gate::Progress progress(log, /*live=*/false);
  const auto timeout = std::chrono::seconds(5);
  qel::gate::FollowAll(
      {.schedule = {.delay = std::chrono::seconds(1), .jitter_percent = 0}, .timeout = timeout},
      suite, env, transport, progress);
  if (f.clock.Elapsed() > timeout) {
    Fault("the wait went past its timeout", result, std::to_string(f.clock.Elapsed().count()));
  }
  // A request a second at most, and the launch.
  if (spawner.runs > 7) Fault("too many requests", result, std::to_string(spawner.runs));
  const std::string& text = log.text();
  if (!text.empty() && text.back() != '\n') Fault("a line left open", result, Printable(text));
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (!qel::fuzz::IsOneLineOfText(line)) {
      Fault("a progress line that is not one line of text", result, Printable(line));
    }
    start = end + 1;
  }
  const std::string& error = suite.runs.front().outcome.error;
  if (!qel::fuzz::IsOneLineOfText(error)) {
    Fault("an error that is not one line of text", result, Printable(error));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  using namespace qel::fuzz;
  qel::process::Result result;
  const unsigned exit_byte = static_cast<unsigned>(NextNumber(input, 1));
  result.status.exit_code = exit_byte < 128 ? 0 : static_cast<int>(exit_byte - 128);
  const unsigned signal_byte = static_cast<unsigned>(NextNumber(input, 1));
  result.status.signal = signal_byte < 240 ? 0 : static_cast<int>(signal_byte - 239);
  const bool written = NextNumber(input, 1) % 2 == 0;
  std::string body, retry_after;
  int status = 0;
  if (written) {
    body = NextValue(input);
    for (char c : NextValue(input)) {
      if (c != '\n') retry_after += c;
    }
    status = 100 + static_cast<int>(NextNumber(input, 2) % 900);
    result.out = body + "\n" + retry_after + "\n" + std::to_string(status);
  } else {
    result.out = NextValue(input);
  }
  result.err = std::string(input);

  qel::testutil::FakeSpawner spawner;
  spawner.Play({result});
  qel::gate::CurlTransport transport(spawner, "/usr/bin/curl");
  const qel::gate::Request request{.url = "http://127.0.0.1:9/q",
                                   .api_key = "k",
                                   .body = "{}",
                                   .max_time = std::chrono::seconds(5)};
  const PostResult r = transport.Post(request);

  if (result.status.signal != 0 || result.status.exit_code != 0) {
    if (r) Fault("a failed curl gave a reply", result, Show(r));
    if (r.error().kind == NoReply::Kind::kStopped) Fault("a failed curl was stopped", result, "");
    if (r.error().text.empty() || !IsOneLineOfText(r.error().text)) {
      Fault("why curl failed is not one line of text", result, Show(r));
    }
  } else if (written) {
    if (!r || r->status != status || r->body != body || r->retry_after != retry_after) {
      Fault("curl's output read wrong", result, Show(r));
    }
  } else if (r) {
    // BODY \n RETRY-AFTER \n STATUS, the status perhaps with a "+" or leading zeros.
    const std::string again = r->body + "\n" + r->retry_after + "\n";
    bool back = result.out.starts_with(again) && r->retry_after.find('\n') == std::string::npos &&
                r->status >= 100 && r->status <= 999;
    if (back) {
      std::string_view rest = std::string_view(result.out).substr(again.size());
      if (rest.starts_with('+')) rest.remove_prefix(1);
      while (rest.size() > 3 && rest.front() == '0') rest.remove_prefix(1);
      back = rest == std::to_string(r->status);
    }
    if (!back) Fault("a reply that does not give curl's output back", result, Show(r));
  } else {
    if (EndsWithStatus(result.out)) Fault("curl's output refused", result, Show(r));
    if (r.error().kind != NoReply::Kind::kTransient) {
      Fault("output without a status is no transient fault", result, Show(r));
    }
  }

  const std::vector<qel::gate::Request> requests(3, request);
  for (const PostResult& each : transport.PostAll(requests)) {
    if (!Same(each, r)) Fault("PostAll read otherwise than Post", result, Show(each));
  }
  CheckWait(result);
  return 0;
}
