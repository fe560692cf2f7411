#pragma once
// The process's one cache of avatar pictures. A request is answered from
// memory, else from the folder "FaceHoleImages" of the caches (one PNG per
// picture, under the SHA-1 text of the properties' string value; the folder
// is kept under kDiskCapacity, oldest first out), else drawn on the shared
// background queue: one drawing per distinct properties at a time, however
// many requests wait for it. Main thread.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/configuration/LSKKeyedDataStoreProtocol.h"

class KXTOperation;
class LVMGenerateFaceholeImageOperation;
class MXKImage;

class LVMFaceholeImageCache : public PFObject {
 public:
  using Completion = std::function<void(const std::shared_ptr<MXKImage>& image)>;
  static constexpr std::uint64_t kDiskCapacity = 16u << 20;
  // Pictures kept in memory; the oldest goes first.
  static constexpr std::size_t kMemoryCapacity = 512;

  // Made on first use over the caches' folder; a test suite starts with a
  // new one.
  static std::shared_ptr<LVMFaceholeImageCache> sharedCache();
  // Over the caches' folder (nothing is kept on disk without one).
  static std::shared_ptr<LVMFaceholeImageCache> makeWithDefaultDataStore();
  explicit LVMFaceholeImageCache(std::shared_ptr<LSKKeyedDataStoreProtocol> dataStore);

  // The completion is required and runs on the main thread: at once from
  // memory or disk, else when the drawing ends (nothing if it gave no image).
  // A size with a zero width or height is a programming error.
  void generateFaceholeWithPropertiesCompletion(const LVMFaceholePropertiesRef& properties, Completion completion);

  // What memory pressure does: the pictures in memory are dropped.
  void removeAllImagesFromMemory();
  std::size_t inFlightDrawingCount() const { return inFlight_.size(); }
  const std::shared_ptr<LSKKeyedDataStoreProtocol>& dataStore() const { return dataStore_; }
  static std::string keyForProperties(const LVMFaceholeProperties& properties);

 private:
  struct Drawing {
    std::shared_ptr<LVMGenerateFaceholeImageOperation> operation;
    std::vector<Completion> waiting;
  };
  void drawingDidEnd(const std::shared_ptr<KXTOperation>& operation);
  void remember(const LVMFaceholePropertiesRef& properties, const std::shared_ptr<MXKImage>& image);
  void store(const LVMFaceholePropertiesRef& properties, const std::shared_ptr<MXKImage>& image);

  std::shared_ptr<LSKKeyedDataStoreProtocol> dataStore_;
  std::unordered_map<LVMFaceholePropertiesRef, std::shared_ptr<MXKImage>, LVMFaceholePropertiesHash,
                     LVMFaceholePropertiesEqual>
      memory_;
  std::deque<LVMFaceholePropertiesRef> memoryOrder_;
  std::unordered_map<LVMFaceholePropertiesRef, Drawing, LVMFaceholePropertiesHash, LVMFaceholePropertiesEqual>
      inFlight_;
};
