/*
 * Keeps a folder of files under a byte limit by deleting the least recently modified ones after a
 * write. Writes maintain a running size that may be too high, and only when it passes the limit is
 * the folder listed again and trimmed. Removing a key forgets that size, so the next write counts
 * from disk.
 */
#include "LessonaryViewModelKit/members/images/LVMCappedFileDataStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <tuple>
#include <vector>

#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"

namespace {

// One file as found during a listing; it can change or vanish before it is used.
struct Entry {
  std::string path;
  std::uint64_t size;
  std::tuple<long long, long> modified;  // seconds, nanoseconds
};

// The entries of the folder: regular files whose names do not start with a
// dot (the atomic writer's staging files do).
std::vector<Entry> entriesOf(const std::string& folder) {
  // A folder that cannot be opened gives an empty list, and an error on the way ends the listing
  // with what was found so far.
  std::vector<Entry> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    struct stat info {};
    // lstat does not follow symbolic links, so links are left out of both counting and trimming.
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    entries.push_back({it->path().string(), std::uint64_t(info.st_size),
                       {static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec}});
  }
  return entries;
}

}  // namespace

LVMCappedFileDataStore::LVMCappedFileDataStore(std::string directoryPath, std::uint64_t capacityInBytes)
    : store_(std::move(directoryPath)), capacity_(capacityInBytes) {}

std::optional<PFData> LVMCappedFileDataStore::dataForKey(const std::string& key, PFErrorRef* error) const {
  return store_.dataForKey(key, error);
}

bool LVMCappedFileDataStore::setDataForKey(const PFData& data, const std::string& key, PFErrorRef* error) {
  // Refused before writing, since such an entry could not fit even in an empty folder.
  if (data.size() > capacity_) return PFSetError(error, PFError::posixError(EFBIG));
  if (!store_.setDataForKey(data, key, error)) return false;
  if (!knownSize_) {
    // The new file is already on disk and is part of this count, so its size is not added again.
    knownSize_ = sizeOnDisk();
  } else {
    // An entry written over counts twice until the next trim counts anew.
    *knownSize_ += data.size();
  }
  // With a limit of 100 and a known size of 90, rewriting a 30-byte entry at the same size gives
  // 120; the trim then counts 90 and deletes nothing.
  if (*knownSize_ > capacity_) trimToCapacity();
  return true;
}

bool LVMCappedFileDataStore::removeDataForKey(const std::string& key, PFErrorRef* error) {
  // Reset first, so that a failed removal also leads to a fresh count.
  knownSize_.reset();
  return store_.removeDataForKey(key, error);
}

std::uint64_t LVMCappedFileDataStore::sizeOnDisk() const {
  std::uint64_t total = 0;
  for (const Entry& entry : entriesOf(directoryPath())) total += entry.size;
  return total;
}

bool LVMCappedFileDataStore::trimToCapacity() {
  std::vector<Entry> entries = entriesOf(directoryPath());
  std::uint64_t total = 0;
  for (const Entry& entry : entries) total += entry.size;
  // Oldest first, with the path settling equal times. For sizes 50, 40 and 30 and a limit of 100,
  // removing the first brings 120 down to 70 and the loop stops.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.modified, a.path) < std::tie(b.modified, b.path);
  });
  for (const Entry& entry : entries) {
    if (total <= capacity_) break;
    std::error_code ec;
    if (std::filesystem::remove(entry.path, ec)) {
      total -= entry.size;
    } else if (ec) {
      // The bytes of a file that could not be removed stay in the total, and the next entry is
      // tried instead.
      lvm_lessonaryGeneral().error("Unable to remove cached file %{public}@: %{public}@", entry.path, ec.message());
    }
  }
  knownSize_ = total;
  return total <= capacity_;
}
