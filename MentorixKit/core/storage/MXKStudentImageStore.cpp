/*
 * Keeps picture bytes under string identifiers in two layers: a keyed data store on disk and an
 * in-memory map. Reads try the map before the disk, while writes must succeed on disk before the
 * map changes, so the map does not get ahead of the disk. The map has no lock, so all calls on one
 * store must come from one thread.
 */
#include "MentorixKit/core/storage/MXKStudentImageStore.h"

#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/lessonarykit/LSKDataAdditions.h"
#include "platform/lessonarykit/LSKStringAdditions.h"
#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"

namespace {
// The slash is added just when it is missing, so "/a/b" and "/a/b/" both give
// "/a/b/StudentImages". An empty folder gets none, which keeps the path from starting at the file
// system's root.
std::shared_ptr<LSKKeyedDataStoreProtocol> studentImagesDataStore() {
  auto container = mxk_lessonarySharedContainerURL();
  std::string folder = container ? container->path() : std::string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return std::make_shared<LSKFileBasedKeyedDataStore>(folder + "StudentImages");
}
}  // namespace

const std::shared_ptr<MXKStudentImageStore>& MXKStudentImageStore::sharedStore() {
  // Never destroyed: the app's objects reach it as they go at exit.
  static const auto* store = new std::shared_ptr<MXKStudentImageStore>(std::make_shared<MXKStudentImageStore>());
  return *store;
}

MXKStudentImageStore::MXKStudentImageStore() : MXKStudentImageStore(studentImagesDataStore()) {}

MXKStudentImageStore::MXKStudentImageStore(std::shared_ptr<LSKKeyedDataStoreProtocol> dataStore)
    : dataStore_(std::move(dataStore)) {}

std::string MXKStudentImageStore::imageIdentifierForURL(const PFURL& url) { return lsk_sha1Hash(url.absoluteString()); }

// The cheap size test runs first and stops the rest; exactly 4 << 20 = 4194304 bytes still passes
// it.
bool MXKStudentImageStore::isAcceptableDeviceImageData(const PFData& data) {
  // The picture is decoded wherever the student is shown: its header must
  // promise a size the decoder takes.
  return data.size() <= kMaximumDeviceImageBytes && (lsk_isPNGData(data) || lsk_isJPEGData(data)) &&
         MXKCGImageUtilities::imageDataFitsDecodingBound(data);
}

bool MXKStudentImageStore::storeImageDataForImageIdentifier(const PFData& data, const std::string& identifier,
                                                             PFErrorRef* error) {
  if (!dataStore_->setDataForKey(data, identifier, error)) return false;
  cache_[identifier] = data;
  return true;
}

bool MXKStudentImageStore::storeImageDatas(const std::vector<std::pair<std::string, PFData>>& pictures,
                                           PFErrorRef* error) {
  if (!dataStore_->setDatasForKeys(pictures, error)) return false;
  // Pairs are applied in order, so when an identifier occurs twice the later picture stays in the
  // map.
  for (const auto& [identifier, data] : pictures) cache_[identifier] = data;
  return true;
}

std::optional<PFData> MXKStudentImageStore::fetchStoredImageDataWithIdentifier(const std::string& identifier) {
  // A hit never looks at the disk, so a file replaced by another process stays unseen while the
  // entry is cached.
  if (auto it = cache_.find(identifier); it != cache_.end()) return it->second;
  PFErrorRef error;
  auto data = dataStore_->dataForKey(identifier, &error);
  if (!data) {
    // An absent picture without an error is an ordinary miss and is not logged. Misses are not
    // remembered either, so the next call asks the disk again.
    if (error)
      mxk_lessonaryGeneral().info("Unable to read stored image %{public}@: %{public}@", identifier,
                                  error->verboseDescription());
    return std::nullopt;
  }
  cache_[identifier] = *data;
  return data;
}

bool MXKStudentImageStore::removeStoredImageWithIdentifier(const std::string& identifier, PFErrorRef* error) {
  // Erasing first means that after a failed removal the next fetch shows what the disk really
  // holds.
  cache_.erase(identifier);
  return dataStore_->removeDataForKey(identifier, error);
}
