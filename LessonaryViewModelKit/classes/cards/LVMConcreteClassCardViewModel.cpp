/*
 * Turns a deep course into the values a class card shows and edits. updatePropertiesFromCourse
 * copies the course's fields into the card at construction and again when setDeepCourse brings a
 * newer course; the setters then change the card alone, and isModified and the methods ending in
 * ToWriteOnUpdate compare the two to find what a save has to write. Starting, deleting and saving
 * go out through a weakly held delegate. Observers learn of changes from the announcing setters
 * and from the dependencies listed in observableKeys. The ghost card and the colours of the named
 * backgrounds are defined here too.
 */
#include "LessonaryViewModelKit/classes/cards/LVMConcreteClassCardViewModel.h"

#include <set>

#include "LessonaryViewModelKit/classes/roster/LVMConcreteMentorixPickerViewModel.h"
#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/session/LVMClassSessionStarting.h"
#include "LessonaryViewModelKit/classes/cards/LVMColorPickerViewModels.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFUUID.h"

// Finds the colour by comparing with the named backgrounds; no background, or one outside the
// table, gives the class orange.
std::shared_ptr<MXKColor> lvm_colorOfBackground(const MXKCourseBackground* background) {
  if (background) {
    // Each row holds a function rather than a colour, so only the matching row's colour is asked
    // for.
    const std::pair<std::shared_ptr<const MXKCourseBackground>, LVMColors::ColorRef (*)()> table[] = {
        {MXKCourseBackground::orangeBackground(), &LVMColors::classOrangeColor},
        {MXKCourseBackground::redBackground(), &LVMColors::classRedColor},
        {MXKCourseBackground::pinkBackground(), &LVMColors::classPinkColor},
        {MXKCourseBackground::purpleBackground(), &LVMColors::classPurpleColor},
        {MXKCourseBackground::blueBackground(), &LVMColors::classBlueColor},
        {MXKCourseBackground::aquaBackground(), &LVMColors::classAquaColor},
        {MXKCourseBackground::greenBackground(), &LVMColors::classGreenColor},
        {MXKCourseBackground::grayBackground(), &LVMColors::classGrayColor},
    };
    for (const auto& [named, color] : table)
      if (named->isEqual(*background)) return color();
  }
  return LVMColors::classOrangeColor();
}

std::shared_ptr<MXKColor> lvm_dimmedColorOfBackground(const MXKCourseBackground* background) {
  return LVMColors::colorByLighteningColorByPercentage(lvm_colorOfBackground(background), 0.6);
}

// A fresh UUID for each ghost keeps its identifier from matching that of a real course or of
// another ghost.
LVMGhostCardViewModel::LVMGhostCardViewModel()
    : courseIdentifier_(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 0)) {}

std::shared_ptr<const MXKCourseMascot> LVMGhostCardViewModel::mascot() const { return MXKCourseMascot::defaultMascot(); }

std::string LVMGhostCardViewModel::backgroundName() const {
  return MXKCourseBackground::defaultBackground()->backgroundName();
}

std::shared_ptr<MXKColor> LVMGhostCardViewModel::backgroundColor() const { return LVMColors::orangeColor(); }

const LVMObservableKeyTable& LVMGhostCardViewModel::observableKeys() {
  using Ghost = LVMGhostCardViewModel;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Ghost>()
                                                 .key("collectionEditing", &Ghost::isCollectionEditing)
                                                 .key("collectionReordering", &Ghost::isCollectionReordering)
                                                 .done("LVMGhostCardViewModel");
  return table;
}

PFValue LVMGhostCardViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMGhostCardViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

void LVMGhostCardViewModel::startClass() { PFFatal("never expect to start a ghost course"); }

void LVMGhostCardViewModel::editorViewModel() { PFFatal("Can't edit the new-class ghost cell"); }

void LVMGhostCardViewModel::deleteClass() { PFFatal("never expect to delete a ghost course"); }

