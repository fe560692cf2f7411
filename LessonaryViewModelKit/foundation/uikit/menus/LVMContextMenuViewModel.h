/*
 * Sets the interface through which a context menu hands out its sections and takes new ones.
 */
#pragma once
// An older context menu: sections of entries, replaced as a whole.

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMContextMenuElementViewModel.h"

class LVMContextMenuViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  using Section = std::vector<std::shared_ptr<LVMContextMenuElementViewModel>>;
  using Sections = std::vector<Section>;
  virtual ~LVMContextMenuViewModel() = default;
  // In LVMConcreteContextMenuViewModel this refers to the live member, so copy it to keep the
  // sections across an update.
  virtual const Sections& elements() const = 0;
  virtual void updateWithElementViewModels(const Sections& sections) = 0;
};
