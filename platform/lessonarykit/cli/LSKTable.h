#pragma once
// A text table of what a command prints.
//
// Column table: a header line, a line of dashes under each header, then one
// line per object; columns are left-aligned, as wide as their widest cell and
// two spaces apart, with no trailing spaces. A cell is the object's value at
// its column's key path (LSKToolKeyValueCoding): strings as they are, null as
// nothing, booleans as YES/NO, anything else as "%@" prints it; control
// characters escaped (LSKToolTextEscaping.h), so a cell stays on its row.
//
// Parsable table: one "key: value" line per pair, in order, for scripts
// (split at the first ": ").
//
// stringValue never ends with a line break.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/cli/LSKKeyValuePair.h"

class LSKTable : public PFObject {
 public:
  // `headers` and `keyPaths` go in pairs (a fatal assertion otherwise).
  static std::shared_ptr<LSKTable> tableWithHeadersKeyPathsObjects(std::vector<std::string> headers,
                                                                   std::vector<std::string> keyPaths,
                                                                   const std::vector<PFValue>& objects);
  static std::shared_ptr<LSKTable> parsableTableWithKeyValuePairs(
      const std::vector<std::shared_ptr<LSKKeyValuePair>>& pairs);

  // The text of one cell, as the column table prints it.
  static std::string cellText(const PFValue& value);

  std::string stringValue() const;
  std::string description() const override { return stringValue(); }

  LSKTable(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows, bool parsable);

 private:
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
  bool parsable_;
};
