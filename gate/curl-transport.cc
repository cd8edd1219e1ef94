#include "gate/curl-transport.h"

#include <algorithm>
#include <cstdio>

#include "gate/curl-failure.h"
#include "pkg/text/integer.h"

namespace qel::gate {
namespace {

std::string Seconds(std::chrono::milliseconds ms) {
  long long n = std::max<long long>(ms.count(), 1);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld.%03lld", n / 1000, n % 1000);
  return buf;
}

// `result` with every hidden text of `settings` in its error line replaced.
PostResult Hide(PostResult result, const CurlSettings& settings) {
  if (!result) result.error().text = HideSecrets(std::move(result.error().text), settings.hidden);
  return result;
}

}  // namespace

std::string CurlConfigString(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

std::string CurlConfig(const Request& request, const CurlSettings& settings) {
  std::string config = "url = " + CurlConfigString(request.url) + "\n";
  if (!settings.ca_bundle.empty())
    config += "cacert = " + CurlConfigString(settings.ca_bundle) + "\n";
  return config + "header = " + CurlConfigString("x-api-key: " + request.api_key) + "\n" +
         "header = " + CurlConfigString("Content-Type: application/json") + "\n" +
         "data-binary = " + CurlConfigString(request.body) + "\n";
}

std::vector<std::string> CurlArguments(const Request& request) {
  return {"curl",
          "-q",
          "--silent",
          "--show-error",
          "--compressed",
          "--proto",
          "=http,https",
          "--max-time",
          Seconds(request.max_time),
          "--write-out",
          "\\n%header{retry-after}\\n%{http_code}",
          "--config",
          "-"};
}

PostResult ReadCurlResult(const Expected<process::Result>& result) {
  using Kind = NoReply::Kind;
  if (!result) return std::unexpected(NoReply{Kind::kBroken, "curl: " + result.error().text()});
  const process::Result& r = *result;
  const process::Status& s = r.status;
  if (r.stopped_by != 0) {
    return std::unexpected(NoReply{Kind::kStopped, "stopped", r.stopped_by});
  }
  if (s.signal != 0) {
    return std::unexpected(
        NoReply{Kind::kTransient, "curl ended by signal " + std::to_string(s.signal)});
  }
  if (s.exit_code != 0) {
    CurlFailure failure = ReadCurlFailure(s.exit_code, r.err);
    return std::unexpected(
        NoReply{failure.transient ? Kind::kTransient : Kind::kBroken, std::move(failure.text)});
  }
  // BODY \n RETRY-AFTER \n STATUS: the two last lines are curl's own, whatever the body holds.
  const std::string_view out = r.out;
  const size_t nl = out.rfind('\n');
  const size_t header_nl =
      nl == std::string_view::npos || nl == 0 ? std::string_view::npos : out.rfind('\n', nl - 1);
  auto status = text::ParseInt64(header_nl == std::string_view::npos ? std::string_view()
                                                                     : out.substr(nl + 1));
  if (!status || *status < 100 || *status > 999) {
    return std::unexpected(NoReply{Kind::kTransient, "curl reported no HTTP status"});
  }
  return Reply{.status = static_cast<int>(*status),
               .body = std::string(out.substr(0, header_nl)),
               .retry_after = std::string(out.substr(header_nl + 1, nl - header_nl - 1))};
}

process::Command CurlTransport::CurlCommand(const Request& request) const {
  // In a process group of its own, so that a stop signal reaches curl and nothing else.
  return {.program = curl_path_,
          .argv = CurlArguments(request),
          .input = CurlConfig(request, settings_),
          .capture = process::Capture::kSeparate,
          .own_group = true};
}

PostResult CurlTransport::Post(const Request& request) {
  return Hide(ReadCurlResult(spawner_.Run(CurlCommand(request))), settings_);
}

std::vector<PostResult> CurlTransport::PostAll(std::span<const Request> requests) {
  std::vector<process::Command> commands;
  commands.reserve(requests.size());
  for (const Request& request : requests) commands.push_back(CurlCommand(request));
  std::vector<PostResult> results;
  results.reserve(requests.size());
  for (const Expected<process::Result>& result : spawner_.RunAll(commands, kMaxRequestsAtOnce)) {
    results.push_back(Hide(ReadCurlResult(result), settings_));
  }
  // A stop ends the whole batch: the replies that came before it count for nothing.
  auto stopped = std::ranges::find_if(
      results, [](const PostResult& r) { return !r && r.error().kind == NoReply::Kind::kStopped; });
  if (stopped != results.end()) {
    const NoReply reason = stopped->error();
    for (PostResult& r : results) r = std::unexpected(reason);
  }
  return results;
}

}  // namespace qel::gate
