/*
 * Holds one relation between view attributes and switches it on or off by adding it to, or
 * removing it from, the first view's active constraints. The constraint does no layout itself;
 * code such as a stack view reads it from the view. The first view is held weakly, so a constraint
 * doesn't keep it alive.
 */
#include "platform/deskframe/DFLayoutConstraint.h"

#include "platform/deskframe/DFView.h"

// hasSecond_ records whether a second view was given at all, whatever becomes of that view later.
DFLayoutConstraint::DFLayoutConstraint(const std::shared_ptr<DFView>& first, Attribute firstAttribute,
                                       Relation relation, const std::shared_ptr<DFView>& second,
                                       Attribute secondAttribute, double multiplier, double constant)
    : first_(first), second_(second), firstAttribute_(firstAttribute), secondAttribute_(secondAttribute),
      relation_(relation), multiplier_(multiplier), constant_(constant), hasSecond_(second != nullptr) {}

std::shared_ptr<DFLayoutConstraint> DFLayoutConstraint::make(const std::shared_ptr<DFView>& first,
                                                             Attribute firstAttribute, Relation relation,
                                                             const std::shared_ptr<DFView>& second,
                                                             Attribute secondAttribute, double multiplier,
                                                             double constant) {
  return std::make_shared<DFLayoutConstraint>(first, firstAttribute, relation, second, secondAttribute, multiplier,
                                              constant);
}

std::shared_ptr<DFLayoutConstraint> DFLayoutConstraint::constant(const std::shared_ptr<DFView>& first,
                                                                 Attribute attribute, Relation relation,
                                                                 double constant) {
  // With no second view the multiplier is 0 and the constant alone is the value; the attribute is
  // repeated just to fill the second slot.
  return make(first, attribute, relation, nullptr, attribute, 0, constant);
}

void DFLayoutConstraint::setActive(bool active) {
  // Asking for the current state does nothing, so a constraint activated twice is added to its
  // view once.
  if (active == active_) return;
  auto first = first_.lock();
  // Once the first view is gone there is no list to change, and active_ keeps its value.
  if (!first) return;
  active_ = active;
  // The view is handed shared ownership here, so the constraint must itself be owned by a
  // shared_ptr, as make() arranges.
  if (active) first->addActiveConstraint(sharedAs<DFLayoutConstraint>());
  else first->removeActiveConstraint(this);
}

void DFLayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<DFLayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints) constraint->setActive(true);
}

void DFLayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<DFLayoutConstraint>>& constraints) {
  // The list may be a view's own, which each deactivation shortens.
  const auto copy = constraints;
  // The copy also owns each constraint, so one that its view lets go of lives through its own
  // setActive call.
  for (const auto& constraint : copy) constraint->setActive(false);
}
