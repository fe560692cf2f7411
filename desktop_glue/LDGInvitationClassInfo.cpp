/*
 * Presents the invitation session's class information in the form the class card reads. Nothing is
 * cached: each getter asks the session's object again, so the card sees its current values. Only
 * the mascot and the colour need converting.
 */
#include "desktop_glue/LDGInvitationClassInfo.h"

#include "LessonaryViewModelKit/classes/cards/LVMConcreteClassCardViewModel.h"
#include "LessonaryViewModelKit/session/invite/LVMInviteStudentsActionViewModel.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/core/primitives/MXKColor.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFColor.h"

LDGInvitationClassInfo::LDGInvitationClassInfo(std::shared_ptr<LVMConcreteClassInfoForInvitationSessionViewModel> classInfo)
    : classInfo_(std::move(classInfo)) {
  // Every getter uses the pointer without a check of its own.
  PF_PARAMETER_ASSERT(classInfo_ != nullptr);
}

std::string LDGInvitationClassInfo::title() const { return classInfo_->title(); }
std::string LDGInvitationClassInfo::subtitle() const { return classInfo_->subtitle(); }
std::string LDGInvitationClassInfo::invitationPin() const { return classInfo_->invitationPin(); }
PFObservable& LDGInvitationClassInfo::pinObservable() { return *classInfo_; }

std::shared_ptr<MXKImageDescriptor> LDGInvitationClassInfo::mascotImageDescriptor() const {
  auto mascot = classInfo_->mascot();
  // A mascot with an empty symbol name counts as no mascot.
  if (!mascot || mascot->symbolName().empty()) return nullptr;
  return mascot->imageDescriptor();
}

DFColor LDGInvitationClassInfo::classColor() const {
  auto color = lvm_colorOfBackground(classInfo_->background().get());
  auto platform = color ? color->CGColor() : nullptr;
  // Opaque mid-grey stands in when the background yields no colour.
  if (!platform) return DFColor::grey(0.5, 1);
  const auto& c = platform->components();
  // The number of components decides how they are read: 0.2, 0.5 becomes grey 0.2 at alpha 0.5,
  // while three components are red, green and blue at full alpha. With more than four, the rest
  // are ignored.
  switch (c.size()) {
    case 0: return DFColor::black();
    case 1: return DFColor::grey(c[0], 1);
    case 2: return DFColor::grey(c[0], c[1]);
    case 3: return {c[0], c[1], c[2], 1};
    default: return {c[0], c[1], c[2], c[3]};
  }
}
