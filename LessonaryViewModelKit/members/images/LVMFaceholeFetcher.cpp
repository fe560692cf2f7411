/*
 * Gets a member's avatar in two steps, photo then picture, and hands it to the caller. Both steps
 * share a small State block that holds the fetch counter and the properties last shown. The
 * callbacks hold it weakly, so they end quietly once the fetcher is gone, and each rechecks the
 * counter before going on.
 */
#include "LessonaryViewModelKit/members/images/LVMFaceholeFetcher.h"

#include "LessonaryViewModelKit/members/images/LVMClassMemberImageController.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/images/LVMImageDescriptorResolver.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "platform/foundation/PFAssert.h"

void LVMFaceholeFetcher::fetch(const std::shared_ptr<MXKClassMember>& member, PFSize size, Apply apply) {
  PF_ASSERT_MAIN_THREAD();
  // This return comes before the counter is raised, so a fetch already under way can still
  // deliver.
  if (!member || size.width <= 0 || size.height <= 0) return;
  const std::uint64_t generation = ++state_->generation;
  std::weak_ptr<State> weakState = state_;
  std::weak_ptr<MXKClassMember> weakMember = member;
  const bool showOffline = showOffline_;
  lvm_imageWithCompletion(member->studentImageDescriptor(), [=](const std::shared_ptr<MXKImage>& photo) {
    auto state = weakState.lock();
    auto member = weakMember.lock();
    if (!state || !member || generation != state->generation) return;
    auto requested = LVMClassMemberImageController::faceholePropertiesForClassMember(*member, photo, size, showOffline,
                                                                                    false);
    // A repeat fetch for an unchanged avatar ends here without calling apply.
    if (state->shown && state->shown->isEqualToFaceholeProperties(*requested)) return;
    LVMFaceholeImageCache::sharedCache()->generateFaceholeWithPropertiesCompletion(
        requested, [=](const std::shared_ptr<MXKImage>& image) {
          PF_ASSERT_MAIN_THREAD();
          auto state = weakState.lock();
          auto member = weakMember.lock();
          if (!state || !member || !image || generation != state->generation) return;
          auto now = LVMClassMemberImageController::faceholePropertiesForClassMember(*member, photo, size,
                                                                                    showOffline, false);
          if (!now->isEqualToFaceholeProperties(*requested)) return;
          // Recorded before apply runs, so a fetch made from inside apply sees these properties as
          // shown.
          state->shown = requested;
          apply(image);
        });
  },
                          LVMImageDescriptorResolver::kStudentPicturePixelSide);
}
