// The student daemon's answer to a bookmarks fetch, as the teacher's app
// decodes it, walked whole.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/lessonarykit/requests/LSKFetchBroviaBookmarksRequest.h"

namespace {
// Decodes the input with one result class allowed, then reads the bookmark tree depth first so
// that names and children are all touched. Each bookmark counts one plus its name's length: "ab"
// with a child "c" gives 3 + 2 = 5.
std::size_t walk(const std::vector<LSKBookmarkRef>& bookmarks) {
  std::size_t count = 0;
  for (const auto& bookmark : bookmarks) {
    if (!bookmark) continue;
    count += 1 + bookmark->name().size() + walk(bookmark->children());
  }
  return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto object = PFKeyedUnarchiver::unarchiveObjectOfClasses({"LSKFetchBroviaBookmarksResultObject"},
                                                            std::span<const std::uint8_t>(data, size), nullptr);
  // Input that does not decode leaves a null object, which the cast passes on as null, so the walk
  // is skipped.
  if (auto result = std::dynamic_pointer_cast<LSKFetchBroviaBookmarksResultObject>(object)) (void)walk(result->bookmarks());
  return 0;
}
