#pragma once

// The programs' CSV as the tests read it. Nothing in it is quoted, so a field ends at the next
// comma, and a row of groups a world does not have ends in empty fields that count as well.

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace csv_test {

// The fields of one line, its empty ones too: "a,,b," has four.
inline std::vector<std::string> SplitFields(std::string_view Line) {
  std::vector<std::string> Fields;
  for (std::size_t Start = 0;;) {
    const std::size_t Comma = Line.find(',', Start);
    Fields.emplace_back(
        Line.substr(Start, Comma == std::string_view::npos ? Comma : Comma - Start));
    if (Comma == std::string_view::npos) return Fields;
    Start = Comma + 1;
  }
}

// The line of Fields, as SplitFields reads it back.
inline std::string JoinFields(const std::vector<std::string>& Fields) {
  std::string Line;
  for (std::size_t K = 0; K < Fields.size(); ++K) Line += (K == 0 ? "" : ",") + Fields[K];
  return Line;
}

// A CSV file as its header and its rows of fields, without the comment lines a shard starts
// with ("# enclave-batch ... shard ...").
struct TCsvTable {
  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Rows;

  explicit TCsvTable(const std::string& Text) {
    std::istringstream Lines(Text);
    bool First = true;
    for (std::string Line; std::getline(Lines, Line);) {
      if (Line.starts_with('#')) continue;
      if (First)
        Header = SplitFields(Line);
      else
        Rows.push_back(SplitFields(Line));
      First = false;
    }
  }

  // The place of the column Name; throws, failing the test, when the header has none.
  std::size_t Column(std::string_view Name) const {
    const auto Found = std::find(Header.begin(), Header.end(), Name);
    if (Found == Header.end()) throw std::out_of_range("no column " + std::string(Name));
    return static_cast<std::size_t>(Found - Header.begin());
  }
  // The field of Row (from 0, after the header) in the column Name.
  const std::string& At(std::size_t Row, std::string_view Name) const {
    return Rows.at(Row).at(Column(Name));
  }
};

}  // namespace csv_test
