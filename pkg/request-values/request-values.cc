/*
 * Checks the values of a record against a table that says which of them the request sends and
 * which go into JSON. Rows are tried in order and the first bad one decides the error, so the
 * order of the table is also the order of reporting. The leading dash is looked for only once
 * every row has passed.
 */
#include "pkg/request-values/request-values.h"

#include <cstdint>
#include <cstdio>

#include "pkg/text/utf8.h"

namespace qel {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Refuses a value that no request can carry; `name` says which value it is.
Error CheckValue(std::string_view name, std::string_view value, bool json) {
  // Unsigned, because a byte from 0x80 up could be negative as a plain char and would then count
  // as a control character.
  for (unsigned char c : value) {
    if (IsControl(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", c);
      return Error(std::string(name) + " holds a control character (" + code +
                   "), which a request can't carry");
    }
  }
  if (json && !text::IsValidUtf8(value)) {
    return Error(std::string(name) + " is not valid UTF-8, which a request can't carry");
  }
  return Error();
}

}  // namespace

Error CheckRequestValues(const APIDetails& d, Request request) {
  const bool launch = request == Request::kRunChaosExperiment;
  struct Check {
    std::string_view name, value;
    bool json, used;
  } checks[] = {
      {"Server URL", d.Server, false, true},
      {"Account ID", d.AccoundID, true, true},
      {"API key", d.ApiKey, false, true},
      {"Workflow ID", d.WorkflowID, true, launch},
      {"Organisation ID", d.OrganizationID, true, true},
      {"Project ID", d.ProjectID, true, true},
      {"Notify ID", d.NotifyID, true, !launch},
  };
  // A value that this request leaves out may hold anything.
  for (const Check& c : checks) {
    if (!c.used) continue;
    if (Error err = CheckValue(c.name, c.value, c.json)) return err;
  }
  if (d.Server.starts_with('-')) {
    return Error("Server URL can't begin with \"-\": curl would take it for an option");
  }
  return Error();
}

}  // namespace qel