namespace {
// Two nulls are the same value, and one null differs from anything else. Otherwise the same object
// or an equal one will do, so a refreshed course that brings an equal location, mascot or
// background announces no change.
template <class T>
bool lvmSameValue(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->isEqual(*b);
}
}  // namespace

LVMConcreteClassCardViewModel::LVMConcreteClassCardViewModel(std::shared_ptr<MXKDeepCourse> deepCourse,
                                                             std::int64_t backgroundCollectionType,
                                                             std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                                             bool mentorixsModifiable)
    : deepCourse_(std::move(deepCourse)),
      backgroundCollectionType_(backgroundCollectionType),
      requestPerformer_(std::move(requestPerformer)),
      mentorixsModifiable_(mentorixsModifiable) {
  // Both pointers are checked here because updatePropertiesFromCourse and the later getters
  // dereference them without asking.
  PF_PARAMETER_ASSERT(deepCourse_ != nullptr && deepCourse_->course() != nullptr);
  updatePropertiesFromCourse();
}

const FWFControlGroupIdentifierRef& LVMConcreteClassCardViewModel::courseIdentifier() const {
  return deepCourse_->course()->courseIdentifier();
}

void LVMConcreteClassCardViewModel::setDeepCourse(std::shared_ptr<MXKDeepCourse> deepCourse) {
  PF_PARAMETER_ASSERT(deepCourse != nullptr && deepCourse->course() != nullptr);
  // Compares pointers, not contents: an equal course in a new object still refreshes every field
  // below.
  if (deepCourse == deepCourse_) return;
  // Held open until the fields have followed the course. updatePropertiesFromCourse opens its own
  // batch inside this one, so batches have to nest.
  auto batch = keys_.batch();
  setValueAnnouncing("deepCourse", deepCourse_, std::move(deepCourse));
  updatePropertiesFromCourse();
}

// Overwrites the name, subtitle, location, mascot and background with the course's, edits
// included. A caller that wants to keep edits has to set them again afterwards.
void LVMConcreteClassCardViewModel::updatePropertiesFromCourse() {
  const MXKCourse& course = *deepCourse_->course();
  auto batch = keys_.batch();
  set<bool>("modifiable", modifiable_, course.isModifiable());
  set<bool>("subtitleModifiable", subtitleModifiable_, course.isSubtitleModifiable());
  set<bool>("backgroundModifiable", backgroundModifiable_, course.isBackgroundModifiable());
  set<bool>("mascotModifiable", mascotModifiable_, course.isMascotModifiable());
  // Made anew on each refresh without a comparison, so teachers picked in the former field go with
  // it; copy() puts a copy of the field back for that reason.
  setValueAnnouncing("mentorixPickerViewModel", mentorixPicker_,
                     LVMConcreteMentorixPickerViewModel::viewModelWithRequestPerformer(requestPerformer_, *deepCourse_));
  set<std::string>("name", name_, course.courseName().value_or(""));
  if (!lvmSameValue(location_, course.location())) setValueAnnouncing("location", location_, course.location());
  // The line is the removal notice, else the subtitle, else the description: an empty subtitle
  // with the description "Algebra" gives "Algebra".
  std::string line = course.isBeingRemoved() ? LVMLocalizedString("Removing…", "A class that is being removed")
                                             : course.courseSubtitle().value_or("");
  if (line.empty()) line = course.courseDescription().value_or("");
  // Remembers the line as it was derived, so that a subtitle_ that differs from it later means an
  // edit. Compared with the course's subtitle instead, a description shown in its place would pass
  // for an edit.
  subtitleFromCourse_ = line;
  set<std::string>("subtitle", subtitle_, std::move(line));
  auto mascot = MXKCourseMascot::mascotWithImageName(course.courseMascotImageName().value_or(""));
  if (!lvmSameValue(mascot_, mascot)) setValueAnnouncing("mascot", mascot_, std::move(mascot));
  auto background = MXKCourseBackground::backgroundForName(course.courseBackgroundName().value_or(""));
  if (!lvmSameValue(underlyingBackground_, background))
    setValueAnnouncing("underlyingBackground", underlyingBackground_, std::move(background));
  set<bool>("beingRemoved", beingRemoved_, course.isBeingRemoved());
  set<std::string>("loggingPrefix", loggingPrefix_, course.loggingPrefix());
}

