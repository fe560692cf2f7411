/*
 * Two-level picture cache: lookups try the memory map first and then the file, and a file that is
 * read fills the map. Writes go to disk first and reach memory only on success. The mutex guards
 * just the map and is released before file work, so slow disk access does not block other threads'
 * memory lookups. Without a folder URL nothing can be stored and lookups miss.
 */
#include "MentorixKit/catalog/MXKFileBackedGroupImageCache.h"

#include "MentorixKit/catalog/MXKGroupImageDescriptor.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/LSKStringAdditions.h"

MXKFileBackedGroupImageCache& MXKFileBackedGroupImageCache::sharedCache() {
  // Built on first use; the language makes this initialisation happen once even with several
  // threads calling.
  static MXKFileBackedGroupImageCache cache(mxk_groupImageCacheURL());
  return cache;
}

MXKFileBackedGroupImageCache::MXKFileBackedGroupImageCache(std::optional<PFURL> directoryURL)
    : directoryURL_(std::move(directoryURL)) {}

std::string MXKFileBackedGroupImageCache::fileNameForDescriptor(const MXKGroupImageDescriptor& descriptor) {
  // The same descriptor text gives the same name, which is how a picture is found again once
  // memory is empty.
  return lsk_sha1Hash(descriptor.stringValue());
}

std::optional<PFURL> MXKFileBackedGroupImageCache::urlForDescriptor(const MXKGroupImageDescriptor& descriptor) const {
  if (!directoryURL_) return std::nullopt;
  return PFURL::fileURLWithPath(PFPathByAppendingComponent(directoryURL_->path(), fileNameForDescriptor(descriptor)));
}

bool MXKFileBackedGroupImageCache::containsImageForDescriptor(const MXKGroupImageDescriptor& descriptor) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inMemoryCache_.count(descriptor.stringValue())) return true;
  }
  auto url = urlForDescriptor(descriptor);
  // This only tests that the file exists; groupImageDataForDescriptor can still return nothing if
  // reading it fails.
  return url && PFFileManager::defaultManager().fileExistsAtPath(url->path());
}

void MXKFileBackedGroupImageCache::setGroupImageDataForDescriptor(const PFData& imageData,
                                                                  const MXKGroupImageDescriptor& descriptor) {
  auto url = urlForDescriptor(descriptor);
  PFErrorRef error;
  const auto& files = PFFileManager::defaultManager();
  // The chain stops at the first failure. With no URL no file call runs and error stays empty,
  // hence the "no cache folder" text below. Modes 0700 and 0600 limit access to the owner.
  bool written = url && files.createDirectoryAtPath(directoryURL_->path(), true, 0700, &error) &&
                 files.writeDataAtomically(imageData, url->path(), 0600, &error);
  if (!written) {
    mxk_lessonaryGeneral().error("Failed to persist the group image data. Error: %{public}@",
                                 PFVerboseDescription(error, "no cache folder"));
    // A picture already in memory for this descriptor stays there when the write fails.
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  inMemoryCache_[descriptor.stringValue()] = imageData;
}

std::optional<PFData> MXKFileBackedGroupImageCache::groupImageDataForDescriptor(
    const MXKGroupImageDescriptor& descriptor) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = inMemoryCache_.find(descriptor.stringValue());
    if (it != inMemoryCache_.end()) return it->second;
  }
  auto url = urlForDescriptor(descriptor);
  if (!url || !PFFileManager::defaultManager().fileExistsAtPath(url->path())) return std::nullopt;
  PFErrorRef error;
  auto data = PFFileManager::defaultManager().contentsAtPath(url->path(), 64u << 20, &error);
  if (!data) {
    mxk_lessonaryGeneral().error("Failed to fetch group image data. Error: %{public}@", PFVerboseDescription(error));
    return std::nullopt;
  }
  // The lock was released during the read, so two threads may both load the file; the later one
  // simply overwrites the entry.
  std::lock_guard<std::mutex> lock(mutex_);
  inMemoryCache_[descriptor.stringValue()] = *data;
  return data;
}

void MXKFileBackedGroupImageCache::removeAllImages() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Memory is emptied even if removing the folder then fails, in which case files left behind
    // can still be found by later lookups.
    inMemoryCache_.clear();
  }
  if (!directoryURL_) return;
  PFErrorRef error;
  // The whole folder goes; setGroupImageDataForDescriptor creates it again before its next write.
  if (!mxk_safeRemoveItemAtURL(PFFileManager::defaultManager(), *directoryURL_, &error)) {
    mxk_lessonaryGeneral().error("Failed to remove items from the group image cache. Error: %{public}@",
                                 PFVerboseDescription(error));
  }
}
