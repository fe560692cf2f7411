#pragma once
// An older context menu: it is the delegate of its entries and passes each
// choice on to its own delegate before the entry's handler runs. Two menus
// are equal when their sections are, entry by entry.

#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMContextMenuViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteContextMenuViewModel;

class LVMConcreteContextMenuViewModelDelegate {
 public:
  virtual ~LVMConcreteContextMenuViewModelDelegate() = default;
  virtual void moreContextMenuDidSelectElement(const std::shared_ptr<LVMConcreteContextMenuViewModel>& menu,
                                               const std::shared_ptr<LVMContextMenuElementViewModel>& element) = 0;
};

class LVMConcreteContextMenuViewModel : public PFObject,
                                        public LVMContextMenuViewModel,
                                        public LVMContextMenuElementViewModelDelegate {
  LVM_NO_OBSERVABLE_KEYS("its entries are set when it is made or replaced whole; choices go to its delegate");

 public:
  // A menu of the sections that have entries, in their order; its entries
  // report to it.
  static std::shared_ptr<LVMConcreteContextMenuViewModel> menuWithElementViewModels(const Sections& sections);
  LVMConcreteContextMenuViewModel() = default;

  const Sections& elements() const override { return elements_; }
  // Keeps every section given, empty ones too; the entries report to this menu.
  void updateWithElementViewModels(const Sections& sections) override;
  std::shared_ptr<LVMConcreteContextMenuViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMConcreteContextMenuViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  void menuElementDidSelect(const std::shared_ptr<LVMContextMenuElementViewModel>& element) override;

  bool isEqual(const PFObject& other) const override;
  bool isEqualToViewModel(const LVMConcreteContextMenuViewModel* other) const;
  std::size_t hash() const override { return elements_.size(); }
  std::string description() const override;

 private:
  void adoptElements();

  Sections elements_;
  std::weak_ptr<LVMConcreteContextMenuViewModelDelegate> delegate_;
};