std::string LVMConcreteClassCardViewModel::cardSubtitle() const {
  // The removal notice goes before the location, and the location before the subtitle: a class in
  // "Room 4" with the subtitle "Maths" shows "Room 4".
  if (beingRemoved_) return LVMLocalizedString("Removing…", "A class that is being removed");
  if (location_) return location_->name();
  return subtitle_;
}

std::string LVMConcreteClassCardViewModel::courseDescription() const {
  return deepCourse_->course()->courseDescription().value_or("");
}

std::string LVMConcreteClassCardViewModel::locationName() const { return location_ ? location_->name() : std::string(); }

std::optional<std::string> LVMConcreteClassCardViewModel::locationIdentifier() const {
  // Null tells "no location" apart from an identifier, whereas locationName gives an empty text in
  // the same case.
  if (!location_) return std::nullopt;
  return location_->identifier();
}

std::string LVMConcreteClassCardViewModel::backgroundName() const {
  return underlyingBackground_ ? underlyingBackground_->backgroundName() : std::string();
}

std::shared_ptr<MXKColor> LVMConcreteClassCardViewModel::backgroundColor() const {
  // A card that can't be started is drawn in the lighter shade, which is why the backgroundColor
  // key depends on canBeStarted as well as on the background.
  return canBeStarted() ? lvm_colorOfBackground(underlyingBackground_.get())
                        : lvm_dimmedColorOfBackground(underlyingBackground_.get());
}

bool LVMConcreteClassCardViewModel::showsDeleteButton() const {
  return modifiable_ && !beingRemoved_ && !isCollectionReordering() && isCollectionEditing();
}

bool LVMConcreteClassCardViewModel::showsEditButton() const {
  // The modifiable and reordering conditions come in through isEditable, so the key table lists
  // both for this getter.
  return isEditable() && !beingRemoved_ && isCollectionEditing();
}

void LVMConcreteClassCardViewModel::setLocation(std::shared_ptr<const MXKLocation> location) {
  if (!lvmSameValue(location_, location)) setValueAnnouncing("location", location_, std::move(location));
}

void LVMConcreteClassCardViewModel::setName(std::string name) { set<std::string>("name", name_, std::move(name)); }
void LVMConcreteClassCardViewModel::setSubtitle(std::string subtitle) {
  set<std::string>("subtitle", subtitle_, std::move(subtitle));
}
// Compares pointers, as selectBackground does, so an equal mascot held in another object is set
// and announced.
void LVMConcreteClassCardViewModel::setMascot(std::shared_ptr<const MXKCourseMascot> mascot) {
  if (mascot_ != mascot) setValueAnnouncing("mascot", mascot_, std::move(mascot));
}
void LVMConcreteClassCardViewModel::selectBackground(std::shared_ptr<const MXKCourseBackground> background) {
  if (underlyingBackground_ != background) setValueAnnouncing("underlyingBackground", underlyingBackground_, std::move(background));
}

// Brings this card up to the other one in place, so the card object, and whoever observes it,
// stays the same.
void LVMConcreteClassCardViewModel::updateFromClassCardViewModel(const LVMConcreteClassCardViewModel& other) {
  auto batch = keys_.batch();
  setCollectionReordering(other.isCollectionReordering());
  setCollectionEditing(other.isCollectionEditing());
  selectBackground(other.underlyingBackground_);
  setDeepCourse(other.deepCourse_);
  mentorixsModifiable_ = other.mentorixsModifiable_;
  // The name, subtitle and mascot come after setDeepCourse, because a new course resets all three;
  // set earlier, the other card's edits would be lost.
  setName(other.name_);
  setSubtitle(other.subtitle_);
  // Goes along with the subtitle, so that both cards agree on whether the subtitle was edited.
  subtitleFromCourse_ = other.subtitleFromCourse_;
  setMascot(other.mascot_);
  backgroundCollectionType_ = other.backgroundCollectionType_;
  // The teacher field stays: a newer course made a new one above, and the
  // list hands every card an update for each catalog key that changed, which
  // would otherwise replace the field (and the teachers picked in it) each
  // time.
}

