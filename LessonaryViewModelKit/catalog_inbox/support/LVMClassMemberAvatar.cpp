/*
 * Chains two asynchronous steps, loading the member's photo and then having the shared facehole
 * cache produce the avatar from it, and hands the result to the caller.
 */
#include "LessonaryViewModelKit/catalog_inbox/support/LVMClassMemberAvatar.h"

#include "LessonaryViewModelKit/members/images/LVMClassMemberImageController.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/images/LVMImageDescriptorResolver.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "platform/foundation/PFAssert.h"

void lvm_requestClassMemberAvatar(const std::shared_ptr<MXKClassMember>& member, PFSize size,
                                  std::function<void(const std::shared_ptr<MXKImage>& image)> completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(member != nullptr && completion != nullptr);
  // A pending photo load does not keep the member alive. If the member is gone when the photo
  // arrives, the request ends without calling the completion, so callers must not count on an
  // answer.
  std::weak_ptr<MXKClassMember> weak = member;
  // The photo is asked for at a fixed pixel side; the caller's size matters only in the second
  // step.
  lvm_imageWithCompletion(member->studentImageDescriptor(),
                          [weak, size, completion = std::move(completion)](const std::shared_ptr<MXKImage>& photo) {
                            auto member = weak.lock();
                            if (!member) return;
                            LVMFaceholeImageCache::sharedCache()->generateFaceholeWithPropertiesCompletion(
                                LVMClassMemberImageController::faceholePropertiesForClassMember(*member, photo, size,
                                                                                                /*showOffline=*/false,
                                                                                                /*dimmed=*/false),
                                [completion](const std::shared_ptr<MXKImage>& image) {
                                  // The completion is promised on the main thread, and this relies
                                  // on the cache calling back there.
                                  PF_ASSERT_MAIN_THREAD();
                                  completion(image);
                                });
                          },
                          LVMImageDescriptorResolver::kStudentPicturePixelSide);
}
