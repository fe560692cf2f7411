/*
 * Answers requests for avatar pictures on three levels: an in-memory map, a keyed data store, and
 * a drawing operation on the background queue. A hit on the first two calls the completion before
 * the request returns; a miss joins or starts a drawing, and drawingDidEnd() then stores the
 * result and calls everyone who waited. The properties are the key at each level, directly in the
 * maps and as a hash in the store. The maps have no lock, so requests must come from the main
 * thread.
 */
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"

#include <cfloat>
#include <cmath>

#include "LessonaryViewModelKit/foundation/avatars/LVMGenerateFaceholeImageOperation.h"
#include "LessonaryViewModelKit/members/images/LVMCappedFileDataStore.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFProcessWideState.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKStringAdditions.h"

namespace {

// The in-memory image store of a process without a caches folder.
class NoDataStore : public LSKKeyedDataStoreProtocol {
 public:
  std::optional<PFData> dataForKey(const std::string&, PFErrorRef*) const override { return std::nullopt; }
  // Reporting success matters: store() keeps a picture in memory only when the data store took it,
  // so false here would leave nothing cached at all.
  bool setDataForKey(const PFData&, const std::string&, PFErrorRef*) override { return true; }
  bool removeDataForKey(const std::string&, PFErrorRef*) override { return true; }
};

std::shared_ptr<LVMFaceholeImageCache>& sharedSlot() {
  static std::shared_ptr<LVMFaceholeImageCache> slot;
  return slot;
}

}  // namespace

std::shared_ptr<LVMFaceholeImageCache> LVMFaceholeImageCache::sharedCache() {
  PF_ASSERT_MAIN_THREAD();
  static const bool registered = [] {
    PFRegisterProcessWideStateReset([] { sharedSlot().reset(); });
    return true;
  }();
  (void)registered;
  auto& slot = sharedSlot();
  if (!slot) slot = makeWithDefaultDataStore();
  return slot;
}

std::shared_ptr<LVMFaceholeImageCache> LVMFaceholeImageCache::makeWithDefaultDataStore() {
  std::shared_ptr<LSKKeyedDataStoreProtocol> store;
  if (auto folder = mxk_faceholeImageCacheURL()) {
    store = std::make_shared<LVMCappedFileDataStore>(folder->path(), kDiskCapacity);
  } else {
    store = std::make_shared<NoDataStore>();
  }
  return std::make_shared<LVMFaceholeImageCache>(std::move(store));
}

LVMFaceholeImageCache::LVMFaceholeImageCache(std::shared_ptr<LSKKeyedDataStoreProtocol> dataStore)
    : dataStore_(std::move(dataStore)) {
  PF_PARAMETER_ASSERT(dataStore_);
}

std::string LVMFaceholeImageCache::keyForProperties(const LVMFaceholeProperties& properties) {
  return lsk_sha1Hash(properties.stringValue());
}

void LVMFaceholeImageCache::generateFaceholeWithPropertiesCompletion(const LVMFaceholePropertiesRef& properties,
                                                                     Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(properties);
  PF_PARAMETER_ASSERT(completion);
  const PFSize size = properties->size();
  PF_ASSERT(!(std::fabs(size.width) <= DBL_EPSILON) && !(std::fabs(size.height) <= DBL_EPSILON),
            "Invalid parameter not satisfying: %@",
            std::string("!MXKCGFloatEqual(properties.size.width, 0) && !MXKCGFloatEqual(properties.size.height, 0)"));

  if (auto it = memory_.find(properties); it != memory_.end()) return completion(it->second);

  PFErrorRef error;
  // Data that can't be decoded falls through to a new drawing, as does a read error after it is
  // logged.
  if (auto data = dataStore_->dataForKey(keyForProperties(*properties), &error)) {
    if (auto image = MXKImages::imageWithData(*data)) {
      remember(properties, image);
      return completion(image);
    }
  } else if (error) {
    lvm_lessonaryGeneral().error("Unable to get stored facehole image data with error %{public}@",
                                 error->verboseDescription());
  }

  // A drawing under way for equal properties takes this completion too: three requests in a row
  // draw once and call three completions.
  auto it = inFlight_.find(properties);
  if (it == inFlight_.end()) {
    auto operation = std::make_shared<LVMGenerateFaceholeImageOperation>(properties->copy());
    operation->addTargetSelectorForOperationEvents(
        sharedAs<LVMFaceholeImageCache>(),
        [weak = std::weak_ptr<LVMFaceholeImageCache>(sharedAs<LVMFaceholeImageCache>())](
            const std::shared_ptr<KXTOperation>& ended) {
          if (auto cache = weak.lock()) cache->drawingDidEnd(ended);
        },
        KXTOperationEventFinished);
    it = inFlight_.emplace(operation->properties(), Drawing{operation, {}}).first;
    // Queued before the operation is added, so the end of the drawing can't find the list without
    // it.
    it->second.waiting.push_back(std::move(completion));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return;
  }
  it->second.waiting.push_back(std::move(completion));
}

void LVMFaceholeImageCache::drawingDidEnd(const std::shared_ptr<KXTOperation>& ended) {
  auto operation = std::dynamic_pointer_cast<LVMGenerateFaceholeImageOperation>(ended);
  if (!operation) return;
  auto it = inFlight_.find(operation->properties());
  if (it == inFlight_.end() || it->second.operation != operation) return;
  // The entry is taken out before the completions run: one of them may ask for the same picture
  // again, and must not join the list of a drawing that has ended.
  std::vector<Completion> waiting = std::move(it->second.waiting);
  inFlight_.erase(it);
  auto image = std::dynamic_pointer_cast<MXKImage>(operation->resultObject());
  if (image) store(operation->properties(), image);
  for (auto& completion : waiting) completion(image);
}

void LVMFaceholeImageCache::store(const LVMFaceholePropertiesRef& properties, const std::shared_ptr<MXKImage>& image) {
  PFErrorRef error;
  const PFData png = image->PNGRepresentation();
  // The memory copy is made only after the data store accepted the PNG. On failure the waiting
  // completions still get the picture, but the next request for it draws again.
  if (!png.empty() && dataStore_->setDataForKey(png, keyForProperties(*properties), &error)) {
    remember(properties, image);
    return;
  }
  mxk_lessonaryOperation().error("%{public}@: Unable to store facehole image data with error: %{public}@",
                                 description(),
                                 error ? error->verboseDescription() : std::string("the picture has no PNG form"));
}

void LVMFaceholeImageCache::remember(const LVMFaceholePropertiesRef& properties,
                                     const std::shared_ptr<MXKImage>& image) {
  // emplace adds nothing for a key already present, so memoryOrder_ lists each key once. Order is
  // by insertion, and a later hit doesn't move a picture back: at 512 pictures, adding one more
  // drops the first added.
  if (memory_.emplace(properties, image).second) memoryOrder_.push_back(properties);
  while (memory_.size() > kMemoryCapacity && !memoryOrder_.empty()) {
    memory_.erase(memoryOrder_.front());
    memoryOrder_.pop_front();
  }
}

void LVMFaceholeImageCache::removeAllImagesFromMemory() {
  // Map and order are emptied together; a key left in the order would be listed twice once
  // remembered again, and its picture dropped early. Drawings under way are not touched.
  memory_.clear();
  memoryOrder_.clear();
}
