#include "LessonaryViewModelKit/catalog_inbox/support/LVMClassMemberAvatar.h"

#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"
#include "LessonaryViewModelKit/members/colors/MXKClassMemberLVMAdditions.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/images/LVMImageDescriptorResolver.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "platform/foundation/PFAssert.h"

std::shared_ptr<LVMFaceholeProperties> lvm_faceholePropertiesForClassMember(const MXKClassMember& member,
                                                                            const std::shared_ptr<MXKImage>& photo,
                                                                            PFSize size) {
  std::optional<std::string> identifier = member.imageIdentifier();
  if (!identifier && member.imageURL()) identifier = member.imageURL()->absoluteString();
  return std::make_shared<LVMFaceholeProperties>(photo, identifier, lvm_studentColor(member), member.monogram(), size,
                                                 nullptr);
}

void lvm_requestClassMemberAvatar(const std::shared_ptr<MXKClassMember>& member, PFSize size,
                                  std::function<void(const std::shared_ptr<MXKImage>& image)> completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(member != nullptr && completion != nullptr);
  std::weak_ptr<MXKClassMember> weak = member;
  lvm_imageWithCompletion(member->studentImageDescriptor(),
                          [weak, size, completion = std::move(completion)](const std::shared_ptr<MXKImage>& photo) {
                            auto member = weak.lock();
                            if (!member) return;
                            LVMFaceholeImageCache::sharedCache()->generateFaceholeWithPropertiesCompletion(
                                lvm_faceholePropertiesForClassMember(*member, photo, size),
                                [completion](const std::shared_ptr<MXKImage>& image) {
                                  PF_ASSERT_MAIN_THREAD();
                                  completion(image);
                                });
                          });
}
