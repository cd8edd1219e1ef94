// The JUnit XML report.
//
//   <testsuites name="qel-gate" tests failures errors time>
//     <testsuite name=SUITE tests failures errors skipped time timestamp>
//       <properties> notifyID, workflowID, phase, resiliencyScore, when known </properties>
//       <testcase name="phase" classname="qel-gate.SUITE" time>            the phase check
//       <testcase name="probe: STEP" ...>                                  one per chaos step
//       <testcase name="resiliency score" ...>                             with --min-score
// SUITE is SuiteName(report). A failed check holds <failure message=REASON type=TYPE>REASON
// </failure> (TYPE: phase, probe, score or timeout); a skipped one <skipped message=REASON/>.
// When qel-gate could not judge the run, the suite holds one case named "qel-gate" with
// <error message=TEXT type="error">TEXT</error>. time is in seconds: the whole wait for the
// suites, the answer's own times for the cases (0 when it gives none); timestamp is the start,
// in UTC. Every text is made fit for XML 1.0 first (XmlText), so the file always parses.
#ifndef QEL_GATE_REPORT_JUNIT_H_
#define QEL_GATE_REPORT_JUNIT_H_

#include <string>
#include <string_view>

#include "gate/report/report.h"

namespace qel::gate {

std::string JunitReport(const Report& report);

// `text` with every byte that is not UTF-8, and every character XML 1.0 cannot hold (controls
// other than tab, line feed and carriage return; U+FFFE, U+FFFF), replaced by U+FFFD.
std::string XmlText(std::string_view text);

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_JUNIT_H_
