/*
 * Stores sections of entries and relays their choices. Both ways of filling the menu go through
 * adoptElements(), which makes it the entries' weak delegate; a chosen entry then calls
 * menuElementDidSelect(), which passes it on with the menu. Equality and description walk the
 * sections entry by entry.
 */
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuViewModel.h"

#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuElementViewModel.h"
#include "MentorixKit/core/collections/MXKArrayAdditions.h"
#include "platform/foundation/PFFormat.h"

std::shared_ptr<LVMConcreteContextMenuViewModel> LVMConcreteContextMenuViewModel::menuWithElementViewModels(
    const Sections& sections) {
  auto menu = std::make_shared<LVMConcreteContextMenuViewModel>();
  menu->elements_ = sections;
  // Adopting needs a shared pointer to the menu, so it happens here, after make_shared, and not in
  // the constructor.
  menu->adoptElements();
  // Sections {a}, {}, {b} become {a}, {b}; updateWithElementViewModels() would keep all three.
  std::erase_if(menu->elements_, [](const Section& section) { return section.empty(); });
  return menu;
}

void LVMConcreteContextMenuViewModel::updateWithElementViewModels(const Sections& sections) {
  elements_ = sections;
  adoptElements();
}

void LVMConcreteContextMenuViewModel::adoptElements() {
  std::weak_ptr<LVMContextMenuElementViewModelDelegate> self =
      std::shared_ptr<LVMContextMenuElementViewModelDelegate>(sharedAs<LVMConcreteContextMenuViewModel>());
  // The element interface has no setDelegate(), so entries of other classes are passed over. An
  // entry holds one delegate: adopted by a second menu, it reports to that one only.
  for (const auto& section : elements_)
    for (const auto& element : section)
      if (auto concrete = std::dynamic_pointer_cast<LVMConcreteContextMenuElementViewModel>(element))
        concrete->setDelegate(self);
}

void LVMConcreteContextMenuViewModel::menuElementDidSelect(const std::shared_ptr<LVMContextMenuElementViewModel>& element) {
  if (auto delegate = this->delegate())
    delegate->moreContextMenuDidSelectElement(sharedAs<LVMConcreteContextMenuViewModel>(), element);
}

bool LVMConcreteContextMenuViewModel::isEqual(const PFObject& other) const {
  return isEqualToViewModel(dynamic_cast<const LVMConcreteContextMenuViewModel*>(&other));
}

bool LVMConcreteContextMenuViewModel::isEqualToViewModel(const LVMConcreteContextMenuViewModel* other) const {
  // Null arrives from isEqual() when its cast finds another kind of object.
  if (!other) return false;
  return mxk_isEqualToArrayWithEqualityPredicate(elements_, other->elements_, [](const Section& a, const Section& b) {
    return mxk_isEqualToArrayWithEqualityPredicate(a, b, [](const auto& x, const auto& y) {
      // The same pointer, or null on both sides, is equal at once; other pairs must both be
      // PFObjects to be compared by value.
      if (x == y) return true;
      const auto* px = dynamic_cast<const PFObject*>(x.get());
      const auto* py = dynamic_cast<const PFObject*>(y.get());
      return px && py && px->isEqual(*py);
    });
  });
}

std::string LVMConcreteContextMenuViewModel::description() const {
  std::string sections = "(";
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    // Sections {a, b} and {c} come out as "((a, b), (c))".
    sections += i ? ", (" : "(";
    for (std::size_t j = 0; j < elements_[i].size(); ++j) {
      const auto* object = dynamic_cast<const PFObject*>(elements_[i][j].get());
      sections += (j ? ", " : "") + (object ? object->description() : std::string("(null)"));
    }
    sections += ")";
  }
  sections += ")";
  return PFFormat("<%@: %@>", className(), PFFormat("%@=%@", "elements", sections));
}
