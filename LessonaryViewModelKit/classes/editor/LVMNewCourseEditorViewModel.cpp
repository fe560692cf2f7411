/*
 * Holds the draft of a class that does not exist yet and hands it to the delegate to be created.
 * make() ties the draft to a location picker that reports the choice back to it; changes are
 * announced by key, and the key table says which derived keys follow. pushUpdate() puts the commit
 * state under way, then passes the delegate the editor itself and a completion that finishes the
 * sheet or raises an alert. The delegate must be set before pushUpdate(), which asserts it.
 */
#include "LessonaryViewModelKit/classes/editor/LVMNewCourseEditorViewModel.h"

#include "LessonaryViewModelKit/classes/cards/LVMConcreteClassCardViewModel.h"
#include "LessonaryViewModelKit/classes/cards/LVMColorPickerViewModels.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"

// Does not fill the locations or their picker: make() does that afterwards, since the picker needs
// a weak pointer to an editor that a shared_ptr already owns.
LVMNewCourseEditorViewModel::LVMNewCourseEditorViewModel(std::int64_t backgroundCollectionType,
                                                         bool isLocationModifiable, bool showsSubtitle, bool showsSpinner)
    : mascot_(MXKCourseMascot::defaultMascot()),
      background_(MXKCourseBackground::defaultBackground()),
      backgroundCollectionType_(backgroundCollectionType),
      showsSubtitle_(showsSubtitle),
      locationModifiable_(isLocationModifiable),
      shouldShowSpinner_(showsSpinner) {}

std::shared_ptr<LVMNewCourseEditorViewModel> LVMNewCourseEditorViewModel::make(
    std::int64_t backgroundCollectionType, bool isLocationModifiable, bool showsSubtitle, bool showsSpinner,
    const std::vector<std::shared_ptr<const MXKLocation>>& locations) {
  auto editor =
      std::make_shared<LVMNewCourseEditorViewModel>(backgroundCollectionType, isLocationModifiable, showsSubtitle, showsSpinner);
  editor->locations_ = locations;
  editor->locationPicker_ = LVMConcreteLocationPickerViewModel::locationPickerWithLocations(locations);
  // Weak because the editor owns the picker: a strong link back would form a cycle that keeps both
  // alive.
  editor->locationPicker_->setDelegate(std::weak_ptr<LVMConcreteLocationPickerViewModelDelegate>(editor));
  return editor;
}

void LVMNewCourseEditorViewModel::setName(std::string name) { set<std::string>("name", name_, std::move(name)); }
void LVMNewCourseEditorViewModel::setSubtitle(std::string subtitle) {
  set<std::string>("subtitle", subtitle_, std::move(subtitle));
}
void LVMNewCourseEditorViewModel::setCourseDescription(std::string description) {
  set<std::string>("courseDescription", courseDescription_, std::move(description));
}
void LVMNewCourseEditorViewModel::setMascot(std::shared_ptr<const MXKCourseMascot> mascot) {
  // Compared by pointer, so an equal mascot held in another object still counts as a change.
  if (mascot_ != mascot) setValueAnnouncing("mascot", mascot_, std::move(mascot));
}
void LVMNewCourseEditorViewModel::selectBackground(std::shared_ptr<const MXKCourseBackground> background) {
  // Null is refused because backgroundName() dereferences background_ unchecked. Sameness is
  // decided by isEqual, not by pointer, so selecting an equal background again announces nothing.
  if (!background || (background_ && background_->isEqual(*background))) return;
  setValueAnnouncing("background", background_, std::move(background));
}

std::string LVMNewCourseEditorViewModel::backgroundName() const { return background_->backgroundName(); }
std::shared_ptr<MXKColor> LVMNewCourseEditorViewModel::backgroundColor() const {
  return lvm_colorOfBackground(background_.get());
}

std::optional<std::string> LVMNewCourseEditorViewModel::locationName() const {
  return location_ ? std::optional(location_->name()) : std::nullopt;
}
std::optional<std::string> LVMNewCourseEditorViewModel::locationIdentifier() const {
  return location_ ? std::optional(location_->identifier()) : std::nullopt;
}

// With locationModifiable_ true, the name "Art" and no location give false, and choosing a
// location turns it true. With it false, the name alone decides.
bool LVMNewCourseEditorViewModel::canCommit() const { return !name_.empty() && (!locationModifiable_ || location_); }

std::string LVMNewCourseEditorViewModel::localizedCommitButtonTitle() const {
  return LVMLocalizedString("Create", "Button that creates the new class");
}

void LVMNewCourseEditorViewModel::locationPickerDidSelectLocation(const std::shared_ptr<const MXKLocation>& location) {
  if (location_ != location) setValueAnnouncing("location", location_, location);
}

