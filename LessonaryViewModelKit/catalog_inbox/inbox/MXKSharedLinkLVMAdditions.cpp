/*
 * Turns a shared link into a picture for a row, asking the cheapest source first. lvm_previewImage
 * answers a cached link before returning and otherwise hands over to lvm_loadImage, whose preview
 * branch fills the cache that later calls read. Links without an identifier still load, but skip
 * the cache on both the reading and the storing side.
 */
#include "LessonaryViewModelKit/catalog_inbox/inbox/MXKSharedLinkLVMAdditions.h"

#include <deque>
#include <map>

#include "LessonaryViewModelKit/members/images/LVMImageDescriptorResolver.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKWorkspaceUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFProcessWideState.h"

namespace {
// Both members hold the same identifiers: images finds a picture, order remembers which came
// first.
struct PreviewCache {
  std::map<PFUUID, std::shared_ptr<MXKImage>> images;
  std::deque<PFUUID> order;

  void store(const PFUUID& identifier, std::shared_ptr<MXKImage> image) {
    // Only a new identifier joins order; a replaced picture keeps its old place, so no identifier
    // is queued twice. The 257th distinct one makes order.size() 257, and the front entry leaves
    // both members.
    if (images.insert_or_assign(identifier, std::move(image)).second) order.push_back(identifier);
    while (order.size() > kLVMSharedLinkPreviewCacheCapacity) {
      images.erase(order.front());
      order.pop_front();
    }
  }
};

PreviewCache& previewCache() {
  static PreviewCache cache;
  [[maybe_unused]] static const bool registered = [] {
    // Assigns into the same static object, so references to the cache stay valid across a reset.
    PFRegisterProcessWideStateReset([] { previewCache() = PreviewCache(); });
    return true;
  }();
  return cache;
}

// Both sides must be zero or less: 0 by 16 still counts as a picture.
bool isEmptyImage(const std::shared_ptr<MXKImage>& image) {
  return !image || (image->size().width <= 0 && image->size().height <= 0);
}
}  // namespace

std::shared_ptr<MXKImage> lvm_cachedPreviewImage(const MXKSharedLink& link) {
  PF_ASSERT_MAIN_THREAD();
  if (!link.identifier()) return nullptr;
  auto& images = previewCache().images;
  auto found = images.find(*link.identifier());
  return found == images.end() ? nullptr : found->second;
}

void lvm_previewImage(const MXKSharedLink& link, LVMSharedLinkPreviewCompletion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  // Copied up front, so the completion gets the identifier that was asked for without the callback
  // holding the link.
  const auto identifier = link.identifier();
  if (auto cached = lvm_cachedPreviewImage(link)) return completion(cached, identifier);
  lvm_loadImage(link, [identifier, completion = std::move(completion)](const std::shared_ptr<MXKImage>& image) {
    completion(image, identifier);
  });
}

void lvm_loadImage(const MXKSharedLink& link, LVMSharedLinkImageCompletion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion != nullptr);
  if (auto descriptor = link.previewImageDescriptor()) {
    lvm_imageWithCompletion(descriptor, [identifier = link.identifier(), completion = std::move(completion)](
                                            const std::shared_ptr<MXKImage>& image) {
      // An empty image still reaches the completion but is not stored, so the next request loads
      // again.
      if (identifier && !isEmptyImage(image)) previewCache().store(*identifier, image);
      completion(image);
    });
    return;
  }
  auto workspaceUI = lvm_workspaceUIPrimitives();
  if (!workspaceUI || !link.URL()) return completion(nullptr);
  workspaceUI->iconForURLCompletion(*link.URL(), [completion = std::move(completion)](std::shared_ptr<MXKImage> icon) {
    completion(icon);
  });
}

std::shared_ptr<MXKWorkspaceUIPrimitives> lvm_workspaceUIPrimitives() {
  auto UI = MXK::P()->UI();
  return UI ? UI->workspaceUI() : nullptr;
}
