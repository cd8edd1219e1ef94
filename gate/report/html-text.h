// Outside text in the HTML report. Every text that enters the page, as element text or as an
// attribute value, in HTML and in SVG alike, goes through HtmlText: names, phases, messages and
// step names come from the service and may hold markup.
#ifndef QEL_GATE_REPORT_HTML_TEXT_H_
#define QEL_GATE_REPORT_HTML_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::gate {

// `text` made valid UTF-8 (ToValidUtf8: each invalid byte U+FFFD); then every control character
// (C0, DEL and C1) and every noncharacter (U+FDD0 to U+FDEF, U+nFFFE, U+nFFFF), which HTML does
// not allow in a page, becomes U+FFFD; then & < > " ' become &amp; &lt; &gt; &quot; &#39;. So it
// shows as written in text and in a quoted attribute value, and can open no element.
std::string HtmlText(std::string_view text);

// `text` on one line cut to at most `max_bytes` bytes (CutText), then HtmlText.
std::string HtmlShown(std::string_view text, std::size_t max_bytes);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_HTML_TEXT_H_
