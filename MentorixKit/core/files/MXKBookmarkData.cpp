/*
 * Writes a bookmark that records which file system item a path led to, and later finds that item
 * again even if it was renamed or moved nearby. Both resolve and resourceValues first pass the
 * data through parse, which vouches for the required fields. Resolving tries the recorded path,
 * then runs a search from the old folder and from each wider ancestor, all drawing on one budget
 * of entries.
 */
#include "MentorixKit/core/files/MXKBookmarkData.h"

#include <cerrno>
#include <deque>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFURLResources.h"

namespace {

constexpr std::size_t kMaxBookmarkBytes = 1 << 20;
constexpr int kAncestorLevels = 4;  // the old folder and three above it
constexpr int kSearchDepth = 3;
constexpr std::size_t kSearchBudget = 20000;
constexpr long kCorruptFileError = 259;
constexpr long kNoSuchFileError = 4;

// What identifies an item regardless of its name. The birth time helps to tell an item from a
// later one that was given the same inode number.
struct Identity {
  std::int64_t device = 0;
  std::int64_t inode = 0;
  std::optional<double> birth;
};

bool same(const Identity& id, const PFFileAttributes& a) {
  if (static_cast<std::int64_t>(a.device) != id.device || static_cast<std::int64_t>(a.inode) != id.inode) return false;
  // The birth time decides only when both sides have one; otherwise device and inode are enough.
  return !id.birth || !a.creationDate || a.creationDate->timeIntervalSinceReferenceDate() == *id.birth;
}

// Checks the types of path, device and inode, which is why resolve can dereference them without a
// test. Birth time and resource values are optional and are not checked here.
std::optional<PFValue> parse(const PFData& bookmark) {
  // The size is tested before parsing, so oversized data costs no parsing work.
  if (bookmark.size() > kMaxBookmarkBytes) return std::nullopt;
  auto plist = PFPropertyList::propertyListWithData(bookmark);
  if (!plist.ok() || !plist.value().isDictionary() || !plist.value()["path"].stringValue() ||
      !plist.value()["device"].isInteger() || !plist.value()["inode"].isInteger())
    return std::nullopt;
  return plist.value();
}

// Breadth-first, so items closer to `root` are found first. `budget` is a reference and keeps
// shrinking across calls. Starting at /a, it examines /a/x, /a/x/y and /a/x/y/z, but does not list
// z.
std::optional<std::string> search(const std::string& root, const Identity& id, std::size_t& budget) {
  auto& fm = PFFileManager::defaultManager();
  std::deque<std::pair<std::string, int>> queue{{root, 0}};
  while (!queue.empty() && budget > 0) {
    auto [folder, depth] = queue.front();
    queue.pop_front();
    auto names = fm.contentsOfDirectoryAtPath(folder, true);
    // A folder that cannot be listed is skipped and does not end the search.
    if (!names) continue;
    for (const auto& name : *names) {
      if (budget == 0) break;
      --budget;
      std::string path = PFPathByAppendingComponent(folder, name);
      auto attributes = fm.attributesOfItemAtPath(path);
      if (!attributes) continue;
      // Tested before descending, so a bookmarked folder can be found as well as a file.
      if (same(id, *attributes)) return path;
      if (attributes->isDirectory() && depth + 1 < kSearchDepth) queue.emplace_back(std::move(path), depth + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<PFData> MXKBookmarkData::bookmarkForPath(std::string_view path, const std::vector<std::string>& keys,
                                                       PFErrorRef* error) {
  auto attributes = PFFileManager::defaultManager().attributesOfItemAtPath(path, false, error);
  if (!attributes) return std::nullopt;
  PFValue bookmark = PFValue::dictionary({
      {"path", PFStandardizedPath(path)},
      {"device", static_cast<std::int64_t>(attributes->device)},
      {"inode", static_cast<std::int64_t>(attributes->inode)},
  });
  // Left out when the file system reports no creation date; same() then skips that comparison.
  if (attributes->creationDate) bookmark["birthTime"] = attributes->creationDate->timeIntervalSinceReferenceDate();
  if (!keys.empty()) {
    auto values = PFResourceValuesForKeys(path, keys, error);
    if (!values) return std::nullopt;
    bookmark["resourceValues"] = PFValue(*values);
  }
  auto data = PFPropertyList::dataWithPropertyList(bookmark, PFPropertyListFormat::Binary);
  if (!data.ok()) return PFSetError(error, data.error()), std::nullopt;
  return data.value();
}

// `isStale` is written only when the item is found; after a failure it keeps its earlier value.
std::optional<std::string> MXKBookmarkData::resolve(const PFData& bookmark, bool* isStale, PFErrorRef* error) {
  auto parsed = parse(bookmark);
  if (!parsed) return PFSetError(error, PFError::errorWithDomain(PFCocoaErrorDomain, kCorruptFileError)), std::nullopt;
  const std::string path = *(*parsed)["path"].stringValue();
  Identity id{*(*parsed)["device"].integerValue(), *(*parsed)["inode"].integerValue(),
              (*parsed)["birthTime"].realValue()};
  auto& fm = PFFileManager::defaultManager();
  // Something at the old path is not enough: a different item that took over the name fails same()
  // and the search begins.
  if (auto attributes = fm.attributesOfItemAtPath(path); attributes && same(id, *attributes)) {
    if (isStale) *isStale = false;
    return path;
  }
  std::size_t budget = kSearchBudget;
  std::string folder = PFPathByDeletingLastPathComponent(path);
  // For /a/b/c/f the roots are /a/b/c, /a/b, /a and /. A wider root covers the earlier folders
  // again, and those repeated entries also use up the budget.
  for (int level = 0; level < kAncestorLevels && !folder.empty(); ++level) {
    if (auto found = search(folder, id, budget)) {
      if (isStale) *isStale = true;
      return found;
    }
    if (folder == "/") break;
    folder = PFPathByDeletingLastPathComponent(folder);
  }
  // Running out of budget gives this same error, so it does not prove that the item is gone.
  PFSetError(error, PFError::errorWithDomain(PFCocoaErrorDomain, kNoSuchFileError, {{PFFilePathErrorKey, path}}));
  return std::nullopt;
}

// Reads only what was captured in the bookmark and never looks at the disk, so the values may be
// out of date.
std::optional<PFValue::Dictionary> MXKBookmarkData::resourceValues(const PFData& bookmark) {
  auto parsed = parse(bookmark);
  if (!parsed) return std::nullopt;
  const PFValue::Dictionary* captured = (*parsed)["resourceValues"].dictionaryValue();
  PFValue::Dictionary values = captured ? *captured : PFValue::Dictionary{};
  // Like the platform's bookmarks, every bookmark knows the path it was made for.
  if (!values.contains(PFURLPathKey)) {
    if (const std::string* path = (*parsed)["path"].stringValue()) values.emplace(PFURLPathKey, *path);
  }
  return values;
}
