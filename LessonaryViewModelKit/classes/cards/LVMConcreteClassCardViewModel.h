#pragma once
// The card of one course on the "Classes" screen and, as its mutable copy,
// the editor of that course: name, subtitle line, mascot and background,
// whether it can be started, edited or deleted, and the "Update" commit,
// which the classes list (the delegate) sends to the daemon. The card
// follows the course through setDeepCourse (the list hands it the new deep
// course on every courses update; course values are replaced, not changed).
// Every property is observable: observableKeys() in the .cpp lists each key
// with what it is computed from. A courses update announces each derived
// key once, however many of its sources it changed. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/cards/LVMClassCardViewModel.h"
#include "LessonaryViewModelKit/classes/cards/LVMEditorCommitState.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFError.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class LVMConcreteClassCardViewModel;
class LVMConcreteMentorixPickerViewModel;
class LVMDestructiveAlertViewModel;
class LVMErrorAlertViewModel;
class LVMConcreteColorPickerCellViewModel;
class MXKColor;
class MXKCourse;
class MXKCourseBackground;
class MXKCourseMascot;
class MXKDeepCourse;
class MXKLocation;

class LVMConcreteClassCardViewModelDelegate {
 public:
  using Completion = std::function<void(PFErrorRef error)>;
  virtual ~LVMConcreteClassCardViewModelDelegate() = default;
  virtual void classCardViewModelWantsStartClass(LVMConcreteClassCardViewModel& card) = 0;
  virtual void classCardViewModelWantsDeletion(LVMConcreteClassCardViewModel& card) = 0;
  virtual void classCardViewModelWantsToPresentDestructiveAlert(std::shared_ptr<LVMDestructiveAlertViewModel> alert) = 0;
  // Called once on the main thread with the daemon's error or none; an
  // empty completion wants no answer.
  virtual void classEditorViewModelWantsSave(LVMConcreteClassCardViewModel& card, Completion completion) = 0;
};

// A background's display colour: the class colour of the eight named ones,
// the class orange for any other; the dimmed form lightened by 0.6.
std::shared_ptr<MXKColor> lvm_colorOfBackground(const MXKCourseBackground* background);
std::shared_ptr<MXKColor> lvm_dimmedColorOfBackground(const MXKCourseBackground* background);

class LVMConcreteClassCardViewModel : public LVMOrderableClassCardViewModel {
 public:
  LVMConcreteClassCardViewModel(std::shared_ptr<MXKDeepCourse> deepCourse, std::int64_t backgroundCollectionType,
                                std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, bool mentorixsModifiable);

  // LVMOrderableClassCardViewModel
  bool isNewClassGhostCard() const override { return false; }
  const FWFControlGroupIdentifierRef& courseIdentifier() const override;
  std::string name() const override { return name_; }
  // "Removing…" while the course is being removed, else the location's
  // name, else the subtitle.
  std::string cardSubtitle() const override;
  bool canBeStarted() const override { return !beingRemoved_; }
  bool isEditable() const override { return modifiable_ && !isCollectionReordering(); }

