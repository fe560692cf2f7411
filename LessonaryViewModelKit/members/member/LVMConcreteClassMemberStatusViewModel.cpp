/*
 * Formats a status line for debugging as class name, object address and its text.
 */
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberStatusViewModel.h"

#include "platform/foundation/PFFormat.h"

std::string LVMConcreteClassMemberStatusViewModel::debugDescription() const {
  return PFFormat("<%@: %p> %@", className(), static_cast<const void*>(this), text_);
}
