// How the record's values enter a request script.
//
// A request script is bash text in which every value stands inside a single-quoted shell word:
// the endpoint URL and the account identifier in the --location word, the API key in a header
// word, and the identifiers inside the JSON body word (the body as pkg/service builds it). Each
// value must reach curl as exactly the text the user gave, and no value may change what the
// script does, so:
//   - inside every single-quoted word a ' becomes '\'' ;
//   - inside the JSON body the identifiers are JSON strings, written by the body's JSON writer;
//   - the account identifier in the URL's query is percent-encoded, every byte but letters,
//     digits and -_.~:@/ ;
//   - the endpoint URL is one URL and nothing else: one beginning with "-" is refused (curl would
//     read it as an option) and [ ] { } outside an IPv6 host literal are percent-encoded, since
//     curl would read them as a glob pattern.
// A value holding a control character (line feed, carriage return, tab, NUL and the like) is
// refused, and so is an identifier bound for the JSON body that is not valid UTF-8.
// Values made only of letters, digits and -_.:/@ come out unchanged.
#ifndef QEL_PKG_REQUEST_VALUES_REQUEST_VALUES_H_
#define QEL_PKG_REQUEST_VALUES_REQUEST_VALUES_H_

#include <string>
#include <string_view>

#include "pkg/errors/error.h"
#include "pkg/types/api-details.h"

namespace qel {

// The two requests; each carries its own set of values.
enum class Request {
  kRunChaosExperiment,  // the workflow identifier, no notify identifier
  kListWorkflowRun,     // the notify identifier, no workflow identifier
};

// The error that names the first value of `details` that `request` carries and no request can
// carry (the rules above), or no error.
Error CheckRequestValues(const APIDetails& details, Request request);

}  // namespace qel

#endif  // QEL_PKG_REQUEST_VALUES_REQUEST_VALUES_H_
