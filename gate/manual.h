// qel-gate's manual: the account its manual page gives beyond the help, section by section (how a
// run is waited for and judged, suites, the reports, the CIs, the history, the dry run, the
// request values, the exit statuses). The parts on the reports and the CIs are made from their
// tables (report/reports.h, ci/cis.h), as the flags are.
#ifndef QEL_GATE_MANUAL_H_
#define QEL_GATE_MANUAL_H_

#include <string>
#include <vector>

namespace qel::gate {

struct ManualSection {
  std::string title{};                    // as the page heads it: "SUITES"
  std::vector<std::string> paragraphs{};  // each one paragraph; line feeds in one are blanks
  struct Item {
    std::string tag{};  // "0"
    std::string text{};
  };
  std::vector<Item> items{};  // a list after the paragraphs
};

// The sections, in the order of the page.
std::vector<ManualSection> ManualSections();

// `sections` in the format of help2man's include files: for each, "[TITLE]" then roff (filled
// lines of RoffText, each flag named in the text set in bold), paragraphs apart (.PP) and items
// as tagged paragraphs (.TP).
std::string ManualInclude(const std::vector<ManualSection>& sections);

}  // namespace qel::gate

#endif  // QEL_GATE_MANUAL_H_
