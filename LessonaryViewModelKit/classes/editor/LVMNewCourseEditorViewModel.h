#pragma once
// The "Create Class" sheet: name, subtitle, colour, mascot and, where the
// school requires one, a location; "Create" asks the delegate (the classes
// list) to create the course and closes the sheet only once it answers
// without an error (a failure becomes "Failed to Create Class" and the
// fields stay). Observable keys: observableKeys() in the .cpp; the location's
// name, identifier and flag follow the chosen location, and "canCommit" the
// name and the location. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/cards/LVMEditorCommitState.h"
#include "LessonaryViewModelKit/classes/editor/LVMLocationPickerViewModels.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMErrorAlertViewModel;
class LVMNewCourseEditorViewModel;
class LVMConcreteColorPickerCellViewModel;
class MXKColor;
class MXKCourseBackground;
class MXKCourseMascot;
class MXKLocation;

class LVMNewCourseEditorViewModelDelegate {
 public:
  using Completion = std::function<void(PFErrorRef error)>;
  virtual ~LVMNewCourseEditorViewModelDelegate() = default;
  // Calls the completion once, on the main thread, with the daemon's error
  // or none once the class exists.
  virtual void classEditorViewModelCreateCourse(LVMNewCourseEditorViewModel& editor, Completion completion) = 0;
};

class LVMNewCourseEditorViewModel : public PFObject,
                                    public PFObservable,
                                    public LVMConcreteLocationPickerViewModelDelegate {
 public:
  // Made with make(): the location picker names the editor as its delegate.
  static std::shared_ptr<LVMNewCourseEditorViewModel> make(std::int64_t backgroundCollectionType,
                                                           bool isLocationModifiable, bool showsSubtitle,
                                                           bool showsSpinner,
                                                           const std::vector<std::shared_ptr<const MXKLocation>>& locations);
  LVMNewCourseEditorViewModel(std::int64_t backgroundCollectionType, bool isLocationModifiable, bool showsSubtitle,
                              bool showsSpinner);

  const std::string& name() const { return name_; }
  void setName(std::string name);
  const std::string& subtitle() const { return subtitle_; }
  void setSubtitle(std::string subtitle);
  // Kept for the sheet's field; a new class is created without one.
  const std::string& courseDescription() const { return courseDescription_; }
  void setCourseDescription(std::string description);
  const std::shared_ptr<const MXKCourseMascot>& mascot() const { return mascot_; }
  void setMascot(std::shared_ptr<const MXKCourseMascot> mascot);
  const std::shared_ptr<const MXKCourseBackground>& background() const { return background_; }
  // Only a different background is taken (and announced).
  void selectBackground(std::shared_ptr<const MXKCourseBackground> background);
  std::string backgroundName() const;
  std::shared_ptr<MXKColor> backgroundColor() const;
  // The colour row, made on first read with the course's background selected.
  const std::shared_ptr<LVMConcreteColorPickerCellViewModel>& colorPickerViewModel();
  const std::shared_ptr<const MXKLocation>& location() const { return location_; }
  std::optional<std::string> locationName() const;
  std::optional<std::string> locationIdentifier() const;
  bool hasLocation() const { return location_ != nullptr; }
  bool canCommit() const;
  std::int64_t backgroundCollectionType() const { return backgroundCollectionType_; }
  bool showsSubtitle() const { return showsSubtitle_; }
  bool isLocationModifiable() const { return locationModifiable_; }
  bool isSubtitleModifiable() const { return showsSubtitle_; }
  bool shouldShowSpinner() const { return shouldShowSpinner_; }
  bool isActivityIndicatorVisible() const { return commit_.isActivityIndicatorVisible(); }
  bool isInteractionDisabled() const { return commit_.isInteractionDisabled(); }
  bool isFinishedUpdating() const { return commit_.isFinishedUpdating(); }
  bool isAllowedToBeDismissed() const { return !commit_.isActivityIndicatorVisible(); }
  const std::shared_ptr<LVMErrorAlertViewModel>& errorAlertViewModel() const { return commit_.errorAlertViewModel(); }
  const std::shared_ptr<LVMConcreteLocationPickerViewModel>& locationPickerViewModel() const { return locationPicker_; }
  std::string localizedCommitButtonTitle() const;
  void setDelegate(std::weak_ptr<LVMNewCourseEditorViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // "Create".
  void pushUpdate();
  // The entered values in a new editor with its own location picker (whose
  // choices go to the copy) and no delegate.
  std::shared_ptr<LVMNewCourseEditorViewModel> copy() const;

  // LVMConcreteLocationPickerViewModelDelegate
  void locationPickerDidSelectLocation(const std::shared_ptr<const MXKLocation>& location) override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  template <class T>
  void set(std::string_view key, T& member, T value) {
    if (member != value) setValueAnnouncing(key, member, std::move(value));
  }

  std::string name_;
  std::string subtitle_;
  std::string courseDescription_;
  std::shared_ptr<const MXKCourseMascot> mascot_;
  std::shared_ptr<const MXKCourseBackground> background_;
  std::shared_ptr<const MXKLocation> location_;
  std::int64_t backgroundCollectionType_;
  bool showsSubtitle_;
  bool locationModifiable_;
  bool shouldShowSpinner_;
  LVMEditorCommitState commit_;
  std::vector<std::shared_ptr<const MXKLocation>> locations_;
  std::shared_ptr<LVMConcreteLocationPickerViewModel> locationPicker_;
  std::shared_ptr<LVMConcreteColorPickerCellViewModel> colorPicker_;
  std::weak_ptr<LVMNewCourseEditorViewModelDelegate> delegate_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
