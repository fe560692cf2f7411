/*
 * Extracts the address from a web-location file on first request and keeps the outcome, found or
 * not, for later calls.
 */
#include "MentorixKit/apps_sharing/MXKWeblocParser.h"

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPropertyList.h"

const std::optional<PFURL>& MXKWeblocParser::representedURL() {
  if (hasTriedToParse_) return parsedURL_;
  // Set before reading, so a failed attempt is not repeated.
  hasTriedToParse_ = true;
  if (!fileURL_.isFileURL()) return parsedURL_;
  if (auto data = PFFileManager::defaultManager().contentsAtPath(fileURL_.path(), kMaximumFileSize))
    parsedURL_ = URLFromPropertyListData(*data);
  return parsedURL_;
}

std::optional<PFURL> MXKWeblocParser::URLFromPropertyListData(const PFData& data) {
  auto plist = PFPropertyList::propertyListWithData(data);
  if (!plist) return std::nullopt;
  const auto* dictionary = plist.value().dictionaryValue();
  // Exactly one entry is allowed: a dictionary with "URL" and a title is rejected, as is a single
  // entry under another key.
  if (!dictionary || dictionary->size() != 1) return std::nullopt;
  auto entry = dictionary->find("URL");
  if (entry == dictionary->end()) return std::nullopt;
  const auto* text = entry->second.stringValue();
  if (!text) return std::nullopt;
  return PFURL::URLWithString(*text);
}
