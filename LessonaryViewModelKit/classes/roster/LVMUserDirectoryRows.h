#pragma once
// The rows of the school-directory roster picker (LVMConcreteUserDirectoryViewModel):
// - LVMUserDirectoryItem, one entry of the picker's lists: a user, or the
//   activity row shown while more pages exist (a new identifier each, so
//   every activity item is a new row). Equal by identifier only.
// - LVMConcreteUserDirectoryItemViewModel, the published row: the item and
//   its backing view model (a user row or the activity row).
// - LVMConcreteUserDirectoryUserViewModel, one user with an emphasized
//   display name, a selected and an enabled flag; it changes its selection
//   only with its delegate's permission. Observable keys "user",
//   "displayName", "selected", "enabled".
// Main thread.

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMEmphasizedString.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

class MXKStudent;
class LVMConcreteUserDirectoryUserViewModel;

class LVMUserDirectoryItem : public PFObject {
 public:
  enum class Type { user = 0, activityIndicator = 1 };

  static std::shared_ptr<LVMUserDirectoryItem> userItemWithUser(std::shared_ptr<MXKStudent> user);
  static std::shared_ptr<LVMUserDirectoryItem> activityIndicatorItem();

  const std::string& identifier() const { return identifier_; }
  Type itemType() const { return itemType_; }
  // None for the activity row.
  const std::shared_ptr<MXKStudent>& backingUser() const { return backingUser_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

  LVMUserDirectoryItem(std::string identifier, Type type, std::shared_ptr<MXKStudent> user)
      : identifier_(std::move(identifier)), itemType_(type), backingUser_(std::move(user)) {}

 private:
  std::string identifier_;
  Type itemType_;
  std::shared_ptr<MXKStudent> backingUser_;
};

using LVMUserDirectoryItemRef = std::shared_ptr<LVMUserDirectoryItem>;

// Asked before a user row's selection changes, told after.
class LVMConcreteUserDirectoryUserViewModelDelegate {
 public:
  virtual ~LVMConcreteUserDirectoryUserViewModelDelegate() = default;
  virtual bool userViewModelHasPermissionToChangeSelection(LVMConcreteUserDirectoryUserViewModel& row,
                                                          bool updatedIsSelected) = 0;
  virtual void userViewModelDidChangeSelection(LVMConcreteUserDirectoryUserViewModel& row) = 0;
};

class LVMConcreteUserDirectoryUserViewModel : public PFObject, public PFObservable {
 public:
  LVMConcreteUserDirectoryUserViewModel(std::shared_ptr<MXKStudent> user, std::shared_ptr<LVMEmphasizedString> displayName,
                                        bool selected, bool enabled);

  // Nothing when disabled; otherwise asks for the opposite state and takes
  // it when granted.
  void select();
  // Sets the four values; the delegate is neither asked nor told.
  void silentlyUpdateWithUser(std::shared_ptr<MXKStudent> user, std::shared_ptr<LVMEmphasizedString> displayName,
                              bool selected, bool enabled);
  // Takes the value without asking, and tells the delegate when it changed.
  void updateToIsSelected(bool selected);

  const std::shared_ptr<MXKStudent>& user() const { return user_; }
  const std::shared_ptr<LVMEmphasizedString>& displayName() const { return displayName_; }
  bool isSelected() const { return selected_; }
  bool isEnabled() const { return enabled_; }
  const std::string& identifier() const;
  // The empty string when the user has none.
  std::string vorelID() const;

  void setDelegate(std::weak_ptr<LVMConcreteUserDirectoryUserViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // By value over user, displayName, selected and enabled.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  // The same four values, no delegate.
  std::shared_ptr<LVMConcreteUserDirectoryUserViewModel> copy() const;

  // The four values (observableKeys() in the .cpp).
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void setSelected(bool selected);

  std::shared_ptr<MXKStudent> user_;
  std::shared_ptr<LVMEmphasizedString> displayName_;
  bool selected_;
  bool enabled_;
  std::weak_ptr<LVMConcreteUserDirectoryUserViewModelDelegate> delegate_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

// The activity row: no state; its copy is itself.
class LVMConcreteUserDirectoryActivityIndicatorViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");
};

class LVMConcreteUserDirectoryItemViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMConcreteUserDirectoryItemViewModel(LVMUserDirectoryItemRef item, std::shared_ptr<PFObject> backingViewModel)
      : backingItem_(std::move(item)), backingViewModel_(std::move(backingViewModel)) {}

  const LVMUserDirectoryItemRef& backingItem() const { return backingItem_; }
  const std::shared_ptr<PFObject>& backingViewModel() const { return backingViewModel_; }
  // The user row, or none for the activity row.
  std::shared_ptr<LVMConcreteUserDirectoryUserViewModel> userViewModel() const {
    return std::dynamic_pointer_cast<LVMConcreteUserDirectoryUserViewModel>(backingViewModel_);
  }
  const std::string& identifier() const { return backingItem_->identifier(); }
  LVMUserDirectoryItem::Type itemType() const { return backingItem_->itemType(); }

 private:
  LVMUserDirectoryItemRef backingItem_;
  std::shared_ptr<PFObject> backingViewModel_;
};

using LVMUserDirectoryItemViewModelRef = std::shared_ptr<LVMConcreteUserDirectoryItemViewModel>;
