/*
 * Keeps a log of gate runs as one JSON object per line and derives a baseline from it to compare a
 * run against. HistoryLine turns an entry into a line and AppendHistory hands such lines to the
 * locked append. On the way back, ReadHistory loads the whole file and ParseHistory turns each
 * line into an entry or a warning, so one bad line does not lose the rest. BaselineOf then filters
 * the entries down to recent good runs of the same workflow and takes medians. The writer and
 * FromJson must agree on keys and types, or new lines will be skipped when read.
 */
#include "gate/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <boost/json.hpp>
#include <nlohmann/json.hpp>

#include "gate/format.h"
#include "gate/writable.h"
#include "pkg/errors/sys-error.h"
#include "pkg/files/files.h"

namespace qel::gate {
namespace {

using nlohmann::json;

// "2026-01-02T03:04:05Z", as FormatUtc writes it, or nothing.
std::optional<std::chrono::system_clock::time_point> ParseUtc(std::string_view text) {
  // The fixed length and separators are checked first, so the field reads below stay inside the
  // text.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  auto field = [&](size_t at, size_t width, int& out) {
    const char* first = text.data() + at;
    auto [end, failed] = std::from_chars(first, first + width, out);
    // Requiring the full width rejects a field such as "2x", where from_chars succeeds but stops
    // after one character.
    return failed == std::errc() && end == first + width;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Second 60 is let through for leap seconds and rolls over in the sum below: 23:59:60 becomes
  // 00:00:00 of the next day.
  if (!field(0, 4, y) || !field(5, 2, mo) || !field(8, 2, d) || !field(11, 2, h) ||
      !field(14, 2, mi) || !field(17, 2, s) || h > 23 || mi > 59 || s > 60) {
    return std::nullopt;
  }
  const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(mo),
                                        std::chrono::day(d)};
  // Catches dates whose fields parse but do not exist, such as February 30.
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days(day) + std::chrono::hours(h) + std::chrono::minutes(mi) +
         std::chrono::seconds(s);
}

// Why `j` is not a history line, or nothing when `entry` now holds it.
std::optional<std::string> FromJson(const boost::json::value& j, HistoryEntry& entry) {
  const boost::json::object* object = j.if_object();
  if (object == nullptr) return "not a JSON object";
  auto text = [&](const char* key, std::string& out) -> std::optional<std::string> {
    const boost::json::value* v = object->if_contains(key);
    if (v == nullptr || !v->is_string()) return std::string(key) + " is not a string";
    out = std::string(v->get_string());
    return std::nullopt;
  };
  auto flag = [&](const char* key, bool& out, bool optional) -> std::optional<std::string> {
    const boost::json::value* v = object->if_contains(key);
    // An absent optional flag leaves `out` as it was, but one that is present with another type is
    // still an error.
    if (v == nullptr && optional) return std::nullopt;
    if (v == nullptr || !v->is_bool()) return std::string(key) + " is not true or false";
    out = v->get_bool();
    return std::nullopt;
  };
  // The key must be present even when there is no value: null leaves `out` untouched, while a
  // missing key is a fault. Whole numbers such as 90 are accepted and converted to double.
  auto number = [](const boost::json::object& o, const char* key,
                   std::optional<double>& out) -> std::optional<std::string> {
    const boost::json::value* v = o.if_contains(key);
    if (v == nullptr || !(v->is_number() || v->is_null())) {
      return std::string(key) + " is not a number or null";
    }
    if (v->is_number()) out = v->to_number<double>();
    return std::nullopt;
  };
  std::string time;
  for (auto [key, out] : {std::pair{"time", &time},
                          {"server", &entry.server},
                          {"accountID", &entry.account_id},
                          {"projectID", &entry.project_id},
                          {"workflowID", &entry.workflow_id},
                          {"notifyID", &entry.notify_id},
                          {"phase", &entry.phase},
                          {"gateVersion", &entry.gate_version}}) {
    if (auto why = text(key, *out)) return why;
  }
  auto when = ParseUtc(time);
  if (!when) return "time is not a UTC time such as 2026-01-02T03:04:05Z";
  entry.time = *when;
  if (auto why = flag("passed", entry.passed, false)) return why;
  if (auto why = flag("regressed", entry.regressed, false)) return why;
  if (auto why = flag("reset", entry.reset, true)) return why;
  if (auto why = number(*object, "resiliencyScore", entry.resiliency_score)) return why;
  const boost::json::value* steps = object->if_contains("steps");
  if (steps == nullptr || !steps->is_array()) return "steps is not an array";
  for (const boost::json::value& s : steps->get_array()) {
    const boost::json::object* step_object = s.if_object();
    const boost::json::value* name =
        step_object != nullptr ? step_object->if_contains("name") : nullptr;
    // A non-null name also proves that step_object is non-null, which the dereference below relies
    // on.
    if (name == nullptr || !name->is_string()) return "a step has no name";
    HistoryStep step{.name = std::string(name->get_string())};
    if (auto why = number(*step_object, "probeSuccessPercentage", step.probe)) {
      return "a step's " + *why;
    }
    entry.steps.push_back(std::move(step));
  }
  return std::nullopt;
}

// Writes a missing value as null instead of dropping the key, because FromJson rejects a line
// without the key.
json Number(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// Takes the values by copy so that it can sort them. An odd count gives the middle value, an even
// count the mean of the middle two: 70, 80, 90, 100 gives 85. `runs` is the number of values used,
// which can differ from the number of runs in the baseline.
std::optional<BaselineValue> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return BaselineValue{.median = median, .runs = n};
}

}  // namespace

