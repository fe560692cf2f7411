#pragma once
// Composed group pictures, kept in memory and as one file per picture in
// the folder "GroupImages" of the shared container's caches, named by the
// SHA-1 of the descriptor's text form. Disk failures are logged and behave
// as a miss. Main thread (the memory cache is safe from any thread).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKGroupImageDescriptor;

class MXKFileBackedGroupImageCache : public PFObject {
 public:
  static MXKFileBackedGroupImageCache& sharedCache();
  // A cache over the given folder.
  explicit MXKFileBackedGroupImageCache(std::optional<PFURL> directoryURL);

  bool containsImageForDescriptor(const MXKGroupImageDescriptor& descriptor) const;
  void setGroupImageDataForDescriptor(const PFData& imageData, const MXKGroupImageDescriptor& descriptor);
  std::optional<PFData> groupImageDataForDescriptor(const MXKGroupImageDescriptor& descriptor);
  void removeAllImages();

  static std::string fileNameForDescriptor(const MXKGroupImageDescriptor& descriptor);
  std::optional<PFURL> urlForDescriptor(const MXKGroupImageDescriptor& descriptor) const;

 private:
  std::optional<PFURL> directoryURL_;
  mutable std::mutex mutex_;
  // Keyed by the descriptor's text form, which fixes its equality.
  std::unordered_map<std::string, PFData> inMemoryCache_;
};
