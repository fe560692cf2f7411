#pragma once
// Person pictures (students' and the teacher's) by image identifier: a keyed
// data store on disk, in the shared container's "StudentImages" folder, with
// a memory cache in front. The app and the daemon both read and write the
// folder, so a picture downloaded once by URL is found by either process
// under the same identifier (`imageIdentifierForURL`). Main thread.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFURL.h"
#include "platform/lessonarykit/configuration/LSKKeyedDataStoreProtocol.h"

class MXKStudentImageStore {
 public:
  // The process's store over "StudentImages" in the shared container, made once.
  static const std::shared_ptr<MXKStudentImageStore>& sharedStore();
  // The store over the shared container's folder.
  MXKStudentImageStore();
  explicit MXKStudentImageStore(std::shared_ptr<LSKKeyedDataStoreProtocol> dataStore);

  // The identifier of a picture known by URL: the SHA-1 text of the URL's
  // absolute string, the same in every process.
  static std::string imageIdentifierForURL(const PFURL& url);

  const std::shared_ptr<LSKKeyedDataStoreProtocol>& dataStore() const { return dataStore_; }

  // The largest picture taken from a student's device.
  static constexpr std::size_t kMaximumDeviceImageBytes = 4u << 20;
  // Whether a picture a device sent may be kept: PNG or JPEG bytes of at
  // most kMaximumDeviceImageBytes. Anything else would only fill the shared
  // folder and fail when shown.
  static bool isAcceptableDeviceImageData(const PFData& data);

  // Writes to disk; only a written picture enters the cache.
  [[nodiscard]] bool storeImageDataForImageIdentifier(const PFData& data, const std::string& identifier,
                                                      PFErrorRef* error = nullptr);
  // Pictures by image identifier, written together; only written ones enter
  // the cache.
  [[nodiscard]] bool storeImageDatas(const std::vector<std::pair<std::string, PFData>>& pictures,
                                     PFErrorRef* error = nullptr);
  // The cached data, else what the disk holds (then cached); nothing when
  // absent or unreadable.
  std::optional<PFData> fetchStoredImageDataWithIdentifier(const std::string& identifier);
  // Forgets the cached data, then removes the file; the store's answer.
  [[nodiscard]] bool removeStoredImageWithIdentifier(const std::string& identifier, PFErrorRef* error = nullptr);

  // The number of cached pictures (for tests and state dumps).
  std::size_t cachedImageCount() const { return cache_.size(); }

 private:
  std::shared_ptr<LSKKeyedDataStoreProtocol> dataStore_;
  std::map<std::string, PFData> cache_;
};