std::shared_ptr<LVMConcreteClassCardViewModel> LVMConcreteClassCardViewModel::copy() const {
  // The constructor fills the new card from the course, and the update below then lays this card's
  // edits over it. Both hold the same deep course by then, so setDeepCourse returns early and
  // resets nothing.
  auto card = std::make_shared<LVMConcreteClassCardViewModel>(deepCourse_, backgroundCollectionType_, requestPerformer_,
                                                              mentorixsModifiable_);
  card->updateFromClassCardViewModel(*this);
  // An editor's copy keeps the teachers chosen so far.
  if (mentorixPicker_) card->setValueAnnouncing("mentorixPickerViewModel", card->mentorixPicker_, mentorixPicker_->copy());
  return card;
}

std::shared_ptr<LVMConcreteClassCardViewModel> LVMConcreteClassCardViewModel::mutableEditorViewModel() {
  // The editor works on a copy, so its edits don't show on this card. copy() leaves the delegate
  // out, and pushUpdate can't save without one, so it is handed over here.
  auto card = copy();
  card->setDelegate(delegate_);
  return card;
}

// Asks the session starter whether this course needs a switch alert. Without one the delegate is
// told to start at once; with one, the start waits inside a confirmation that the delegate
// presents.
void LVMConcreteClassCardViewModel::startClass() {
  PF_ASSERT_MAIN_THREAD();
  auto starting = LVM::WB()->classSessionStarting();
  // A call while a class is already starting is dropped, so a double tap doesn't ask for two
  // starts.
  if (!canBeStarted() || starting->isClassStarting()) return;
  // Held weakly because the confirmation can outlive the card; once the card is gone, `start` does
  // nothing.
  auto weak = weakAs<LVMConcreteClassCardViewModel>();
  auto start = [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) delegate->classCardViewModelWantsStartClass(*self);
  };
  auto alert = starting->switchAlertForCourse(courseIdentifier());
  if (!alert) {
    start();
    return;
  }
  // A shared reference of its own, because courseIdentifier() returns a reference into the course,
  // which a newer course may replace before the user answers.
  FWFControlGroupIdentifierRef identifier = courseIdentifier();
  auto confirmation = std::make_shared<LVMConcreteDestructiveAlertViewModel>(std::move(alert), [identifier, start] {
    // The preparation has to come before the start; it needs the identifier alone, not the card.
    LVM::WB()->classSessionStarting()->prepareToStartCourseWith(identifier);
    start();
  });
  if (auto delegate = delegate_.lock()) delegate->classCardViewModelWantsToPresentDestructiveAlert(std::move(confirmation));
}

void LVMConcreteClassCardViewModel::deleteClass() {
  // A class on its way out isn't deleted twice. The card changes nothing itself: it asks the
  // delegate, and beingRemoved_ follows from a later course.
  if (beingRemoved_) return;
  if (auto delegate = delegate_.lock()) delegate->classCardViewModelWantsDeletion(*this);
}

// Gives the card's text only when it was edited, and otherwise the course's own subtitle, absent
// or not. A card that shows the description "Algebra" for want of a subtitle thus doesn't write
// "Algebra" as the subtitle.
std::optional<std::string> LVMConcreteClassCardViewModel::subtitleToWriteOnUpdate() const {
  const MXKCourse& course = *deepCourse_->course();
  if (course.isSubtitleModifiable() && subtitle_ != subtitleFromCourse_) return subtitle_;
  return course.courseSubtitle();
}

std::optional<std::string> LVMConcreteClassCardViewModel::descriptionToWriteOnUpdate() const {
  // Taken straight from the course, and absent when it is absent there, so an update passes the
  // description on unchanged.
  return deepCourse_->course()->courseDescription();
}

