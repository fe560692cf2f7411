/*
 * Makes the group picture for a set of students and puts it in the group-image cache. A request
 * sorts and trims the students, derives a cache key from them, and registers a Fault under that
 * key with a timer running. Photos and then faces arrive through callbacks that fill the fault's
 * slots. When the last is in, the picture is composed on the background queue and stored back on
 * the main thread. Every registered fault finishes through end(), and callbacks that come after
 * that see `ended` and do nothing.
 */
#include "LessonaryViewModelKit/members/images/LVMShareTargetImageFaultManager.h"

#include <cerrno>

#include "LessonaryViewModelKit/members/colors/MXKClassMemberLVMAdditions.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/images/LVMImageDescriptorResolver.h"
#include "MentorixKit/apps_sharing/MXKGroupImageDescriptorShareTargets.h"
#include "MentorixKit/apps_sharing/MXKShareTargetImageMemberFilter.h"
#include "MentorixKit/catalog/MXKFileBackedGroupImageCache.h"
#include "MentorixKit/catalog/MXKGroupImageDescriptor.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

// The state of one picture in the making, shared by inProgress_ and the callbacks still under way,
// so a late callback can still read `ended` after the entry is erased.
struct LVMShareTargetImageFaultManager::Fault {
  std::shared_ptr<MXKGroupImageDescriptor> descriptor;
  std::vector<ImageRef> faces;
  // Counts answers still awaited, not faces obtained: a null face lowers it too.
  std::size_t outstanding = 0;
  bool ended = false;
  PFCancelableRef timeout;
  Completion completion;
};

LVMShareTargetImageFaultManager::LVMShareTargetImageFaultManager(
    MXKFileBackedGroupImageCache& groupImageCache, std::shared_ptr<LVMFaceholeImageCache> faceholeImageCache,
    Composer composer)
    : groupImageCache_(groupImageCache),
      faceholeImageCache_(std::move(faceholeImageCache)),
      composer_(std::move(composer)) {
  PF_PARAMETER_ASSERT(faceholeImageCache_);
  PF_PARAMETER_ASSERT(composer_);
}

LVMFaceholePropertiesRef LVMShareTargetImageFaultManager::shareTargetPropertiesForClassMemberImage(
    const MXKClassMember& member, const ImageRef& photo) {
  std::optional<std::string> identifier = member.imageIdentifier();
  if (!identifier && member.imageURL()) identifier = member.imageURL()->absoluteString();
  return std::make_shared<LVMFaceholeProperties>(photo, identifier, lvm_studentColor(member), member.monogram(),
                                                 MXKShareTargetImageSize, nullptr);
}

