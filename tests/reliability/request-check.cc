/*
 * Builds the URL and JSON body a record should produce, then compares them with what curl was
 * given or what the sandbox logged. Both checks end in the same body comparison, so script and
 * service are held to one expectation, and each stops at the first difference. The two size
 * predicates measure that same expected request, telling a test beforehand whether a long record
 * can reach curl or the log at all.
 */
#include "tests/reliability/request-check.h"

#include <cctype>
#include <cstdio>

#include "sandbox/credentials.h"
#include "testing/graphql.h"
#include "testing/sandbox.h"

namespace qel::reliability {
namespace {

using Json = nlohmann::ordered_json;

// Works byte by byte, so a space becomes "%20" and a two-byte "é" becomes "%C3%A9". The unsigned
// type keeps bytes above 127 from turning negative and printing as more than two hex digits.
std::string PercentEncoded(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("-_.~:@/").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Everything else passes unchanged, "%" included, so "/{a}%20" becomes "/%7Ba%7D%20" and existing
// escapes are not encoded twice.
std::string WithoutCurlGlob(std::string_view url) {
  std::string out;
  for (char c : url) {
    switch (c) {
      case '[':
        out += "%5B";
        break;
      case ']':
        out += "%5D";
        break;
      case '{':
        out += "%7B";
        break;
      case '}':
        out += "%7D";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The result points into the caller's text, which must outlive it.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// `s` shortened and escaped for a failure message.
std::string Show(std::string_view s) {
  // The cut counts bytes and may split a UTF-8 character; the replace handler below then
  // substitutes a marker where a strict dump would throw.
  std::string cut(s.substr(0, 120));
  if (s.size() > 120) cut += "...";
  return Json(cut).dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string CheckBody(std::string_view body, Op op, const APIDetails& d) {
  Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return "the body is not JSON: " + Show(body);
  // These are ordered JSON values, whose objects compare member by member in sequence: key order
  // counts, spacing between tokens does not.
  if (parsed != ExpectedBody(op, d)) return "the body differs: " + Show(body);
  return "";
}

// The kernel's limit counts the closing NUL, which leaves 131071 bytes for the text.
constexpr size_t kMaxArgBytes = 128 * 1024 - 1;
// Leaves 192 bytes below 8 KB for the parts of the line not measured, such as the method and HTTP
// version.
constexpr size_t kMaxHttpLine = 8000;

}  // namespace

std::string ExpectedUrl(const APIDetails& d) {
  return WithoutCurlGlob(d.Server) + "?accountIdentifier=" + PercentEncoded(d.AccoundID);
}

Json ExpectedBody(Op op, const APIDetails& d) {
  Json identifiers = {{"orgIdentifier", d.OrganizationID},
                      {"accountIdentifier", d.AccoundID},
                      {"projectIdentifier", d.ProjectID}};
  if (op == Op::kLaunch) {
    return {{"query", testutil::RunChaosExperimentDocument()},
            {"variables", {{"workflowID", d.WorkflowID}, {"identifiers", identifiers}}}};
  }
  // Monitor and validate ask the same question, a run looked up by its notify id. Json::array
  // makes notifyIDs a list even with one id.
  return {
      {"query", testutil::ListWorkflowRunDocument()},
      {"variables",
       {{"identifiers", identifiers}, {"request", {{"notifyIDs", Json::array({d.NotifyID})}}}}}};
}

std::string CheckCurlCall(const std::vector<std::string>& args, Op op, const APIDetails& d) {
  const std::vector<std::string> want = {"-s",
                                         "--location",
                                         ExpectedUrl(d),
                                         "--header",
                                         "x-api-key: " + d.ApiKey,
                                         "--header",
                                         "Content-Type: application/json",
                                         "--data",
                                         "",  // the body, checked as JSON
                                         "--compressed"};
  // Must come before the loop and the body check, which index args without looking at its size.
  if (args.size() != want.size()) {
    return "curl got " + std::to_string(args.size()) + " arguments instead of 10";
  }
  for (size_t i = 0; i < want.size(); ++i) {
    // Index 8 is the body's empty placeholder in `want`; it moves if an argument is added before
    // it.
    if (i != 8 && args[i] != want[i]) {
      return "curl argument " + std::to_string(i) + " is " + Show(args[i]) + ", not " +
             Show(want[i]);
    }
  }
  return CheckBody(args[8], op, d);
}

std::string CheckLoggedRequest(const nlohmann::json& line, Op op, const APIDetails& d,
                               const std::optional<std::string>& target) {
  // Comes first because value() throws on anything but an object.
  if (!line.is_object()) return "a log line is not a JSON object";
  if (line.value("method", "") != "POST") return "the method is " + line.value("method", "");
  if (target) {
    std::string got = testutil::LoggedBytes(line, "target");
    if (got != *target) return "the target is " + Show(got) + ", not " + Show(*target);
  } else {
    std::string path = testutil::LoggedBytes(line, "path");
    if (path != sandbox::kEndpointPath) return "the path is " + Show(path);
    const nlohmann::json query = line.value("query", nlohmann::json());
    // The size test also guards query[0], and refuses a repeated accountIdentifier, which would
    // make two entries.
    if (!query.is_array() || query.size() != 1 ||
        testutil::LoggedBytes(query[0], "key") != "accountIdentifier") {
      return "the query is not one accountIdentifier: " +
             Show(testutil::LoggedBytes(line, "target"));
    }
    std::string account = testutil::LoggedBytes(query[0], "value");
    if (account != d.AccoundID) return "the account arrived as " + Show(account);
  }
  // Counted by hand because a lookup by name gives one value and would hide a duplicate. Names are
  // lowered first, as HTTP header names ignore case. A key holding "%" must still arrive exactly
  // once.
  int keys = 0;
  for (const nlohmann::json& h : line.value("headers", nlohmann::json::array())) {
    if (!h.is_object()) continue;
    std::string name = h.value("name", "");
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "x-api-key") ++keys;
  }
  if (keys != 1) return std::to_string(keys) + " x-api-key headers arrived";
  // The sandbox's HTTP library percent-decodes header values before anyone sees them, so a key
  // holding "%" is checked at curl's arguments only.
  std::optional<std::string> key = testutil::LoggedHeader(line, "x-api-key");
  if (d.ApiKey.find('%') == std::string::npos && key != TrimBlanks(d.ApiKey)) {
    return "the API key arrived as " + Show(key.value_or(""));
  }
  if (testutil::LoggedHeader(line, "Content-Type") != "application/json") {
    return "the Content-Type arrived as " +
           Show(testutil::LoggedHeader(line, "Content-Type").value_or("(none)"));
  }
  return CheckBody(testutil::LoggedBytes(line, "body"), op, d);
}

// Measures the three arguments that grow with the record. The header's name and separator take 11
// bytes, so the key itself may have 131060. The replace handler lets a record with bad UTF-8 be
// measured without throwing.
bool CurlCanStart(Op op, const APIDetails& d) {
  return ExpectedUrl(d).size() <= kMaxArgBytes &&
         ("x-api-key: " + d.ApiKey).size() <= kMaxArgBytes &&
         ExpectedBody(op, d).dump(-1, ' ', false, Json::error_handler_t::replace).size() <=
             kMaxArgBytes;
}

// The body is left out, since the limit concerns single lines; a key may have up to 7989 bytes.
bool SandboxTakesIn(const APIDetails& d) {
  return ExpectedUrl(d).size() <= kMaxHttpLine && ("x-api-key: " + d.ApiKey).size() <= kMaxHttpLine;
}

}  // namespace qel::reliability