std::optional<std::vector<std::string>> LVMConcreteClassCardViewModel::mentorixIdentifiersToWriteOnUpdate() const {
  // Null means that the teachers are to be left alone; an empty list is a real change, the removal
  // of the last teacher.
  if (!mentorixsModifiable_ || !mentorixPicker_) return std::nullopt;
  std::vector<std::string> chosen = mentorixPicker_->mentorixIdentifiers();
  const auto present = deepCourse_->course()->mentorixIdentifiers().value_or(std::vector<std::string>{});
  // Compared as sets, so order and repeats don't count: a, b against b, a, a is no change. A
  // changed choice is returned in the picker's own order.
  if (std::set<std::string>(chosen.begin(), chosen.end()) == std::set<std::string>(present.begin(), present.end()))
    return std::nullopt;
  return chosen;
}

// Compares the values rather than noting that a setter ran, so an edit taken back counts as none:
// a name changed from "A" to "B" and back to "A" makes no difference.
bool LVMConcreteClassCardViewModel::isModified() const {
  const MXKCourse& course = *deepCourse_->course();
  if (std::optional<std::string>(name_) != course.courseName()) return true;
  // Compared with the derived line, not with the course's subtitle, since the line may have come
  // from the description.
  if (subtitle_ != subtitleFromCourse_) return true;
  if (std::optional<std::string>(backgroundName()) != course.courseBackgroundName()) return true;
  if (std::optional<std::string>(mascot_ ? mascot_->imageName() : std::string()) != course.courseMascotImageName())
    return true;
  // The teachers come last: with the other fields equal by now, null here means that nothing
  // changed.
  auto written = mentorixIdentifiersToWriteOnUpdate();
  if (!written) return false;
  const auto present = course.mentorixIdentifiers().value_or(std::vector<std::string>{});
  return std::set<std::string>(written->begin(), written->end()) != std::set<std::string>(present.begin(), present.end());
}

// Doesn't ask whether anything was edited; pushUpdate deals with an unchanged card.
bool LVMConcreteClassCardViewModel::canCommit() const { return hasValidTitle() && modifiable_; }

std::string LVMConcreteClassCardViewModel::localizedCommitButtonTitle() const {
  return LVMLocalizedString("Update", "Button that saves the class's edits");
}

void LVMConcreteClassCardViewModel::pushUpdate() {
  PF_ASSERT_MAIN_THREAD();
  // An unchanged class finishes at once, without a call to the delegate.
  if (!isModified()) {
    commit_.finish(*this);
    return;
  }
  // Begun before the delegate is called, so a completion that comes back at once finds the commit
  // under way.
  commit_.begin(*this, showsEditorSpinner_);
  auto delegate = delegate_.lock();
  // Starting and deleting do nothing without a delegate, but a save insists on one: the commit has
  // begun, and nobody else would complete it.
  PF_ASSERT(delegate != nullptr, "A class editor needs the classes list to save it");
  // The completion is given a weak reference to the card, along with the commit state it belongs
  // to and the title for a failure alert.
  delegate->classEditorViewModelWantsSave(
      *this, LVMEditorCommitState::completion(weakAs<LVMConcreteClassCardViewModel>(), &LVMConcreteClassCardViewModel::commit_,
                                              LVMLocalizedString("Failed to Save Changes",
                                                                 "Title of the alert of a failed class update")));
}

