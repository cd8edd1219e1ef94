// The JUnit XML report.
//
//   <testsuites name="qel-gate" tests failures errors time>
//     <testsuite name=SUITE tests failures errors skipped time timestamp>
//       <properties> notifyID, workflowID, phase, resiliencyScore, when known </properties>
//       <testcase name="phase" classname="qel-gate.SUITE" time>            the phase check
//       <testcase name="probe: STEP" ...>                                  one per chaos step
//       <testcase name="probe: (no chaos step)" ...>        with --min-probe, when there is none
//       <testcase name="resiliency score" ...>                             with --min-score
//       <testcase name="regression: STEP" ...>         with --max-drop, one per chaos step
//       <testcase name="regression: resiliency score" ...>   with --max-drop, for the score
//       <testcase name="regression" ...>     with --max-drop, skipped: why it was not compared
// SUITE is the run's name (RunName). Case names are unique within the suite (UniqueNames), as some
// readers key the cases by suite, classname and name and keep one case of a name. A failed check
// holds <failure message=REASON type=TYPE>REASON</failure> (TYPE: phase, probe, score, timeout
// or regression): the text repeats the message for readers that show only the text. A skipped
// check holds <skipped message=REASON/>. A drop told as a warning (--regression warn) passes,
// with <system-out>REASON</system-out>.
// When qel-gate could not judge the run, the suite holds one case named "qel-gate" with
// <error message=TEXT type="error">TEXT</error>. time is in seconds: the whole wait for the
// suites, the answer's own times for the cases (0 when it gives none); timestamp is the start,
// in UTC. Every text is made fit for XML 1.0 first (XmlText), so the file always parses.
//
// A suite of several runs holds one <testsuite> per run, in order, each as above over that run's
// own wait and start, named RunNames(suite)[i] (a repeated name gets " #2", " #3" ...; names
// are made unique as XML shows them), so that its cases' classname "qel-gate.NAME" is unique too,
// as GitLab keys them by it:
//   <testsuites name="qel-gate" tests failures errors skipped time>    the totals; the whole wait
// A run not waited for (skipped) holds one case named "qel-gate" with
// <skipped message=kSkippedReason/>.
#ifndef QEL_GATE_REPORT_JUNIT_H_
#define QEL_GATE_REPORT_JUNIT_H_

#include <string>
#include <string_view>

#include "gate/run.h"

namespace qel::gate {

std::string JunitReport(const SuiteReport& suite);

// `text` with every byte that is not UTF-8, and every character XML 1.0 cannot hold (controls
// other than tab, line feed and carriage return; U+FFFE, U+FFFF), replaced by U+FFFD.
std::string XmlText(std::string_view text);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_JUNIT_H_
