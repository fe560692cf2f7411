#pragma once
// One cell of the member grid: a member view model and whether it is picked
// in select mode. Toggling and sharing go to the grid, its delegate.
// Observable keys: observableKeys() in the .cpp; the derived ones follow the
// member view model, so a tile bound to "appearsOnline" sees its device
// leave. Main thread.

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModel.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFURL.h"

class LVMConcreteClassMemberGridCellViewModel;

class LVMConcreteClassMemberGridCellViewModelDelegate {
 public:
  virtual ~LVMConcreteClassMemberGridCellViewModelDelegate() = default;
  virtual void classMemberGridCellViewModelDidToggleSelection(LVMConcreteClassMemberGridCellViewModel& cell) = 0;
  virtual void classMemberGridCellViewModelWantsShareURLs(LVMConcreteClassMemberGridCellViewModel& cell,
                                                          const std::vector<PFURL>& urls) = 0;
};

class LVMConcreteClassMemberGridCellViewModel : public PFObject, public PFObservable {
 public:
  void toggleSelection();
  void shareURLs(const std::vector<PFURL>& urls);

  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  bool isInSelectionMode() const { return inSelectionMode_; }
  void setInSelectionMode(bool value);
  std::shared_ptr<LVMConcreteClassMemberGridCellViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMConcreteClassMemberGridCellViewModelDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const LVMClassMemberViewModelRef& viewModel() const { return viewModel_; }
  void setViewModel(LVMClassMemberViewModelRef viewModel);
  double screenshotPollInterval() const { return screenshotPollInterval_; }
  void setScreenshotPollInterval(double seconds) { screenshotPollInterval_ = seconds; }

  MXKStudentDevicePairIdentifierRef identifier() const;
  std::uint64_t displayMode() const { return viewModel_ ? viewModel_->displayMode() : 0; }
  bool isBeingRemoved() const { return viewModel_ && viewModel_->isBeingRemoved(); }
  bool appearsOnline() const { return viewModel_ && viewModel_->isOnline(); }
  bool isDropInteractionEnabled() const { return appearsOnline() && !inSelectionMode_; }
  std::shared_ptr<MXKClassMember> backingClassMember() const;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  LVMObservableKeys keys_{*this, observableKeys()};
  bool selected_ = false;
  bool inSelectionMode_ = false;
  std::weak_ptr<LVMConcreteClassMemberGridCellViewModelDelegate> delegate_;
  LVMClassMemberViewModelRef viewModel_;
  double screenshotPollInterval_ = 0;
};