const LVMObservableKeyTable& LVMConcreteClassCardViewModel::observableKeys() {
  using Card = LVMConcreteClassCardViewModel;
  // Built on first use and shared by all cards. The names in braces are the keys a derived value
  // depends on: a getter that starts to read another field needs that field's key added, or its
  // observers miss the change. Dependencies can chain: beingRemoved affects canBeStarted, and that
  // affects backgroundColor.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Card>()
          // Stored.
          .key("collectionReordering", &Card::isCollectionReordering)
          .key("collectionEditing", &Card::isCollectionEditing)
          .key("modifiable", &Card::isModifiable)
          .key("subtitleModifiable", &Card::isSubtitleModifiable)
          .key("backgroundModifiable", &Card::isBackgroundModifiable)
          .key("mascotModifiable", &Card::isMascotModifiable)
          .key("mentorixsModifiable", &Card::isMentorixsModifiable)
          .key("activityIndicatorVisible", &Card::isActivityIndicatorVisible)
          .key("interactionDisabled", &Card::isInteractionDisabled)
          .key("beingRemoved", &Card::isBeingRemoved)
          .key("showsEditorSpinner", &Card::showsEditorSpinner)
          .key("finishedUpdating", &Card::isFinishedUpdating)
          .key("name", &Card::name)
          .key("mascot", &Card::mascot)
          .key("backgroundCollectionType", &Card::backgroundCollectionType)
          .key("subtitle", &Card::subtitle)
          .key("deepCourse", &Card::deepCourse)
          .key("location", &Card::location)
          .key("underlyingBackground", &Card::underlyingBackground)
          .key("errorAlertViewModel", &Card::errorAlertViewModel)
          .key("mentorixPickerViewModel", &Card::mentorixPickerViewModel)
          .key("loggingPrefix", &Card::loggingPrefix)
          // Derived.
          .key("courseIdentifier", &Card::courseIdentifier, {"deepCourse"})
          .key("canBeStarted", &Card::canBeStarted, {"beingRemoved"})
          .key("isEditable", &Card::isEditable, {"modifiable", "collectionReordering"})
          .key("showsEditButton", &Card::showsEditButton,
               {"modifiable", "collectionReordering", "beingRemoved", "collectionEditing"})
          .key("canShowInfo", &Card::canShowInfo, {"showsEditButton"})
          .key("showsDeleteButton", &Card::showsDeleteButton,
               {"modifiable", "collectionReordering", "collectionEditing", "beingRemoved"})
          .key("showsInfoButton", &Card::showsInfoButton, {"modifiable", "beingRemoved"})
          .key("showsSubtitle", &Card::showsSubtitle, {"subtitleModifiable", "subtitle"})
          .key("cardSubtitle", &Card::cardSubtitle, {"subtitle", "location", "beingRemoved"})
          // Course values are replaced, never changed: a new description
          // comes with a new deep course.
          .key("courseDescription", &Card::courseDescription, {"deepCourse"})
          .key("backgroundName", &Card::backgroundName, {"underlyingBackground"})
          .key("backgroundColor", &Card::backgroundColor, {"canBeStarted", "underlyingBackground"})
          .key("locationName", &Card::locationName, {"location"})
          .key("locationIdentifier", &Card::locationIdentifier, {"location"})
          .key("hasLocation", &Card::hasLocation, {"location"})
          .key("showsCancelButton", &Card::showsCancelButton, {"modifiable"})
          .key("isTitleModifiable", &Card::isTitleModifiable, {"modifiable"})
          .keyWhenDiffers("hasValidTitle", &Card::hasValidTitle, {"name", "modifiable"})
          .key("canCommit", &Card::canCommit, {"name", "modifiable", "location"})
          .key("isAllowedToBeDismissed", &Card::isAllowedToBeDismissed, {"activityIndicatorVisible"})
          .done("LVMConcreteClassCardViewModel");
  return table;
}

PFValue LVMConcreteClassCardViewModel::valueForKey(std::string_view key) const {
  // A key outside the table falls through to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return LVMOrderableClassCardViewModel::valueForKey(key);
}

std::set<std::string> LVMConcreteClassCardViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // The dependencies stand in the key table, so keys_ is told which key is about to be observed
  // and the set returned is empty.
  keys_.keyWillBeObserved(key);
  return {};
}

const std::shared_ptr<LVMConcreteColorPickerCellViewModel>& LVMConcreteClassCardViewModel::colorPickerViewModel() {
  // Built on the first call and then kept, so the row doesn't lose its selection between calls.
  // The cells follow the collection type held at that moment, and the first selection follows the
  // course's background name.
  if (!colorPicker_) colorPicker_ = LVMConcreteColorPickerCellViewModel::make(backgroundCollectionType_, MXKCourseBackground::backgroundForName(deepCourse_->course()->courseBackgroundName().value_or("")));
  return colorPicker_;
}