void LVMNewCourseEditorViewModel::pushUpdate() {
  PF_ASSERT_MAIN_THREAD();
  // Input also stays refused after a success, and after a failure until the alert is acknowledged,
  // so a second create cannot start in either state.
  if (commit_.isInteractionDisabled()) return;  // a create is on its way
  // Has to precede the delegate call: if the completion ran inside that call, a begin() after it
  // would set finishedUpdating back to false and the sheet would not close.
  commit_.begin(*this, shouldShowSpinner_);
  auto delegate = delegate_.lock();
  PF_ASSERT(delegate != nullptr, "A new-class editor needs the classes list to create the class");
  // The completion holds the editor weakly, so an answer that comes after the editor is gone is
  // dropped.
  delegate->classEditorViewModelCreateCourse(
      *this, LVMEditorCommitState::completion(weakAs<LVMNewCourseEditorViewModel>(), &LVMNewCourseEditorViewModel::commit_,
                                              LVMLocalizedString("Failed to Create Class",
                                                                 "Title of the alert of a failed class creation")));
}

std::shared_ptr<LVMNewCourseEditorViewModel> LVMNewCourseEditorViewModel::copy() const {
  // The copy gets its own picker over the same locations, reporting to the copy and not to this
  // editor. Its commit state starts fresh and its spinner is off.
  auto editor = make(backgroundCollectionType_, locationModifiable_, showsSubtitle_, false, locations_);
  // Assigned directly, without announcements, since nothing can observe an editor that has not
  // been returned yet.
  editor->name_ = name_;
  editor->subtitle_ = subtitle_;
  editor->background_ = background_;
  editor->mascot_ = mascot_;
  // A new object with the same name and identifier, so it is not pointer-equal to the one in the
  // copy's picker: picking the same place there announces "location" once although nothing visible
  // changes.
  if (location_) editor->location_ = std::make_shared<MXKLocation>(location_->name(), location_->identifier());
  return editor;
}

const LVMObservableKeyTable& LVMNewCourseEditorViewModel::observableKeys() {
  using Editor = LVMNewCourseEditorViewModel;
  // Built on the first call and shared by all editors. The strings must match the keys announced
  // by the setters and by LVMEditorCommitState, or observers miss the change. canCommit lists
  // locationName, which lists location, so a chosen location reaches it in two steps.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Editor>()
          // Stored.
          .key("name", &Editor::name)
          .key("subtitle", &Editor::subtitle)
          .key("courseDescription", &Editor::courseDescription)
          .key("mascot", &Editor::mascot)
          .key("background", &Editor::background)
          .key("location", &Editor::location)
          .key("backgroundCollectionType", &Editor::backgroundCollectionType)
          .key("showsSubtitle", &Editor::showsSubtitle)
          .key("locationModifiable", &Editor::isLocationModifiable)
          .key("locationPickerViewModel", &Editor::locationPickerViewModel)
          .key("activityIndicatorVisible", &Editor::isActivityIndicatorVisible)
          .key("interactionDisabled", &Editor::isInteractionDisabled)
          .key("finishedUpdating", &Editor::isFinishedUpdating)
          .key("errorAlertViewModel", &Editor::errorAlertViewModel)
          // Derived.
          .key("backgroundName", &Editor::backgroundName, {"background"})
          .key("backgroundColor", &Editor::backgroundColor, {"background"})
          .key("locationName", &Editor::locationName, {"location"})
          .key("locationIdentifier", &Editor::locationIdentifier, {"location"})
          .key("hasLocation", &Editor::hasLocation, {"location"})
          // Whether a location is required and whether the subtitle shows
          // are fixed when the sheet is made.
          .key("canCommit", &Editor::canCommit, {"name", "locationName"})
          .key("isSubtitleModifiable", &Editor::isSubtitleModifiable)
          .key("isAllowedToBeDismissed", &Editor::isAllowedToBeDismissed, {"activityIndicatorVisible"})
          .done("LVMNewCourseEditorViewModel");
  return table;
}

PFValue LVMNewCourseEditorViewModel::valueForKey(std::string_view key) const {
  // Keys missing from the table fall through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMNewCourseEditorViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The empty set is deliberate: dependencies come from the table, and keys_ is told here that the
  // key is about to be observed.
  keys_.keyWillBeObserved(key);
  return {};
}

const std::shared_ptr<LVMConcreteColorPickerCellViewModel>& LVMNewCourseEditorViewModel::colorPickerViewModel() {
  // Made on the first call and kept, so later calls return the same row with its state.
  if (!colorPicker_) colorPicker_ = LVMConcreteColorPickerCellViewModel::make(backgroundCollectionType_, MXKCourseBackground::defaultBackground());
  return colorPicker_;
}
