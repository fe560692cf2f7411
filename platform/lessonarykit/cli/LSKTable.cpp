/*
 * Turns objects or key/value pairs into rows of finished text, then lays those rows out as lines.
 * The factories convert each value through cellText, so stringValue handles strings only, and it
 * works out the layout anew on each call. parsable_ decides which layout is used: column rows need
 * a cell for each header, while parsable rows need a key and a value.
 */
#include "platform/lessonarykit/cli/LSKTable.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/lessonarykit/cli/LSKToolKeyValueCoding.h"
#include "platform/lessonarykit/cli/LSKToolTextEscaping.h"

namespace {
// Width is counted in graphemes, not bytes, so a composed "é" takes one column although it is two
// bytes in UTF-8.
std::size_t displayWidth(const std::string& text) { return PFGraphemeCount(text); }

void appendPadded(std::string& line, const std::string& cell, std::size_t width) {
  line += cell;
  // The min stops the unsigned subtraction from wrapping when a cell is wider than asked: width 3
  // with a cell of 5 adds 0 spaces.
  line.append(width - std::min(width, displayWidth(cell)), ' ');
}

void trimTrailingSpaces(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}
}  // namespace

LSKTable::LSKTable(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows, bool parsable)
    : headers_(std::move(headers)), rows_(std::move(rows)), parsable_(parsable) {}

std::shared_ptr<LSKTable> LSKTable::tableWithHeadersKeyPathsObjects(std::vector<std::string> headers,
                                                                    std::vector<std::string> keyPaths,
                                                                    const std::vector<PFValue>& objects) {
  PF_ASSERT(headers.size() == keyPaths.size(), "%lu headers for %lu key paths", headers.size(), keyPaths.size());
  std::vector<std::vector<std::string>> rows;
  rows.reserve(objects.size());
  for (const auto& object : objects) {
    std::vector<std::string> row;
    row.reserve(keyPaths.size());
    for (const auto& keyPath : keyPaths) row.push_back(cellText(LSKToolValueForKeyPath(object, keyPath)));
    rows.push_back(std::move(row));
  }
  return std::make_shared<LSKTable>(std::move(headers), std::move(rows), false);
}

std::shared_ptr<LSKTable> LSKTable::parsableTableWithKeyValuePairs(
    const std::vector<std::shared_ptr<LSKKeyValuePair>>& pairs) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& pair : pairs) {
    // A null pair is skipped and leaves no empty line.
    if (pair) rows.push_back({pair->key(), cellText(pair->value())});
  }
  return std::make_shared<LSKTable>(std::vector<std::string>{}, std::move(rows), true);
}

std::string LSKTable::cellText(const PFValue& value) {
  if (value.isNull()) return {};
  if (const auto* text = value.stringValue()) return LSKToolEscapedText(*text);
  if (auto flag = value.boolValue()) return *flag ? "YES" : "NO";
  // The printed form of other values may hold line breaks too, so it is escaped like a string.
  return LSKToolEscapedText(PFFormat("%@", value));
}

std::string LSKTable::stringValue() const {
  std::vector<std::string> lines;
  if (parsable_) {
    for (const auto& row : rows_) lines.push_back(row[0] + ": " + row[1]);
  } else {
    std::vector<std::size_t> widths(headers_.size(), 0);
    for (std::size_t c = 0; c < headers_.size(); ++c) {
      // The header sets the least width: "Name" over "Al" gives 4, over "Bianca" 6.
      widths[c] = displayWidth(headers_[c]);
      for (const auto& row : rows_) widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
    auto format = [&](const std::vector<std::string>& cells) {
      std::string line;
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c > 0) line += "  ";
        appendPadded(line, cells[c], widths[c]);
      }
      // The last cell is padded like the others, so the spaces after it are taken off here.
      trimTrailingSpaces(line);
      return line;
    };
    std::vector<std::string> rules;
    // The dashes follow the header's own width, not the column's: "Name" gets 4 even in a column
    // of 10.
    for (std::size_t c = 0; c < headers_.size(); ++c) rules.emplace_back(displayWidth(headers_[c]), '-');
    lines.push_back(format(headers_));
    lines.push_back(format(rules));
    for (const auto& row : rows_) lines.push_back(format(row));
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += lines[i];
  }
  return text;
}
