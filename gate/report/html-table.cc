/*
 * Builds the page's tables as strings: each Add appends one finished row to rows_, and Html wraps
 * the rows gathered so far in the table's opening and closing markup without changing them, so it
 * can be called more than once.
 */
#include "gate/report/html-table.h"

namespace qel::gate {

void RowTable::Add(const std::vector<std::string>& cells) {
  rows_ += "<tr role=\"row\">";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    switch (columns_[i].kind) {
      case Column::Kind::kText:
        rows_ += "<td role=\"cell\" data-label=\"";
        break;
      case Column::Kind::kWord:
        rows_ += "<td role=\"cell\" class=\"w\" data-label=\"";
        break;
      case Column::Kind::kNumber:
        rows_ += "<td role=\"cell\" class=\"n\" data-label=\"";
        break;
    }
    // The column name is repeated in each cell because the narrow-screen style moves the header
    // out of sight and prints data-label instead. It goes in unescaped.
    rows_ += std::string(columns_[i].name) + "\">";
    // A row shorter than columns_ gets empty cells and cells past the last column are dropped, so
    // each row keeps the header's width.
    if (i < cells.size()) rows_ += cells[i];
    rows_ += "</td>";
  }
  rows_ += "</tr>\n";
}

std::string RowTable::Html(const std::string& caption) const {
  std::string out = "<div class=\"table\"><table class=\"rows\" role=\"table\">\n";
  if (!caption.empty()) out += "<caption>" + caption + "</caption>\n";
  out += "<thead><tr role=\"row\">";
  for (const Column& c : columns_) {
    out += "<th role=\"columnheader\" scope=\"col\">" + std::string(c.name) + "</th>";
  }
  return out + "</tr></thead>\n<tbody>\n" + rows_ + "</tbody></table></div>\n";
}

void FactTable::Add(std::string_view name, const std::string& value) {
  rows_ += "<tr><th scope=\"row\">" + std::string(name) + "</th><td>" + value + "</td></tr>\n";
}

std::string FactTable::Html() const {
  return "<div class=\"table\"><table class=\"facts\">\n<tbody>\n" + rows_ +
         "</tbody></table></div>\n";
}

}  // namespace qel::gate
