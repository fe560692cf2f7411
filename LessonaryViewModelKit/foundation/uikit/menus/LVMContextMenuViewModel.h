#pragma once
// An older context menu: sections of entries, replaced as a whole.

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/menus/LVMContextMenuElementViewModel.h"

class LVMContextMenuViewModel {
 public:
  using Section = std::vector<std::shared_ptr<LVMContextMenuElementViewModel>>;
  using Sections = std::vector<Section>;
  virtual ~LVMContextMenuViewModel() = default;
  virtual const Sections& elements() const = 0;
  virtual void updateWithElementViewModels(const Sections& sections) = 0;
};
