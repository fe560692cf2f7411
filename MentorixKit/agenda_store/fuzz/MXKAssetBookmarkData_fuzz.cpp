// Feeds arbitrary bytes as the bookmark data an agenda document stores for
// an asset (a property list naming the file's path, device, inode and birth
// time, with the resource values captured when it was made) to the bookmark
// readers: the stored form resolved as the document does (looked for at its
// path and near it, within the search's bound), its captured values, and the
// name and folder it last knew. A path it resolves to is one that exists.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/core/files/MXKBookmarkData.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/testing/MXKFuzzSetUp.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mxk_setUpFuzzHome();
  mxk_registerAgendaAssetBookmarks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  bool stale = false;
  PFErrorRef error;
  if (auto path = MXKBookmarkData::resolve(data, &stale, &error)) {
    struct stat info {};
    if (::lstat(path->c_str(), &info) != 0) std::abort();
  }
  (void)MXKBookmarkData::resourceValues(data);

  const MXKCrossPlatformBookmarkURL stored(data);
  (void)stored.lastKnownDisplayName();
  (void)stored.lastKnownContainingDirectoryURL();
  if (auto url = stored.URLWithIsStale(&stale, &error)) {
    struct stat info {};
    if (!url->isFileURL() || ::lstat(url->path().c_str(), &info) != 0) std::abort();
  }
  return 0;
}
