/*
 * Calls an enabled button's action with its target, null if gone.
 */
#include "platform/deskframe/DFButton.h"

void DFButton::performClick() {
  if (!enabled_ || !action_) return;
  auto self = sharedAs<DFButton>();
  action_(target_.lock(), *self);
}
