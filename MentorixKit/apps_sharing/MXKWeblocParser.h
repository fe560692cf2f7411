#pragma once
// Reads the web address out of a web-location file: a property list (XML or
// binary) that is a dictionary with the single entry "URL". The file is read
// once, on the first ask; anything else (an unreadable or oversized file, a
// second key, a text that is no URL) represents nothing.

#include <cstddef>
#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKWeblocParser : public PFObject {
 public:
  // Web-location files are a few hundred bytes; a larger file is not one.
  static constexpr std::size_t kMaximumFileSize = 64 * 1024;

  explicit MXKWeblocParser(PFURL fileURL) : fileURL_(std::move(fileURL)) {}

  const PFURL& fileURL() const { return fileURL_; }
  const std::optional<PFURL>& representedURL();

  // The address in a web-location file's bytes, or nothing.
  static std::optional<PFURL> URLFromPropertyListData(const PFData& data);

 private:
  PFURL fileURL_;
  bool hasTriedToParse_ = false;
  std::optional<PFURL> parsedURL_;
};
