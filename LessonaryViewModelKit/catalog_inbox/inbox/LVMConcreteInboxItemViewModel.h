#pragma once
// One row of the teacher's inbox: a shared link or file, with who sent it,
// how long ago, what it is, its read state, its preview or icon, and the
// applications that can open it. Everything is derived from the row's link;
// the link objects of this library announce nothing, so the inbox tells the
// row when it changed one (linkDidChange) or hands it another object for the
// same item (setSharedLink). Observable keys: observableKeys() in the .cpp.
// Main thread.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMInboxItemViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMConcreteInboxItemViewModel : public PFObject,
                                      public PFObservable,
                                      public LVMInboxItemViewModel {
 public:
  static std::shared_ptr<LVMConcreteInboxItemViewModel> initWithSharedLinkStudentName(MXKSharedLinkRef link,
                                                                                      std::string studentName);
  std::string className() const override { return "LVMConcreteInboxItemViewModel"; }

  const MXKSharedLinkRef& sharedLink() const { return sharedLink_; }
  // Another object (for the same item or not): everything is derived anew.
  // The same object changes nothing.
  void setSharedLink(MXKSharedLinkRef link);
  // The row's own link object changed (its read flag, say).
  void linkDidChange();
  const std::string& studentName() const { return studentName_; }
  void setStudentName(const std::string& name);
  const std::shared_ptr<MXKImage>& faceholeImage() const { return avatar_; }
  void setFaceholeImage(std::shared_ptr<MXKImage> image);
  void updateReceivedDate();

  std::weak_ptr<LVMConcreteInboxItemViewModelDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<LVMConcreteInboxItemViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // LVMInboxItemViewModel
  void markReadWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) override;
  void markUnreadWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) override;
  void openItemWithCompletion(LVMInboxOpenCompletion completion) override;
  void deleteItemWithUndoManager(const std::shared_ptr<PFUndoManager>& undoManager) override;
  void revealInFilescope() override;
  bool isUnread() const override { return unread_; }
  const std::shared_ptr<MXKImage>& avatar() const override { return avatar_; }
  const std::string& localizedElapsedTime() const override { return localizedElapsedTime_; }
  const std::string& senderDisplayName() const override { return studentName_; }
  const std::string& localizedShareActionDescription() const override { return shareActionDescription_; }
  const std::string& sharedItemMetadata() const override { return sharedItemMetadata_; }
  bool isSharedFile() const override { return sharedFile_; }
  const std::shared_ptr<MXKImage>& icon() const override { return icon_; }
  bool iconRequiresBorder() const override { return iconRequiresBorder_; }
  bool iconRequiresShadow() const override { return iconRequiresShadow_; }
  std::vector<std::shared_ptr<LVMOpeningApplicationViewModel>> openingApplications() override;

  // A new row for the same link and name: no delegate, no avatar.
  std::shared_ptr<LVMConcreteInboxItemViewModel> copy() const;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

  LVMConcreteInboxItemViewModel(MXKSharedLinkRef link, std::string studentName);

 private:
  template <class T>
  void setIfDifferent(std::string_view key, T& member, T value) {
    if (member == value) return;
    setValueAnnouncing(key, member, std::move(value));
  }
  // Reads every derived value of the link; a new preview only when asked.
  void deriveFromLink(bool reloadPreview);
  void updateShareActionDescription();
  void loadPreview();

  MXKSharedLinkRef sharedLink_;
  std::string studentName_;
  std::weak_ptr<LVMConcreteInboxItemViewModelDelegate> delegate_;
  bool unread_ = false, sharedFile_ = false, iconRequiresBorder_ = false, iconRequiresShadow_ = true;
  std::shared_ptr<MXKImage> avatar_, icon_;
  std::string localizedElapsedTime_, shareActionDescription_, sharedItemMetadata_;
  // What the preview was last loaded for.
  std::optional<PFURL> previewURL_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

// One entry of a row's open-with list.
class LVMConcreteOpeningApplicationViewModel : public PFObject, public LVMOpeningApplicationViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  // The name is the application's display name, or empty text.
  static std::shared_ptr<LVMConcreteOpeningApplicationViewModel> openingApplicationViewModelForItemApplicationURLIsDefault(
      std::shared_ptr<LVMConcreteInboxItemViewModel> item, PFURL applicationURL, bool isDefault);
  LVMConcreteOpeningApplicationViewModel(std::shared_ptr<LVMConcreteInboxItemViewModel> item, PFURL url, std::string name,
                                         bool isDefault);
  std::string className() const override { return "LVMConcreteOpeningApplicationViewModel"; }

  bool isDefaultApplication() const override { return default_; }
  const PFURL& url() const override { return url_; }
  const std::string& name() const override { return name_; }
  const std::shared_ptr<LVMInboxItemViewModel>& itemViewModel() const override { return item_; }
  void openItemWithCompletion(LVMInboxOpenCompletion completion) override;

 private:
  bool default_;
  PFURL url_;
  std::string name_;
  std::shared_ptr<LVMInboxItemViewModel> item_;
  std::shared_ptr<LVMConcreteInboxItemViewModel> concreteItem_;
};
