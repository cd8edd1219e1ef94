// The tables of the HTML report. A table of rows keeps its table roles and, on a narrow screen,
// the style shows each row as a block of "column: value" lines (each cell's data-label, a column
// name of the writer's own), so that it reads on a phone without scrolling sideways. Cells are
// HTML already: outside text in them has gone through HtmlText.
#ifndef QEL_GATE_REPORT_HTML_TABLE_H_
#define QEL_GATE_REPORT_HTML_TABLE_H_

#include <string>
#include <string_view>
#include <vector>

namespace qel::gate {

struct Column {
  enum class Kind { kText, kWord, kNumber };
  std::string_view name;
  Kind kind = Kind::kText;  // kWord: never wrapped; kNumber: right-aligned too
};

class RowTable {
 public:
  explicit RowTable(std::vector<Column> columns) : columns_(std::move(columns)) {}
  // One row, a cell per column.
  void Add(const std::vector<std::string>& cells);
  // The table, under `caption` (HTML; none when empty), in a block that scrolls when a row is too
  // wide for it all the same.
  std::string Html(const std::string& caption = "") const;

 private:
  std::vector<Column> columns_;
  std::string rows_;
};

// A table of facts: a name (a header cell) and its value (HTML) a row.
class FactTable {
 public:
  void Add(std::string_view name, const std::string& value);
  std::string Html() const;

 private:
  std::string rows_;
};

}  // namespace qel::gate

#endif  // QEL_GATE_REPORT_HTML_TABLE_H_
