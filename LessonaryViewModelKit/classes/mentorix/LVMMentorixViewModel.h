#pragma once
// The signed-in teacher's name and photo, as students see them: a mirror of
// the teacher record a vendor publishes (by default the app-side teacher
// controller, key "mentorix"), the name being edited, the photo with its
// identifier, a stored photo recompressed once when it is too large, and
// saving through the set-teacher request. Its delegate hears of a save only
// once the daemon stored it. Observable keys: observableKeys() in the .cpp;
// the photo's image, data and identifier change as one. Made with make().
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class KXTOperation;
class LVMMentorixViewModel;
class MXKImage;
class MXKStudent;

class LVMMentorixViewModelDelegate {
 public:
  virtual ~LVMMentorixViewModelDelegate() = default;
  virtual void mentorixViewModelDidSaveMentorix(LVMMentorixViewModel& viewModel,
                                                const std::shared_ptr<MXKStudent>& mentorix) = 0;
};

class LVMMentorixViewModel : public PFObject, public PFObservable {
 public:
  // Over a new teacher controller of the registry's daemon proxy.
  static std::shared_ptr<LVMMentorixViewModel> make();
  // The vendor's present record, read when `keyPath` changes on it.
  using Reader = std::function<std::shared_ptr<MXKStudent>()>;
  static std::shared_ptr<LVMMentorixViewModel> make(std::shared_ptr<PFObservable> vendor, std::string keyPath,
                                                    Reader reader);
  LVMMentorixViewModel(std::shared_ptr<PFObservable> vendor, std::string keyPath, Reader reader);  // use make()
  ~LVMMentorixViewModel() override;
  // A new view model on the same vendor showing a copy of the record;
  // edits made here are not carried over.
  std::shared_ptr<LVMMentorixViewModel> copy() const;

  const std::shared_ptr<PFObservable>& mentorixVendor() const { return mentorixVendor_; }
  const std::string& mentorixVendorKeyPath() const { return mentorixVendorKeyPath_; }
  const std::shared_ptr<MXKStudent>& mentorix() const { return mentorix_; }
  void setMentorix(std::shared_ptr<MXKStudent> mentorix);
  const std::string& mentorixName() const { return mentorixName_; }
  const std::optional<std::string>& imageIdentifier() const { return imageIdentifier_; }
  const std::shared_ptr<MXKImage>& image() const { return image_; }
  const std::optional<PFData>& imageData() const { return imageData_; }
  bool isDoneButtonEnabled() const { return doneButtonEnabled_; }
  bool displaysCancelButton() const { return displaysCancelButton_; }
  bool isModifiable() const { return modifiable_; }
  bool displaysPreflightSetup() const { return displaysPreflightSetup_; }
  bool displaysDeletePhotoOption() const { return image_ != nullptr; }
  std::optional<std::string> mentorixVorelID() const;
  std::string title() const;
  std::string descriptionText() const;
  void setDelegate(std::weak_ptr<LVMMentorixViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // Only for a modifiable record.
  void updateMentorixName(std::string name);
  // A chosen photo, or none for "Delete Photo"; saved with the editor.
  void updateImage(std::shared_ptr<MXKImage> image);
  // Saves the other view model's name and photo as this teacher's record.
  void updateWithMentorixViewModel(const LVMMentorixViewModel& other);

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;
  std::string description() const override;

 private:
  void startObserving();
  void updateViewModelImageWithImageIdentifier(std::optional<std::string> key);
  void updateSavedMentorixByCompressingImage(const std::shared_ptr<MXKImage>& image, const std::optional<std::string>& identifier);
  void latchImage(std::shared_ptr<MXKImage> image, std::optional<PFData> data, std::optional<std::string> identifier);
  void saveMentorix(std::shared_ptr<MXKStudent> record);
  template <class T>
  void set(std::string_view key, T& member, T value) {
    if (member != value) setValueAnnouncing(key, member, std::move(value));
  }

  std::shared_ptr<PFObservable> mentorixVendor_;
  std::string mentorixVendorKeyPath_;
  Reader reader_;
  std::shared_ptr<MXKStudent> mentorix_;
  std::string mentorixName_;
  std::optional<std::string> imageIdentifier_;
  std::shared_ptr<MXKImage> image_;
  std::optional<PFData> imageData_;
  bool doneButtonEnabled_ = false;
  bool displaysCancelButton_ = false;
  bool modifiable_ = false;
  bool displaysPreflightSetup_ = false;
  std::weak_ptr<LVMMentorixViewModelDelegate> delegate_;
  PFCancelableRef observation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

// The "Teacher Information" sheet: edits a copy of the shared teacher view
// model and, on done, saves the copy's values through the shared one.
class LVMMentorixEditorViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void mentorixEditorViewModelDidFinish(LVMMentorixEditorViewModel& editor) = 0;
  };

  explicit LVMMentorixEditorViewModel(std::shared_ptr<LVMMentorixViewModel> original);
  const std::shared_ptr<LVMMentorixViewModel>& originalMentorixViewModel() const { return original_; }
  const std::shared_ptr<LVMMentorixViewModel>& mutableMentorixViewModel() const { return mutable_; }
  bool isFinishedEditing() const { return finishedEditing_; }
  void setDelegate(std::weak_ptr<Delegate> delegate) { delegate_ = std::move(delegate); }

  void saveChangesAndFinish();
  void discardChangesAndFinish();

 private:
  void finish();

  std::shared_ptr<LVMMentorixViewModel> original_;
  std::shared_ptr<LVMMentorixViewModel> mutable_;
  bool finishedEditing_ = false;
  std::weak_ptr<Delegate> delegate_;
};
