#pragma once
// The editor of a group that does not exist yet: every member of the class
// is chosen at first and the name is empty. Confirming asks the delegate
// (the groups list) to send the create request; the editor itself never
// reaches the daemon. Main thread.

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/groups/LVMGroupEditorViewModel.h"
#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMNewGroupEditorViewModel;

class LVMNewGroupEditorViewModelDelegate {
 public:
  virtual ~LVMNewGroupEditorViewModelDelegate() = default;
  virtual void groupEditorViewModelWantsCreateGroup(LVMNewGroupEditorViewModel& editor) = 0;
};

class LVMNewGroupEditorViewModel : public PFObject, public PFObservable, public LVMGroupEditorViewModel {
 public:
  explicit LVMNewGroupEditorViewModel(std::shared_ptr<MXKClassMemberProviding> classMemberProvider);

  const std::shared_ptr<MXKClassMemberProviding>& classMemberProvider() const { return provider_; }
  // The provider's members at creation, in the class order.
  const Members& classMembers() const { return classMembers_; }
  void setDelegate(std::weak_ptr<LVMNewGroupEditorViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  void updateFromGroupEditorViewModel(const LVMGroupEditorViewModel& editor) override;
  void deleteGroupWithCompletion(std::function<void()> completion) override;
  const std::string& groupName() const override { return groupName_; }
  void setGroupName(std::string name) override;
  const Members& selectedClassMembers() const override { return selected_; }
  void setSelectedClassMembers(Members members) override;
  bool showsDeleteButton() const override { return false; }
  std::string deleteButtonTitle() const override { return {}; }
  std::string title() const override;
  std::string finishButtonTitle() const override;
  std::string cancelButtonTitle() const override;

  std::shared_ptr<LVMNewGroupEditorViewModel> copy() const;
  // Observable keys: observableKeys() in the .cpp; the name and the chosen
  // members are stored, the finish button follows both.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::shared_ptr<MXKClassMemberProviding> provider_;
  Members classMembers_;
  std::string groupName_;
  Members selected_;
  std::weak_ptr<LVMNewGroupEditorViewModelDelegate> delegate_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
