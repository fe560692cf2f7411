#pragma once
// The icon of the teacher button in the toolbars: the teacher's photo as a
// 22-point avatar, or the "person.crop.circle" symbol while there is none.
// Only the answer to the latest photo is shown. The avatar is drawn by the
// foundation's avatar operation on the shared background queue (the avatar
// cache lives in a module above this one). Observable keys: observableKeys()
// in the .cpp. Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMMentorixButtonIconSource.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class LVMFaceholeProperties;
class LVMMentorixViewModel;

class LVMMentorixButtonViewModel : public PFObject, public LVMMentorixButtonIconSource {
 public:
  static std::shared_ptr<LVMMentorixButtonViewModel> make(std::shared_ptr<LVMMentorixViewModel> mentorixViewModel);
  explicit LVMMentorixButtonViewModel(std::shared_ptr<LVMMentorixViewModel> mentorixViewModel);  // use make()
  ~LVMMentorixButtonViewModel() override;

  static std::string accessibilityString();
  static std::shared_ptr<MXKImage> defaultIcon();

  std::shared_ptr<MXKImage> icon() const override { return icon_; }
  bool isDisplayingDefaultIcon() const { return displayingDefaultIcon_; }
  std::uint64_t iconSequenceNumber() const { return iconSequenceNumber_; }
  const std::shared_ptr<LVMMentorixViewModel>& mentorixViewModel() const { return mentorixViewModel_; }

  void updateIcon();
  std::shared_ptr<LVMFaceholeProperties> makeFaceholeProperties() const;
  void displayIcon(std::shared_ptr<MXKImage> icon);
  void displayDefaultIcon();

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void setIcon(std::shared_ptr<MXKImage> icon, bool isDefault);

  std::shared_ptr<LVMMentorixViewModel> mentorixViewModel_;
  std::shared_ptr<MXKImage> icon_;
  bool displayingDefaultIcon_ = false;
  std::uint64_t iconSequenceNumber_ = 0;
  PFCancelableRef observation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
