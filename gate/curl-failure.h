// What a curl run that failed means: whether the same request may succeed later, and the one line
// that says what went wrong.
//
// curl's exit statuses (its manual's EXIT CODES), as qel-gate takes them:
//   transient, tried again: 5 a proxy's name did not resolve, 6 the host's name did not resolve,
//     7 no connection (to the host or to the proxy), 16 an HTTP/2 error, 18 a partial answer,
//     28 timed out, 35 the TLS handshake failed or was cut, 52 an empty answer, 55 sending failed,
//     56 receiving failed, 92 an HTTP/2 stream error; but not when curl's message shows a failure
//     that lasts: a proxy's CONNECT answered 4xx (but 408 and 429), or a TLS handshake with a
//     server that does not speak TLS there (35: "wrong version number");
//   any other, broken, never tried again: 60 the server's certificate could not be verified
//     (an unknown authority, a name that does not match, an expiry), 77 the CA bundle cannot be
//     read, 3 a malformed URL, 1 a protocol curl does not speak, and the rest.
#ifndef QEL_GATE_CURL_FAILURE_H_
#define QEL_GATE_CURL_FAILURE_H_

#include <string>
#include <string_view>

namespace qel::gate {

struct CurlFailure {
  bool transient = false;
  std::string text{};  // one line
};

// The failure of a curl run that ended with `exit_code` (not 0) and wrote `err` on its standard
// error. The text is curl's own "curl: (N) ..." line (its advice on the lines after is left out);
// without one, the last line that holds anything, else "curl: exit status N". A certificate that
// could not be verified (exit 60) is told as what failed, then curl's line, then how to fix it:
//   the service's certificate is not signed by an authority curl trusts (curl: (60) ...); give
//   --cacert FILE with the certificate of the authority that signed it
// and likewise for a host name the certificate does not name, and for one that expired or is not
// valid yet. A CA bundle curl cannot read (77) names the settings that choose it. A lasting
// failure under a transient exit is told the same way: what failed, curl's line, how to fix it.
CurlFailure ReadCurlFailure(int exit_code, std::string_view err);

}  // namespace qel::gate

#endif  // QEL_GATE_CURL_FAILURE_H_