Error CheckHistoryPath(const std::string& path) {
  // A NUL has to be caught first, since the system calls below would see only the part of the path
  // before it.
  std::string why = path.find('\0') != std::string::npos ? "invalid argument" : WriteFault(path);
  struct stat st {};
  // The access check applies only if stat succeeds, so a history that does not exist yet is no
  // fault here; ReadHistory treats it as empty. AT_EACCESS tests the effective user and group, the
  // ones that open uses.
  if (why.empty() && ::stat(path.c_str(), &st) == 0 &&
      ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    why = "it is not readable and writable";
  }
  if (why.empty()) return Error();
  return Error("cannot use the history: --history " + path + ": " + why);
}

// Compares the strings exactly, so the same server spelled in two ways counts as two workflows.
// ServerOf reduces an endpoint to one spelling.
bool SameWorkflow(const HistoryEntry& a, const HistoryEntry& b) {
  return a.server == b.server && a.account_id == b.account_id && a.project_id == b.project_id &&
         a.workflow_id == b.workflow_id;
}

// Keeps the scheme, host and port in lower case and drops user info, path, query and fragment:
// "me@Host:8443/api" becomes "host:8443". A default port is not removed, so spellings with and
// without it stay different.
std::string ServerOf(std::string_view endpoint) {
  std::string_view rest = endpoint;
  std::string scheme;
  if (size_t colon = rest.find("://"); colon != std::string_view::npos) {
    scheme = std::string(rest.substr(0, colon + 3));
    rest.remove_prefix(colon + 3);
  }
  // The path goes before the search for '@', so that an '@' in a path or query is not taken for
  // the end of user info.
  rest = rest.substr(0, std::min(rest.size(), rest.find_first_of("/?#")));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string out = scheme + std::string(rest);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string HistoryLine(const HistoryEntry& entry) {
  json steps = json::array();
  for (const HistoryStep& s : entry.steps) {
    steps.push_back({{"name", s.name}, {"probeSuccessPercentage", Number(s.probe)}});
  }
  json j = {{"time", FormatUtc(entry.time)},
            {"server", entry.server},
            {"accountID", entry.account_id},
            {"projectID", entry.project_id},
            {"workflowID", entry.workflow_id},
            {"notifyID", entry.notify_id},
            {"phase", entry.phase},
            {"passed", entry.passed},
            {"regressed", entry.regressed},
            {"resiliencyScore", Number(entry.resiliency_score)},
            {"steps", std::move(steps)},
            {"gateVersion", entry.gate_version}};
  // Written only when true; FromJson accepts a line without this key.
  if (entry.reset) j["reset"] = true;
  // Invalid UTF-8 from the service becomes U+FFFD rather than an exception.
  return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

History ParseHistory(std::string_view text, std::string_view path) {
  History history;
  // The newline count is an upper bound on the entries, since an unterminated last line never
  // becomes one.
  history.entries.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  // One parser and one small arena serve every line: a history is read once per gate, and most of
  // its time would otherwise go to allocating the values of each line.
  boost::json::parser parser;
  unsigned char arena[16384];
  size_t number = 0;
  while (!text.empty()) {
    // Blank lines are counted too, so the number in a warning matches the line in the file.
    ++number;
    size_t end = text.find('\n');
    const bool cut_off = end == std::string_view::npos;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(cut_off ? text.size() : end + 1);
    auto skip = [&](std::string_view why) {
      history.warnings.push_back("history " + std::string(path) + ":" + std::to_string(number) +
                                 ": skipped: " + std::string(why));
    };
    // Tested before the cut-off check, so trailing blanks without a newline give no warning.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    // HistoryLine ends each line with a newline, so text without one is taken as an incomplete
    // write and skipped, even if it happens to parse.
    if (cut_off) {
      skip("the line was cut off");
      break;
    }
    boost::json::monotonic_resource memory(arena, sizeof arena);
    parser.reset(&memory);
    boost::system::error_code failed;
    parser.write(line.data(), line.size(), failed);
    if (failed) {
      skip("not JSON");
      continue;
    }
    HistoryEntry entry;
    // The parsed value lives in this iteration's arena. FromJson copies its strings into the
    // entry, which can therefore outlive it.
    if (auto why = FromJson(parser.release(), entry)) {
      skip(*why);
      continue;
    }
    history.entries.push_back(std::move(entry));
  }
  return history;
}

Expected<History> ReadHistory(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Fail(SysError("read", path, EINVAL));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is an empty history, not an error, so a first run works without any setup.
    if (errno == ENOENT) return History{};
    return Fail(SysError("read", path, errno));
  }
  std::string text;
  // The size is only a hint to save reallocations. The loop below reads to end of file, whatever
  // fstat reported.
  if (struct stat st {}; ::fstat(fd, &st) == 0 && st.st_size > 0) {
    text.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Built before close, which may overwrite errno.
      Error err = SysError("read", path, errno);
      ::close(fd);
      return Fail(err);
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ParseHistory(text, path);
}

Error AppendHistory(const std::string& path, const std::vector<HistoryEntry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  // All lines are rendered before the file is touched, and they go to the append in a single call.
  for (const HistoryEntry& e : entries) lines.push_back(HistoryLine(e));
  return files::AppendLinesLocked(path, lines);
}

std::optional<BaselineValue> Baseline::step(std::string_view name) const {
  for (const BaselineStep& s : steps) {
    if (s.name == name) return s.value;
  }
  return std::nullopt;
}

// Only the four fields that SameWorkflow compares are taken from `run`. Its time is not consulted,
// and if its own line is already in `history`, that line can count towards the baseline. The
// pointers collected here refer into `history`.
Baseline BaselineOf(const std::vector<HistoryEntry>& history, const HistoryEntry& run,
                    BaselineRule rule) {
  std::vector<const HistoryEntry*> lines;
  for (const HistoryEntry& e : history) {
    if (SameWorkflow(e, run)) lines.push_back(&e);
  }
  // The file need not be in time order. A stable sort keeps file order for entries with equal
  // times.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const HistoryEntry* a, const HistoryEntry* b) { return a->time < b->time; });
  // Searches from the newest line back for a reset that passed; a failed reset does not restart
  // the baseline.
  auto from = std::find_if(lines.rbegin(), lines.rend(),
                           [](const HistoryEntry* e) { return e->reset && e->passed; });
  // base() points one past the found line, so std::prev steps back onto it and the reset run
  // itself is kept. With A, B, R, C and R the reset, A and B are erased.
  if (from != lines.rend()) lines.erase(lines.begin(), std::prev(from.base()));
  std::vector<const HistoryEntry*> good;
  for (const HistoryEntry* e : lines) {
    if (e->passed && !e->regressed) good.push_back(e);
  }
  // Drops the oldest surplus: with 7 good runs and a limit of 5, the first 2 go.
  if (good.size() > rule.runs) good.erase(good.begin(), good.end() - rule.runs);

  Baseline baseline{.runs = good.size(), .needed = rule.needed};
  // Without enough runs the result carries only the counts, and no medians are computed.
  if (!baseline.ready()) return baseline;
  std::vector<double> scores;
  std::vector<std::pair<std::string, std::vector<double>>> steps;
  for (const HistoryEntry* e : good) {
    if (e->resiliency_score) scores.push_back(*e->resiliency_score);
    for (const HistoryStep& s : e->steps) {
      if (!s.probe) continue;
      auto it = std::find_if(steps.begin(), steps.end(),
                             [&](const auto& p) { return p.first == s.name; });
      // insert may reallocate the vector, so `it` has to be taken from its return value.
      if (it == steps.end()) it = steps.insert(steps.end(), {s.name, {}});
      it->second.push_back(*s.probe);
    }
  }
  baseline.resiliency_score = Median(std::move(scores));
  for (auto& [name, values] : steps) {
    // Dereferencing is sound because a step is added to the list only together with its first
    // value, so Median never sees an empty list here. Steps without any probe value get no
    // baseline.
    baseline.steps.push_back({name, *Median(std::move(values))});
  }
  std::sort(baseline.steps.begin(), baseline.steps.end(),
            [](const BaselineStep& a, const BaselineStep& b) { return a.name < b.name; });
  return baseline;
}

}  // namespace qel::gate
