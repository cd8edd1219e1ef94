/*
 * Tests which values a request accepts and the exact text of each refusal. The first test also
 * runs the escaping functions, to show that plain values pass through both the check and the
 * escaping untouched. The second changes one field at a time in a record that is otherwise good,
 * so an error can only come from that field.
 */
#include "pkg/request-values/request-values.h"

#include <gtest/gtest.h>

#include <string>

#include "pkg/escape/shell.h"
#include "pkg/escape/url.h"

namespace qel {
namespace {

TEST(RequestValuesTest, PlainValuesComeOutUnchanged) {
  APIDetails d{.AccoundID = "zQW5dMDLE1RBPI1uiQgdGX",
               .OrganizationID = "default",
               .NotifyID = "n-1",
               .ApiKey = "qWpLsKmRvBxTzJa",
               .ProjectID = "Chaos_Prod.2",
               .WorkflowID = "b5436801-aecd",
               .Server = "https://h.example:8443/a/b@c"};
  // Both requests are needed to cover the record: the workflow identifier is checked only for the
  // launch, the notify identifier only for the listing.
  for (Request r : {Request::kRunChaosExperiment, Request::kListWorkflowRun}) {
    EXPECT_FALSE(CheckRequestValues(d, r)) << CheckRequestValues(d, r).text();
  }
  // The URL goes through glob escaping first and shell quoting second; its port, slashes and @
  // must survive both.
  EXPECT_EQ(escape::ShellSingleQuoted(escape::EscapeUrlGlob(d.Server)), d.Server);
  EXPECT_EQ(escape::PercentEncodeQuery(d.AccoundID), d.AccoundID);
  for (const std::string& value :
       {d.ApiKey, d.AccoundID, d.OrganizationID, d.ProjectID, d.WorkflowID, d.NotifyID}) {
    EXPECT_EQ(escape::ShellSingleQuoted(value), value);
  }
}

TEST(RequestValuesTest, RefusesValuesNoRequestCanCarry) {
  APIDetails good{.AccoundID = "a",
                  .OrganizationID = "o",
                  .NotifyID = "n",
                  .ApiKey = "k",
                  .ProjectID = "p",
                  .WorkflowID = "w",
                  .Server = "http://h/q"};
  // Each row puts one value into one field. In the first, the carriage return comes before the
  // line feed, so the message names 0x0D. The account value is built with its length, 3, since a
  // plain literal would end at the NUL. 0x7F is refused in the workflow identifier while 0x7E
  // passes in the key.
  struct Case {
    std::string APIDetails::*field;
    std::string value;
    Request request;
    std::string want;  // empty: accepted
  } cases[] = {
      {&APIDetails::ApiKey, "k\r\nX-Evil: 1", Request::kListWorkflowRun,
       "API key holds a control character (0x0D), which a request can't carry"},
      {&APIDetails::AccoundID, std::string("a\0b", 3), Request::kRunChaosExperiment,
       "Account ID holds a control character (0x00), which a request can't carry"},
      {&APIDetails::ProjectID, "p\tq", Request::kListWorkflowRun,
       "Project ID holds a control character (0x09), which a request can't carry"},
      {&APIDetails::Server, "http://h/\n", Request::kListWorkflowRun,
       "Server URL holds a control character (0x0A), which a request can't carry"},
      {&APIDetails::Server, "-K/etc/passwd", Request::kRunChaosExperiment,
       "Server URL can't begin with \"-\": curl would take it for an option"},
      {&APIDetails::OrganizationID, "\xFF", Request::kRunChaosExperiment,
       "Organisation ID is not valid UTF-8, which a request can't carry"},
      {&APIDetails::NotifyID, "\xED\xA0\x80", Request::kListWorkflowRun,
       "Notify ID is not valid UTF-8, which a request can't carry"},
      {&APIDetails::ApiKey, "\xFF\x7E", Request::kListWorkflowRun, ""},  // a header takes bytes
      {&APIDetails::NotifyID, "n\n", Request::kRunChaosExperiment, ""},  // launch sends none
      {&APIDetails::WorkflowID, "w\n", Request::kListWorkflowRun, ""},   // a poll sends none
      {&APIDetails::WorkflowID, "w\x7F", Request::kRunChaosExperiment,
       "Workflow ID holds a control character (0x7F), which a request can't carry"},
  };
  for (const Case& c : cases) {
    // A fresh copy, so that the bad value of one row doesn't reach the next.
    APIDetails d = good;
    d.*c.field = c.value;
    // An accepted value gives an error without text, which equals the empty `want`, so one
    // comparison serves both outcomes.
    EXPECT_EQ(CheckRequestValues(d, c.request).text(), c.want);
  }
}

}  // namespace
}  // namespace qel
