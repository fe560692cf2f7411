#pragma once
// Bookmarks of items: a binary property list with the item's path, device,
// inode and birth time, plus resource values captured when it was made.
// Resolving finds the item at its path when it is still the same item (same
// device, inode and birth time); otherwise it looks for that item near its old
// place (the old folder and up to three folders above it, three levels deep)
// and reports it as stale. The search looks at 20 000 entries at most; a
// bookmark over 1 MiB, or malformed, is error 259. No security scopes exist
// here: startAccessingBookmarkURL is YES for file URLs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

class MXKBookmarkData {
 public:
  [[nodiscard]] static std::optional<PFData> bookmarkForPath(std::string_view path,
                                                             const std::vector<std::string>& keys,
                                                             PFErrorRef* error = nullptr);
  [[nodiscard]] static std::optional<std::string> resolve(const PFData& bookmark, bool* isStale,
                                                          PFErrorRef* error = nullptr);
  static std::optional<PFValue::Dictionary> resourceValues(const PFData& bookmark);
};