void LVMShareTargetImageFaultManager::faultShareTargetGroupImageForClassMembers(
    const std::vector<std::shared_ptr<MXKClassMember>>& members, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  auto finishedAtOnce = [&completion] {
    if (completion) completion(nullptr);
  };
  std::vector<std::shared_ptr<MXKClassMember>> picked = members;
  // The sort and the loops below dereference each entry, so nulls go first.
  std::erase(picked, nullptr);
  if (picked.empty()) return finishedAtOnce();
  // Sorting before trimming makes the pick independent of the caller's order, except that students
  // who compare equal keep the order given.
  std::stable_sort(picked.begin(), picked.end(), [](const auto& a, const auto& b) {
    return MXKShareTargetImageMemberFilter::isOrderedBefore({a->phoneticName(), a->fullName(), a->studentIdentifier()},
                                                            {b->phoneticName(), b->fullName(), b->studentIdentifier()});
  });
  picked = MXKShareTargetImageMemberFilter::filterToMaxShareTargetImageMembers(std::move(picked));

  std::vector<std::string> identifiers;
  // A student without an active identifier adds nothing to the key but still gets a face slot
  // below, so the two counts can differ.
  for (const auto& member : picked) {
    if (auto identifier = mxk_activeImageIdentifierForImageIdentifierImageURLMonogram(
            member->imageIdentifier(), member->imageURL(), member->monogram())) {
      identifiers.push_back(*identifier);
    }
  }
  auto descriptor = mxk_shareTargetDescriptorForActiveImageIdentifiers(std::move(identifiers));
  const std::string key = descriptor->stringValue();
  // A second request for a key in progress is answered at once without an error; it does not wait
  // for the picture.
  if (groupImageCache_.containsImageForDescriptor(*descriptor) || inProgress_.count(key)) return finishedAtOnce();

  auto fault = std::make_shared<Fault>();
  fault->descriptor = descriptor;
  fault->faces.resize(picked.size());
  // Set in full before any request goes out, because an image may be delivered inside the loop;
  // counting up there would let the first face finish the fault alone.
  fault->outstanding = picked.size();
  fault->completion = std::move(completion);
  // Registered, and the timer started, before the requests, so that an end() reached inside the
  // loop finds both the entry and the timer to undo.
  inProgress_.emplace(key, fault);

  std::weak_ptr<LVMShareTargetImageFaultManager> weak = sharedAs<LVMShareTargetImageFaultManager>();
  // The handler holds the fault weakly, since the fault itself holds the timer.
  fault->timeout = MXK::P()->timer()->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "LVMShareTargetImageFaultManager", kTimeout, [weak, weakFault = std::weak_ptr<Fault>(fault)] {
        auto self = weak.lock();
        auto fault = weakFault.lock();
        if (!self || !fault || fault->ended) return;
        lvm_lessonaryGeneral().error("Share target image for %{public}@ timed out waiting for its faces",
                                     fault->descriptor->stringValue());
        self->end(fault, PFError::posixError(ETIMEDOUT));
      });

  for (std::size_t index = 0; index < picked.size(); ++index) {
    auto member = picked[index];
    lvm_imageWithCompletion(member->studentImageDescriptor(), [weak, fault, index, member](const ImageRef& photo) {
      auto self = weak.lock();
      if (!self || fault->ended) return;
      auto properties = shareTargetPropertiesForClassMemberImage(*member, photo);
      self->faceholeImageCache_->generateFaceholeWithPropertiesCompletion(
          properties, [weak, fault, index](const ImageRef& face) {
            if (auto manager = weak.lock()) manager->faceDidArrive(fault, index, face);
          });
    },
                          LVMImageDescriptorResolver::kStudentPicturePixelSide);
  }
}

// Faces may arrive in any order; each goes to its student's slot. With three students the count
// runs 3, 2, 1, 0 and only the last arrival goes on to compose.
void LVMShareTargetImageFaultManager::faceDidArrive(const std::shared_ptr<Fault>& fault, std::size_t index,
                                                    const ImageRef& image) {
  if (fault->ended || fault->outstanding == 0) return;
  fault->faces[index] = image;
  if (--fault->outstanding > 0) return;
  // Failed faces are left out and the rest keep their order: slots A, null, C compose as A, C.
  std::vector<ImageRef> faces;
  for (const auto& face : fault->faces) {
    if (face) faces.push_back(face);
  }
  if (faces.empty()) return end(fault, PFError::posixError(ENODATA));
  std::weak_ptr<LVMShareTargetImageFaultManager> weak = sharedAs<LVMShareTargetImageFaultManager>();
  // The composer is copied so the background block never touches the manager. The timer still runs
  // meanwhile, and if it fires first the finished picture is dropped.
  KXTOperationQueue::lsk_backgroundQueue()->addOperationWithBlock([weak, fault, faces, composer = composer_] {
    ImageRef composed = faces.size() == 1 ? faces.front() : composer(faces);
    PFData png = composed ? composed->PNGRepresentation() : PFData();
    PFRunLoop::main().performBlock([weak, fault, png = std::move(png)] {
      auto self = weak.lock();
      if (!self || fault->ended) return;
      // Empty data stands for both a composer that gave no image and an image that gave no PNG.
      if (png.empty()) return self->end(fault, PFError::posixError(ENODATA));
      self->groupImageCache_.setGroupImageDataForDescriptor(png, *fault->descriptor);
      self->end(fault, nullptr);
    });
  });
}

// Only the first call counts. The entry is erased before the completion runs, so the completion
// may ask for the same picture again.
void LVMShareTargetImageFaultManager::end(const std::shared_ptr<Fault>& fault, const PFErrorRef& error) {
  if (fault->ended) return;
  fault->ended = true;
  if (fault->timeout) fault->timeout->cancel();
  inProgress_.erase(fault->descriptor->stringValue());
  if (auto completion = std::move(fault->completion)) completion(error);
}