  // --- The card.
  void updateFromClassCardViewModel(const LVMConcreteClassCardViewModel& other);
  // Nothing unless the card can be started and no start is under way;
  // another active class is ended only after the teacher confirms.
  void startClass();
  // A copy with this card's delegate, for the editor.
  std::shared_ptr<LVMConcreteClassCardViewModel> mutableEditorViewModel();
  std::shared_ptr<LVMConcreteClassCardViewModel> copy() const;
  bool showsDeleteButton() const override;
  bool showsEditButton() const override;
  bool showsInfoButton() const { return modifiable_ && !beingRemoved_; }
  bool canShowInfo() const override { return showsEditButton(); }
  std::string courseDescription() const override;
  const std::string& subtitle() const { return subtitle_; }
  std::shared_ptr<const MXKCourseMascot> mascot() const override { return mascot_; }
  const std::shared_ptr<const MXKCourseBackground>& underlyingBackground() const { return underlyingBackground_; }
  std::string backgroundName() const override;
  std::shared_ptr<MXKColor> backgroundColor() const override;
  // The colour row, made on first read with the course's background selected.
  const std::shared_ptr<LVMConcreteColorPickerCellViewModel>& colorPickerViewModel();
  const std::shared_ptr<const MXKLocation>& location() const { return location_; }
  void setLocation(std::shared_ptr<const MXKLocation> location);
  const std::shared_ptr<MXKDeepCourse>& deepCourse() const { return deepCourse_; }
  void setDeepCourse(std::shared_ptr<MXKDeepCourse> deepCourse);
  bool isModifiable() const override { return modifiable_; }
  bool isSubtitleModifiable() const override { return subtitleModifiable_; }
  bool isBackgroundModifiable() const override { return backgroundModifiable_; }
  bool isMascotModifiable() const override { return mascotModifiable_; }
  bool isMentorixsModifiable() const { return mentorixsModifiable_; }
  bool isBeingRemoved() const { return beingRemoved_; }
  std::string loggingPrefix() const override { return loggingPrefix_; }
  std::int64_t backgroundCollectionType() const { return backgroundCollectionType_; }
  const std::shared_ptr<LSKRequestPerformingProtocol>& requestPerformer() const { return requestPerformer_; }
  void setDelegate(std::weak_ptr<LVMConcreteClassCardViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // --- The editor.
  void setName(std::string name);
  void setSubtitle(std::string subtitle);
  void setMascot(std::shared_ptr<const MXKCourseMascot> mascot);
  void selectBackground(std::shared_ptr<const MXKCourseBackground> background);
  void deleteClass();
  // Sends the edits; nothing to send ends at once with isFinishedUpdating().
  void pushUpdate();
  bool isModified() const;
  bool canCommit() const;
  // A title that may be changed must not be empty.
  bool hasValidTitle() const { return !isTitleModifiable() || !name_.empty(); }
  bool showsSubtitle() const { return subtitleModifiable_ || !subtitle_.empty(); }
  bool showsCancelButton() const { return modifiable_; }
  bool isTitleModifiable() const { return modifiable_; }
  std::string locationName() const;
  std::optional<std::string> locationIdentifier() const;
  bool showsEditorSpinner() const { return showsEditorSpinner_; }
  bool hasLocation() const { return location_ != nullptr; }
  std::string localizedCommitButtonTitle() const;
  bool isActivityIndicatorVisible() const { return commit_.isActivityIndicatorVisible(); }
  bool isInteractionDisabled() const { return commit_.isInteractionDisabled(); }
  bool isFinishedUpdating() const { return commit_.isFinishedUpdating(); }
  bool isAllowedToBeDismissed() const { return !commit_.isActivityIndicatorVisible(); }
  const std::shared_ptr<LVMErrorAlertViewModel>& errorAlertViewModel() const { return commit_.errorAlertViewModel(); }
  // The class's "Teachers" field, made anew with each course update.
  const std::shared_ptr<LVMConcreteMentorixPickerViewModel>& mentorixPickerViewModel() const { return mentorixPicker_; }

  // What an update writes: the edited subtitle only when the subtitle may
  // change and the teacher changed it (else the course's own), the course's
  // description, and the chosen teachers only when they may change and
  // differ from the class's (else none: teachers unchanged).
  std::optional<std::string> subtitleToWriteOnUpdate() const;
  std::optional<std::string> descriptionToWriteOnUpdate() const;
  std::optional<std::vector<std::string>> mentorixIdentifiersToWriteOnUpdate() const;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void updatePropertiesFromCourse();
  template <class T>
  void set(std::string_view key, T& member, T value) {
    if (member != value) setValueAnnouncing(key, member, std::move(value));
  }

  std::shared_ptr<MXKDeepCourse> deepCourse_;
  std::int64_t backgroundCollectionType_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  bool mentorixsModifiable_;
  bool modifiable_ = false;
  bool subtitleModifiable_ = false;
  bool backgroundModifiable_ = false;
  bool mascotModifiable_ = false;
  bool beingRemoved_ = false;
  LVMEditorCommitState commit_;
  const bool showsEditorSpinner_ = true;
  std::string name_;
  std::string subtitle_;
  // The subtitle line the course itself gives (its subtitle, else its
  // description): an editor subtitle equal to it is no edit.
  std::string subtitleFromCourse_;
  std::shared_ptr<const MXKCourseMascot> mascot_;
  std::shared_ptr<const MXKCourseBackground> underlyingBackground_;
  std::shared_ptr<const MXKLocation> location_;
  std::string loggingPrefix_;
  std::shared_ptr<LVMConcreteMentorixPickerViewModel> mentorixPicker_;
  std::shared_ptr<LVMConcreteColorPickerCellViewModel> colorPicker_;
  std::weak_ptr<LVMConcreteClassCardViewModelDelegate> delegate_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
