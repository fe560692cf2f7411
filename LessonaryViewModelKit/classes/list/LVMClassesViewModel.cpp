/*
 * Keeps a list of class cards in step with the courses controller, and turns what is done with the
 * cards into requests, alerts and calls to delegates. An announcement from the controller runs one
 * update, which copies its flags, restores the persisted order the first time, lets a difference
 * engine merge the courses into the cards, and writes the order back. The ghost card for a new
 * class is no course: it leaves the list before a merge and returns at the end. Instances come
 * from make, which builds the toolbar and the engine before it updates and observes. Changes reach
 * observers through keys_, whose table also names what the derived keys depend on.
 */
#include "LessonaryViewModelKit/classes/list/LVMClassesViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/session/LVMClassSessionStarting.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMActionableMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKDeepCourse.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/client/MXKIdentifierOrderPersister.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/LSKArrayAdditions.h"

namespace {

using CardRef = LVMOrderableClassCardViewModelRef;

// The string form is the common key for matching: the course index, the difference engine and the
// teacher's order all compare identifiers through it. The identifier is dereferenced, so callers
// rule out null first.
std::string lvmIdentifierString(const FWFControlGroupIdentifierRef& identifier) { return identifier->stringValue(); }

// The cast is unchecked, so the ghost card must not get here. applyCoursesFromCoursesController
// removes it before the comparators that use this function run.
const LVMConcreteClassCardViewModel& lvmCourseCard(const CardRef& card) {
  return static_cast<const LVMConcreteClassCardViewModel&>(*card);
}

PFComparisonResult lvmAlphabetical(const CardRef& a, const CardRef& b) {
  return PFLocalizedStandardCompare(a->name(), b->name());
}

// Cards whose course may not be modified first.
PFComparisonResult lvmModifiability(const CardRef& a, const CardRef& b) {
  // With a modifiable and b not, the answer is Descending, which puts b ahead of a. Two cards
  // alike in this are Same, and lvmModifiabilityAlpha then settles them by name.
  const bool am = lvmCourseCard(a).isModifiable(), bm = lvmCourseCard(b).isModifiable();
  if (am && !bm) return PFComparisonResult::Descending;
  if (!am && bm) return PFComparisonResult::Ascending;
  return PFComparisonResult::Same;
}

PFComparisonResult lvmModifiabilityAlpha(const CardRef& a, const CardRef& b) {
  const PFComparisonResult order = lvmModifiability(a, b);
  return order == PFComparisonResult::Same ? lvmAlphabetical(a, b) : order;
}

}  // namespace

// --- The delete confirmations.

std::string LVMConcreteDeleteAdhocCourseAlertViewModel::title() const {
  // Only a count of exactly one takes the singular; an empty list of names reads as the plural.
  return classNames_.size() == 1 ? LVMLocalizedString("Delete Class", "Title of the alert confirming a class deletion")
                                 : LVMLocalizedString("Delete Classes", "Title of the alert confirming class deletions");
}
std::string LVMConcreteDeleteAdhocCourseAlertViewModel::subtitle() const {
  // The name is read only when there is exactly one, so front() is not reached on an empty list.
  if (classNames_.size() == 1)
    return PFFormat(LVMLocalizedString("Are you sure you want to delete \u201c%@\u201d?", "Confirms deleting one class"),
                    classNames_.front());
  return LVMLocalizedString("Are you sure you want to delete classes?", "Confirms deleting classes");
}
std::string LVMConcreteDeleteAdhocCourseAlertViewModel::firstButtonTitle() const {
  return LVMLocalizedString("Delete", "Deletes the classes");
}
std::optional<std::string> LVMConcreteDeleteAdhocCourseAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "Keeps the classes");
}

std::string LVMConcreteDeleteVSMCourseAlertViewModel::title() const {
  if (classNames_.size() == 1)
    return PFFormat(
        LVMLocalizedString("Delete \u201c%@\u201d?", "Title of the alert confirming a school-directory class deletion"),
        classNames_.front());
  return LVMLocalizedString("Delete Classes?", "Title of the alert confirming school-directory class deletions");
}
// Deleting in the school directory takes the class from every teacher of it,
// which is what the subtitle warns of.
std::string LVMConcreteDeleteVSMCourseAlertViewModel::subtitle() const {
  // The fallback text stands in only for an absent organization name. A name that is present is
  // shown as it is, even if empty.
  const auto organization =
      organizationName_.value_or(LVMLocalizedString("the school directory", "The school's directory"));
  if (classNames_.size() == 1)
    return PFFormat(
        LVMLocalizedString("Deleting this class will remove it from Vorel School Manager, and any teacher using "
                           "it will no longer have access. Copies of the handouts are saved automatically in "
                           "\u201c%@\u201d.",
                           "Deleting one school-directory class"),
        organization);
  return PFFormat(
      LVMLocalizedString("Deleting these classes will remove them from Vorel School Manager, and any teacher "
                         "using them will no longer have access. Copies of the handouts are saved "
                         "automatically in \u201c%@\u201d.",
                         "Deleting school-directory classes"),
      organization);
}
std::string LVMConcreteDeleteVSMCourseAlertViewModel::firstButtonTitle() const {
  return LVMLocalizedString("Delete", "Deletes the classes");
}
std::optional<std::string> LVMConcreteDeleteVSMCourseAlertViewModel::secondButtonTitle() const {
  return LVMLocalizedString("Cancel", "Keeps the classes");
}

// --- Making.

LVMClassesViewModel::LVMClassesViewModel(std::shared_ptr<MXKConcreteAllCoursesController> coursesController,
                                         std::shared_ptr<MXKIdentifierOrderPersister> orderPersister,
                                         std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
                                         std::shared_ptr<MXKActiveCourseIdentifierController> activeCourseIdentifierController,
                                         std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : coursesController_(std::move(coursesController)),
      orderPersister_(std::move(orderPersister)),
      mentorixButtonViewModel_(std::move(mentorixButtonViewModel)),
      activeCourseIdentifierController_(std::move(activeCourseIdentifierController)),
      requestPerformer_(std::move(requestPerformer)) {
  // The members are checked, not the parameters, which have already been moved from. The other two
  // arguments may be null: the teacher button is tested before it is used, and the active course
  // controller is only kept for copy.
  PF_PARAMETER_ASSERT(coursesController_ != nullptr);
  PF_PARAMETER_ASSERT(orderPersister_ != nullptr);
  PF_PARAMETER_ASSERT(requestPerformer_ != nullptr);
}

// Construction is split in two because the later steps hand out weak and shared references to the
// list, which need a shared owner that does not exist inside the constructor. The engine has to be
// there before the first update, since that update starts from the engine's configuration, and the
// toolbar items before observing, since the icon observer skips an item that is not made yet.
std::shared_ptr<LVMClassesViewModel> LVMClassesViewModel::make(
    std::shared_ptr<MXKConcreteAllCoursesController> coursesController,
    std::shared_ptr<MXKIdentifierOrderPersister> orderPersister,
    std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
    std::shared_ptr<MXKActiveCourseIdentifierController> activeCourseIdentifierController,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer) {
  auto list = std::make_shared<LVMClassesViewModel>(std::move(coursesController), std::move(orderPersister),
                                                    std::move(mentorixButtonViewModel),
                                                    std::move(activeCourseIdentifierController), std::move(requestPerformer));
  list->buildToolbarItems();
  list->differenceEngine_ = list->makeDifferenceEngine(0);
  list->updateCoursesFromCoursesController();
  list->startObserving();
  return list;
}

LVMClassesViewModel::~LVMClassesViewModel() {
  for (auto& observation : observations_) observation->cancel();
}

// The copy shares the controllers and the order persister but makes its own cards, and edit mode
// and visibility are not carried over. Both lists write their order to the same persister, so the
// last one to do so wins.
std::shared_ptr<LVMClassesViewModel> LVMClassesViewModel::copy() const {
  return make(coursesController_, orderPersister_, mentorixButtonViewModel_, activeCourseIdentifierController_,
              requestPerformer_);
}

void LVMClassesViewModel::startObserving() {
  auto weak = weakAs<LVMClassesViewModel>();
  // The list owns its observations, so a strong capture here would keep it alive forever. The
  // index is dropped before the update because restoring the order looks courses up in it, and an
  // old index could give cards for courses that have gone.
  auto onCourses = [weak](const PFKeyValueChange&) {
    auto self = weak.lock();
    if (!self) return;
    self->deepCoursesByIdentifier_.reset();
    self->updateCoursesFromCoursesController();
  };
  // The seven keys share one callback, which reads the controller's whole state instead of the key
  // that changed. Any new controller property that the update depends on needs its key in this
  // list.
  for (const char* key : {"deepCourses", "locations", "didFinishFetch", "supportsClassCreation",
                          "requireLocationForCourses", "useCourseSubtitles", "VSM"})
    observations_.push_back(coursesController_->addObserver(key, PFKeyValueObservingOptionInitial, onCourses));
  if (mentorixButtonViewModel_ && mentorixButtonViewModel_->button()) {
    observations_.push_back(mentorixButtonViewModel_->button()->addObserver(
        LVMMentorixButtonIconKey, PFKeyValueObservingOptionInitial, [weak](const PFKeyValueChange&) {
          auto self = weak.lock();
          if (self && self->editMentorixItem_) self->editMentorixItem_->setIcon(self->mentorixButtonViewModel_->button()->icon());
        }));
  }
}

// --- Following the courses.

const std::unordered_map<std::string, std::shared_ptr<MXKDeepCourse>>& LVMClassesViewModel::deepCoursesByIdentifier() {
  // Built on first use and kept until the controller announces a change. Absent courses give an
  // empty index, not a retry on each call, and of two courses with one identifier the later wins.
  // The returned reference must not be held across an update, which destroys the map.
  if (!deepCoursesByIdentifier_) {
    deepCoursesByIdentifier_.emplace();
    if (const auto& deep = coursesController_->deepCourses())
      for (const auto& course : *deep)
        if (course && course->course()) (*deepCoursesByIdentifier_)[lvmIdentifierString(course->course()->courseIdentifier())] = course;
  }
  return *deepCoursesByIdentifier_;
}

bool LVMClassesViewModel::containsClassForIdentifier(const FWFControlGroupIdentifierRef& identifier) {
  return identifier && deepCoursesByIdentifier().count(lvmIdentifierString(identifier)) > 0;
}

std::int64_t LVMClassesViewModel::backgroundCollectionType() const { return coursesController_->isVSM() ? 1 : 0; }

const std::vector<std::shared_ptr<MXKLocation>>& LVMClassesViewModel::locations() const {
  return coursesController_->locations();
}

std::shared_ptr<LVMConcreteClassCardViewModel> LVMClassesViewModel::makeCard(const std::shared_ptr<MXKDeepCourse>& deepCourse,
                                                                             std::int64_t backgroundCollectionType) {
  // A course without a location asks the controller with null. The const is cast away only to fit
  // the type of that call's parameter.
  std::shared_ptr<MXKLocation> location;
  if (const auto& courseLocation = deepCourse->course()->location())
    location = std::const_pointer_cast<MXKLocation>(courseLocation);
  auto card = std::make_shared<LVMConcreteClassCardViewModel>(deepCourse, backgroundCollectionType, requestPerformer_,
                                                              coursesController_->areMentorixsModifiableForLocation(location));
  // The card refers back to the list weakly, as the list already owns the card.
  card->setDelegate(std::weak_ptr<LVMConcreteClassCardViewModelDelegate>(sharedAs<LVMClassesViewModel>()));
  return card;
}

// The engine pairs courses with published cards by identifier string, so a course that is already
// shown keeps its card object and only an unknown one gets a new card. The background type is
// captured by value, so a changed type reaches new cards only through a new engine.
std::unique_ptr<LVMClassesViewModel::Engine> LVMClassesViewModel::makeDifferenceEngine(
    std::int64_t newCardBackgroundCollectionType) {
  auto weak = weakAs<LVMClassesViewModel>();
  auto configuration = Engine::Configuration::configurationWithIncomingItemsIdentifierFunctionPublishedItemsIdentifierFunction(
      [](const std::shared_ptr<MXKDeepCourse>& deep) { return lvmIdentifierString(deep->course()->courseIdentifier()); },
      [](const CardRef& card) { return lvmIdentifierString(card->courseIdentifier()); });
  configuration.setLiftingFunction([weak, newCardBackgroundCollectionType](const std::shared_ptr<MXKDeepCourse>& deep) -> CardRef {
    // The engine belongs to the list and holds this function, so the list is captured weakly to
    // avoid a cycle. A lifting function has to return a card, hence an assertion here where the
    // update block can simply answer false.
    auto self = weak.lock();
    PF_ASSERT(self != nullptr, "the classes list went during its own update");
    return self->makeCard(deep, newCardBackgroundCollectionType);
  });
  configuration.setUpdateBlock([weak](const CardRef& published, const std::shared_ptr<MXKDeepCourse>& deep) {
    auto self = weak.lock();
    auto card = std::dynamic_pointer_cast<LVMConcreteClassCardViewModel>(published);
    if (!self || !card) return false;
    // The new course is first read into a temporary card, whose contents then go into the
    // published one, so whoever holds the published card sees it change in place. Its background
    // type and edit mode are taken from the old card, because the course does not supply them.
    auto fresh = self->makeCard(deep, card->backgroundCollectionType());
    fresh->setCollectionEditing(card->isCollectionEditing());
    const std::string before = card->name();
    card->updateFromClassCardViewModel(*fresh);
    // Reports a change of name, which is what lvmAlphabetical compares: "Algebra" becoming
    // "Algebra II" answers true, a new mascot alone answers false.
    return card->name() != before;
  });
  return std::make_unique<Engine>(classViewModels_, std::move(configuration));
}

// Whatever the courses controller changed (one call per key it announces)
// reaches the keys computed from it as one change.
void LVMClassesViewModel::updateCoursesFromCoursesController() {
  // "@courses" is not a key to read but a source that the derived keys in observableKeys depend
  // on. The work sits in a function of its own so that its early return cannot skip the closing
  // sourceDidChange.
  auto batch = keys_.batch();
  keys_.sourceWillChange("@courses");
  applyCoursesFromCoursesController();
  keys_.sourceDidChange("@courses");
}

void LVMClassesViewModel::applyCoursesFromCoursesController() {
  // This may already add or remove the ghost card when the flag changes, so the steps below test
  // for it and do not assume either state.
  setCanCreateClass(coursesController_->supportsClassCreation());
  set<bool>("requireLocations", requireLocations_, coursesController_->shouldRequireLocationForCourses());
  set<bool>("showCourseSubtitles", showCourseSubtitles_, coursesController_->shouldUseCourseSubtitles());
  // The engine made at the start gives new cards background type 0. Once the fetch is finished the
  // type follows the controller, so the engine is remade before a card is built from it.
  if (coursesController_->didFinishFetch()) differenceEngine_ = makeDifferenceEngine(backgroundCollectionType());
  set<bool>("didFetch", didFetch_, coursesController_->didFinishFetch());
  // Until the first fetch has finished only the flags above are taken over. Merging earlier would
  // persist an order before the stored one had been read.
  if (!restorePersistedOrderIfNeeded()) return;
  // The ghost card has to go before the sort type is worked out and the engine runs: the
  // comparators cast cards to the concrete type, and the engine matches cards to courses, of which
  // the ghost has none.
  if (hasGhostCell()) popGhostCell();

  Engine::Configuration configuration = differenceEngine_->configuration();
  // Read from the cards as they stand before the merge, because the order now on screen decides
  // how new courses are placed.
  const SortType sortType = currentSortType();
  switch (sortType) {
    case SortType::modifiabilityAlpha: configuration.setPublishedItemsComparator(lvmModifiabilityAlpha); break;
    case SortType::modifiability: configuration.setPublishedItemsComparator(lvmModifiability); break;
    case SortType::alphabetical: configuration.setPublishedItemsComparator(lvmAlphabetical); break;
    // Without a comparator the incoming order decides, which is why it is rearranged below for
    // this case alone.
    case SortType::teachersOwn: configuration.setPublishedItemsComparator(nullptr); break;
  }
  differenceEngine_ = std::make_unique<Engine>(classViewModels_, std::move(configuration));
  std::vector<std::shared_ptr<MXKDeepCourse>> incoming =
      coursesController_->deepCourses().value_or(std::vector<std::shared_ptr<MXKDeepCourse>>{});
  // The engine and the ranking below both dereference the course and its identifier, so entries
  // lacking either are dropped first.
  std::erase_if(incoming, [](const auto& deep) { return !deep || !deep->course() || !deep->course()->courseIdentifier(); });
  if (sortType == SortType::teachersOwn) {
    // The engine keeps the incoming order: hand it the cards' own order,
    // new courses after them, so the teacher's order survives every update.
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < classViewModels_.count(); ++i)
      position.emplace(lvmIdentifierString(classViewModels_[i]->courseIdentifier()), i);
    // Courses without a card rank at position.size(), behind all the known ones, and the stable
    // sort keeps them in the controller's order. With cards B, A and incoming A, C, B, the ranks
    // are 1, 2 and 0, so the engine receives B, A, C.
    auto rank = [&](const std::shared_ptr<MXKDeepCourse>& deep) {
      auto found = position.find(lvmIdentifierString(deep->course()->courseIdentifier()));
      return found == position.end() ? position.size() : found->second;
    };
    std::stable_sort(incoming.begin(), incoming.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  }
  differenceEngine_->updateWithNewArray(incoming);

  // An empty list gets no ghost card, since shouldShowAddClassButton covers that state. In edit
  // mode the ghost stays away; if the next line ends edit mode, updateGhostCard adds it, so it is
  // not pushed twice.
  if (classViewModels_.count() > 0 && canCreateClass_ && !editing_) pushGhostCell();
  if (editing_ && !canEditClasses()) setEditing(false);
  persistOrder();
}

// The sort type is not stored anywhere but inferred from the cards' present order, strictest
// first. In VSM mode, unmodifiable Biology, unmodifiable Art, then modifiable Chemistry fails
// modifiabilityAlpha, because Art should precede Biology, but passes modifiability.
LVMClassesViewModel::SortType LVMClassesViewModel::currentSortType() const {
  const auto& cards = classViewModels_.array();
  const bool vsm = coursesController_->isVSM();
  auto sorted = [&](PFComparisonResult (*comparator)(const CardRef&, const CardRef&)) {
    return lsk_isSortedByComparator(cards, comparator);
  };
  if (vsm && sorted(lvmModifiabilityAlpha)) return SortType::modifiabilityAlpha;
  if (vsm && sorted(lvmModifiability)) return SortType::modifiability;
  // Outside VSM mode, where classes can be created, even an alphabetical list counts as the
  // teacher's own order. A new class then lands at the end and is not sorted in among the others.
  if (sorted(lvmAlphabetical) && (!coursesController_->supportsClassCreation() || vsm)) return SortType::alphabetical;
  return SortType::teachersOwn;
}

// Runs to completion once in the list's life and answers true from then on. False means the fetch
// has not finished, and the caller must leave the cards alone.
bool LVMClassesViewModel::restorePersistedOrderIfNeeded() {
  if (initialIntegrationDone_) return true;
  if (!coursesController_->didFinishFetch()) return false;
  std::vector<CardRef> cards;
  for (const auto& identifier : orderPersister_->orderedIdentifiers()) {
    // Persisted identifiers whose course no longer exists are passed over. Courses that were never
    // persisted are not handled here; the merge that follows adds them.
    if (!identifier) continue;
    auto found = deepCoursesByIdentifier().find(lvmIdentifierString(identifier));
    if (found == deepCoursesByIdentifier().end()) continue;
    cards.push_back(makeCard(found->second, backgroundCollectionType()));
  }
  // The indexes below run from 0 to the number of cards less one, which fits only an empty array.
  PF_ASSERT(classViewModels_.count() == 0, "Expected order restoration to be the first insertions into the array");
  if (!cards.empty()) {
    PFIndexSet indexes;
    for (std::size_t i = 0; i < cards.size(); ++i) indexes.addIndex(i);
    classViewModels_.insertObjectsAtIndexes(std::move(cards), indexes);
  }
  // Set even when nothing was restored, so that a first run with no stored order still goes on to
  // the merge.
  initialIntegrationDone_ = true;
  return true;
}

// The ghost card is left out because it stands for no course and could not be matched when the
// order is restored.
void LVMClassesViewModel::persistOrder() {
  std::vector<FWFControlGroupIdentifierRef> identifiers;
  for (const auto& card : classViewModels_.array())
    if (!card->isNewClassGhostCard()) identifiers.push_back(card->courseIdentifier());
  orderPersister_->setOrderedIdentifiers(identifiers);
}

// --- The ghost card and edit mode.

const std::shared_ptr<LVMGhostCardViewModel>& LVMClassesViewModel::ghostCellViewModel() {
  // One ghost card is made and used again each time, so its identity stays the same as it comes
  // and goes.
  if (!ghostCard_) ghostCard_ = std::make_shared<LVMGhostCardViewModel>();
  return ghostCard_;
}

bool LVMClassesViewModel::hasGhostCell() const {
  // Only the last card is looked at, because pushGhostCell inserts at the end. Code that puts
  // cards after the ghost would hide it from this test.
  return classViewModels_.count() > 0 && classViewModels_.array().back()->isNewClassGhostCard();
}

void LVMClassesViewModel::pushGhostCell() {
  PF_ASSERT(!hasGhostCell(), "Should not call push ghost cell when a ghost cell is already present");
  classViewModels_.insertObjectAtIndex(ghostCellViewModel(), classViewModels_.count());
}

void LVMClassesViewModel::popGhostCell() {
  PF_ASSERT(hasGhostCell(), "Should not call pop ghost cell when no ghost cell is present");
  classViewModels_.removeObjectAtIndex(classViewModels_.count() - 1);
}

// Brings the ghost card in line with the flags and may be called at any time: each branch checks
// hasGhostCell first, so the assertions in push and pop hold and a second call changes nothing. An
// empty list gets no ghost.
void LVMClassesViewModel::updateGhostCard() {
  if (canCreateClass_ && !editing_ && classViewModels_.count() > 0 && !hasGhostCell()) pushGhostCell();
  else if (hasGhostCell() && (!canCreateClass_ || editing_)) popGhostCell();
}

void LVMClassesViewModel::setCanCreateClass(bool value) {
  if (value == canCreateClass_) return;
  setValueAnnouncing("canCreateClass", canCreateClass_, value);
  if (classViewModels_.count() > 0) updateGhostCard();
}

void LVMClassesViewModel::setEditing(bool editing) {
  // Edit mode and the ghost card leaving with it are one change of the toolbar.
  auto batch = keys_.batch();
  // The flag changes first because updateGhostCard decides by editing_.
  set<bool>("editing", editing_, editing);
  updateGhostCard();
}

void LVMClassesViewModel::toggleEditing() {
  auto batch = keys_.batch();
  setEditing(!editing_);
  // editing_ is read after setEditing, so the cards get the new value. On entering edit mode the
  // ghost has already left and is not told; on leaving it is back and receives false with the
  // rest.
  for (const auto& card : classViewModels_.array()) card->setCollectionEditing(editing_);
}

// Only the cards change here, not the array, so the array's own announcements do not cover it.
// canEditClasses therefore names "@reordering" as a source, and both reordering methods must
// bracket their loops with it.
void LVMClassesViewModel::startReorderingClassCards() {
  auto batch = keys_.batch();
  keys_.sourceWillChange("@reordering");
  for (const auto& card : classViewModels_.array()) card->setCollectionReordering(true);
  keys_.sourceDidChange("@reordering");
}

void LVMClassesViewModel::finishReorderingClassCards() {
  auto batch = keys_.batch();
  keys_.sourceWillChange("@reordering");
  for (const auto& card : classViewModels_.array()) card->setCollectionReordering(false);
  keys_.sourceDidChange("@reordering");
}

// False for an empty list or one whose cards are all uneditable. applyCoursesFromCoursesController
// then ends edit mode, and rightItems disables the edit item.
bool LVMClassesViewModel::canEditClasses() const {
  return std::any_of(classViewModels_.array().begin(), classViewModels_.array().end(),
                     [](const CardRef& card) { return !card->isNewClassGhostCard() && card->isEditable(); });
}

void LVMClassesViewModel::setVisible(bool visible) {
  if (visible == visible_) return;
  setValueAnnouncing("visible", visible_, visible);
  // The caching assertion is held exactly while the list is visible. Testing the pointer as well
  // as the flag keeps it to one assertion, cancelled once.
  if (visible_ && !cachingAssertion_) {
    lvm_lessonaryGeneral().info("Classes view model is taking a class session controller caching assertion");
    cachingAssertion_ = LVM::WB()->classSessionControllerCaching()->startCachingClassSessionControllers();
  } else if (!visible_ && cachingAssertion_) {
    lvm_lessonaryGeneral().info("Classes view model is canceling its class session controller caching assertion");
    cachingAssertion_->cancel();
    cachingAssertion_ = nullptr;
  }
}

void LVMClassesViewModel::setShouldAddNewCourse(bool value) { set<bool>("shouldAddNewCourse", shouldAddNewCourse_, value); }
void LVMClassesViewModel::startCreatingCourse() { set<bool>("creatingCourse", creatingCourse_, true); }
void LVMClassesViewModel::finishCreatingCourse() { set<bool>("creatingCourse", creatingCourse_, false); }

// --- Moving cards.

void LVMClassesViewModel::moveClassViewModelsToBeforeIndex(const std::vector<CardRef>& cards, std::size_t index) {
  // The index refers to the array as it is before anything is taken out, so the moved cards that
  // lie below it are counted in order to correct it later. Moving A and C before index 3 of A, B,
  // C, D records 0 and 2 and counts two below.
  PFIndexSet recorded;
  std::size_t below = 0;
  const auto& array = classViewModels_.array();
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (std::find(cards.begin(), cards.end(), array[i]) == cards.end()) continue;
    PF_ASSERT(!array[i]->isNewClassGhostCard(), "clients aren't allowed to move the ghost card");
    recorded.addIndex(i);
    if (i < index) ++below;
  }
  // The cards go in as the caller ordered them, not as they stood in the array: passing C, A
  // places C ahead of A. The checks against array come before the removal, since it refers to the
  // live contents.
  std::vector<CardRef> moving;
  for (const auto& card : cards) {
    PF_ASSERT(std::dynamic_pointer_cast<LVMConcreteClassCardViewModel>(card) != nullptr,
              "unexpected view model type; expected LVMConcreteClassCardViewModel, got %@", card->className());
    PF_ASSERT(std::find(array.begin(), array.end(), card) != array.end(), "Must provide a known class card");
    moving.push_back(card);
  }
  classViewModels_.removeObjectsAtIndexes(recorded);
  // In the example above, 3 less 2 gives 1 in the remaining B, D, and the result is B, A, C, D.
  // The subtraction cannot wrap, because at most index cards lie below index. An index past the
  // end is cut to the end: 10 with one of four cards moving gives min(9, 3), which is 3.
  const std::size_t at = std::min(index - below, classViewModels_.count());
  PFIndexSet indexes;
  for (std::size_t i = 0; i < moving.size(); ++i) indexes.addIndex(at + i);
  classViewModels_.insertObjectsAtIndexes(std::move(moving), indexes);
  persistOrder();
}

// Unlike moveClassViewModelsToBeforeIndex, this passes the index on as it is, without correcting
// for the card being taken out first. The new order is still persisted.
void LVMClassesViewModel::silentlyMoveClassCardViewModelToIndex(const CardRef& card, std::size_t index) {
  PF_ASSERT(std::dynamic_pointer_cast<LVMConcreteClassCardViewModel>(card) != nullptr, "expected %@, got %@",
            "LVMConcreteClassCardViewModel", card ? card->className() : std::string("nothing"));
  const auto& array = classViewModels_.array();
  auto found = std::find(array.begin(), array.end(), card);
  PF_ASSERT(found != array.end(), "Must provide a known class card");
  classViewModels_.silentlyMoveObjectAtIndexToIndex(static_cast<std::size_t>(found - array.begin()), index);
  persistOrder();
}

PFIndexSet LVMClassesViewModel::validDropIndexes() const {
  PFIndexSet indexes;
  // The ghost card's place is no drop target: three classes and a ghost give 0, 1 and 2. Without
  // classes the set is empty.
  const std::size_t count = hasGhostCell() ? classViewModels_.count() - 1 : classViewModels_.count();
  for (std::size_t i = 0; i < count; ++i) indexes.addIndex(i);
  return indexes;
}

// --- Texts and toolbar.

std::string LVMClassesViewModel::title() const { return LVMLocalizedString("Classes", "Title of the classes screen"); }
std::string LVMClassesViewModel::noClassesLabelText() const {
  return LVMLocalizedString("No Classes", "The classes screen has no class");
}
std::string LVMClassesViewModel::createClassLabelText() const {
  return LVMLocalizedString("Create Class", "Button that creates a class");
}

// Waiting for didFetch_ keeps the label away while an empty list may only mean that nothing has
// arrived yet. shouldShowAddClassButton applies the same two tests but requires that classes can
// be created, so after an update at most one of the two shows.
bool LVMClassesViewModel::isNoClassesLabelVisible() const {
  const auto& deep = coursesController_->deepCourses();
  return (!deep || deep->empty()) && !coursesController_->supportsClassCreation() && didFetch_;
}

bool LVMClassesViewModel::shouldShowAddClassButton() const {
  const auto& deep = coursesController_->deepCourses();
  return canCreateClass_ && (!deep || deep->empty()) && didFetch_;
}

// The list owns these items and their actions, so the actions hold it weakly. The teacher item
// starts without an icon, which the observer in startObserving supplies. The add and edit items
// are not enabled here because rightItems sets their state each time they are shown.
void LVMClassesViewModel::buildToolbarItems() {
  auto weak = weakAs<LVMClassesViewModel>();
  editMentorixItem_ = LVMNavigationToolbarButtonItemViewModel::itemWithIdentifier(kEditMentorixItemIdentifier, "", nullptr, 0, 0, [weak] {
    if (auto self = weak.lock()) self->showTeacherInfo();
  });
  editMentorixItem_->setEnabled(true);
  editMentorixItem_->setAccessibilityString(LVMLocalizedString("Teacher Info", "The teacher button"));
  addItem_ = LVMNavigationToolbarButtonItemViewModel::itemWithIdentifier(
      kAddItemIdentifier, "", MXKImages::systemImageNamed("plus"), 0, 0, [weak] {
        if (auto self = weak.lock()) self->setShouldAddNewCourse(true);
      });
  addItem_->setAccessibilityString(createClassLabelText());
  editItem_ = LVMNavigationToolbarButtonItemViewModel::itemWithIdentifier(
      kEditItemIdentifier, LVMLocalizedString("Edit", "Starts editing the classes"), nullptr, 1, 0, [weak] {
        if (auto self = weak.lock()) self->toggleEditing();
      });
  doneItem_ = LVMNavigationToolbarButtonItemViewModel::itemWithIdentifier(
      kDoneItemIdentifier, LVMLocalizedString("Done", "Ends editing the classes"), nullptr, 1, 0, [weak] {
        if (auto self = weak.lock()) self->toggleEditing();
      });
  doneItem_->setEnabled(true);
}

std::vector<std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>> LVMClassesViewModel::rightItems() {
  std::vector<std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>> items;
  // The teacher item depends on the platform and on edit mode but not on class creation, so it is
  // added before the early return below.
  if (!editing_ && lvm_isDeskonKestrix()) items.push_back(editMentorixItem_);
  if (!canCreateClass_) return items;
  if (editing_) {
    items.push_back(doneItem_);
    return items;
  }
  // Reading the items also refreshes their state, and writing only on a difference spares an
  // unchanged item. canCreateClass_ is true at this point, so the add item can only be switched on
  // here.
  if (addItem_->isEnabled() != canCreateClass_) addItem_->setEnabled(canCreateClass_);
  if (editItem_->isEnabled() != canEditClasses()) editItem_->setEnabled(canEditClasses());
  items.push_back(addItem_);
  items.push_back(editItem_);
  return items;
}

bool LVMClassesViewModel::canPerformAction(MenuAction action) {
  // Menu actions follow the toolbar, so an item missing from it, such as the add item in edit
  // mode, makes its action unavailable. The call also has to come first because it refreshes the
  // enabled state tested below.
  const auto items = rightItems();
  switch (action) {
    case MenuAction::createClass:
      return std::find(items.begin(), items.end(), addItem_) != items.end() && addItem_->isEnabled() &&
             !addItem_->isHidden();
    case MenuAction::showTeacherInfo:
      return std::find(items.begin(), items.end(), editMentorixItem_) != items.end();
  }
  return false;
}

// Goes through the toolbar item, so that menu and toolbar share the action that sets
// shouldAddNewCourse. No request is sent at this stage.
void LVMClassesViewModel::createClass() { addItem_->select(); }
void LVMClassesViewModel::showTeacherInfo() {
  if (mentorixButtonViewModel_) mentorixButtonViewModel_->select();
}

std::shared_ptr<LVMNewCourseEditorViewModel> LVMClassesViewModel::viewModelForNewClass() {
  // A vector of pointers to MXKLocation does not convert to one of pointers to const, so the
  // pointers are copied into a new vector.
  std::vector<std::shared_ptr<const MXKLocation>> locations(coursesController_->locations().begin(),
                                                            coursesController_->locations().end());
  auto editor = LVMNewCourseEditorViewModel::make(backgroundCollectionType(), requireLocations_, showCourseSubtitles_,
                                                  coursesController_->isVSM(), locations);
  // The editor saves through this list, in classEditorViewModelCreateCourse. The settings passed
  // above are those of this moment; an open editor is not updated here when they change.
  editor->setDelegate(std::weak_ptr<LVMNewCourseEditorViewModelDelegate>(sharedAs<LVMClassesViewModel>()));
  return editor;
}

std::shared_ptr<LVMAlertViewModel> LVMClassesViewModel::deleteAlertForClassNames(std::vector<std::string> names) const {
  // VSM deletions reach beyond this teacher, so they get an alert of their own that also names the
  // organization. Only the alert is built here; the deletion itself starts in
  // classCardViewModelWantsDeletion.
  if (coursesController_->isVSM())
    return std::make_shared<LVMConcreteDeleteVSMCourseAlertViewModel>(std::move(names), coursesController_->organizationName());
  return std::make_shared<LVMConcreteDeleteAdhocCourseAlertViewModel>(std::move(names));
}

// --- Cards' requests.

void LVMClassesViewModel::classCardViewModelWantsStartClass(LVMConcreteClassCardViewModel& card) {
  // In edit mode a request from a card to start its class is ignored.
  if (editing_) return;
  auto viewModel = LVM::WB()->classSessionStarting()->makeClassSessionViewModelFor(card.courseIdentifier());
  if (auto delegate = delegate_.lock()) delegate->classesViewModelWantsTransitionToClassSessionViewModel(*this, viewModel);
}

void LVMClassesViewModel::classCardViewModelWantsToPresentDestructiveAlert(std::shared_ptr<LVMDestructiveAlertViewModel> alert) {
  if (auto delegate = presentationDelegate_.lock()) delegate->classesViewModelWantsToPresentDestructiveAlert(*this, alert);
}

// The common path for deleting, saving and creating: the request becomes an operation on the
// background queue, and done gets the ended operation, whose error tells the outcome. If the list
// has gone by then, done is not called, and neither is an editor's completion inside it.
void LVMClassesViewModel::perform(std::shared_ptr<KXTTaskRequest> request,
                                  std::function<void(LVMClassesViewModel&, const std::shared_ptr<KXTOperation>&)> done) {
  std::shared_ptr<KXTOperation> operation = requestPerformer_->operationForRequest(std::move(request));
  auto weak = weakAs<LVMClassesViewModel>();
  // Attached before the operation is queued, so that one which finishes at once is not missed.
  operation->addTargetSelectorForOperationEvents(
      sharedAs<LVMClassesViewModel>(),
      [weak, done = std::move(done)](const std::shared_ptr<KXTOperation>& ended) {
        if (auto self = weak.lock()) done(*self, ended);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMClassesViewModel::classCardViewModelWantsDeletion(LVMConcreteClassCardViewModel& card) {
  // Comes before the request is queued, so it takes effect whether or not the deletion succeeds.
  LVM::WB()->classSessionStarting()->extinguishFlameFor(card.courseIdentifier());
  auto request = std::make_shared<MXKDeleteCourseRequest>();
  request->setCourseIdentifier(card.courseIdentifier());
  perform(request, [](LVMClassesViewModel& self, const std::shared_ptr<KXTOperation>& operation) {
    PFErrorRef error = operation->error();
    if (!error) return;  // the card goes with the next courses update
    // The list owns the alert through errorAlertViewModel_, and the alert keeps this action, so a
    // strong capture would be a cycle. The action sets the key back to null and announces it,
    // which is how observers learn that the alert is over.
    std::weak_ptr<LVMClassesViewModel> weak = self.weakAs<LVMClassesViewModel>();
    auto alert = std::make_shared<LVMConcreteErrorAlertViewModel>(
        LVMLocalizedString("Failed to Delete Class", "Title of the alert of a failed class deletion"),
        MXKPlatformLocalizedErrorDescription(error), [weak] {
          if (auto list = weak.lock()) list->setValueAnnouncing("errorAlertViewModel", list->errorAlertViewModel_, nullptr);
        });
    self.setValueAnnouncing("errorAlertViewModel", self.errorAlertViewModel_,
                            std::shared_ptr<LVMErrorAlertViewModel>(std::move(alert)));
  });
}

void LVMClassesViewModel::classEditorViewModelWantsSave(LVMConcreteClassCardViewModel& card,
                                                        LVMConcreteClassCardViewModelDelegate::Completion completion) {
  auto request = std::make_shared<MXKUpdateCourseRequest>();
  request->setCourseIdentifier(card.courseIdentifier());
  request->setCourseName(card.name());
  request->setCourseSubtitle(card.subtitleToWriteOnUpdate());
  request->setCourseDescription(card.descriptionToWriteOnUpdate());
  request->setCourseBackgroundName(card.backgroundName());
  // A card without a mascot sends no image name, and its absence is tested before the pointer is
  // followed.
  request->setCourseMascotImageName(card.mascot() ? std::optional(card.mascot()->imageName()) : std::nullopt);
  request->setMentorixIdentifiers(card.mentorixIdentifiersToWriteOnUpdate());
  // The editor hears of the outcome once the daemon answered, in either mode.
  perform(request, [completion = std::move(completion)](LVMClassesViewModel&, const std::shared_ptr<KXTOperation>& operation) {
    // The error is logged here and also handed on. On success the completion gets a null error,
    // and a caller may pass no completion at all.
    if (operation->error())
      lvm_lessonaryGeneral().error("Failed to update a class: %{public}@", operation->error()->verboseDescription());
    if (completion) completion(operation->error());
  });
}

// No card is added here. A created course gets its card from the engine's lifting function in a
// later courses update, and the completion only reports whether the request went through.
void LVMClassesViewModel::classEditorViewModelCreateCourse(LVMNewCourseEditorViewModel& editor,
                                                           LVMNewCourseEditorViewModelDelegate::Completion completion) {
  auto request = std::make_shared<MXKCreateCourseRequest>(
      editor.name(), editor.subtitle(), std::string(), editor.backgroundName(),
      editor.mascot() ? std::optional(editor.mascot()->imageName()) : std::nullopt, std::vector<std::string>{},
      std::vector<std::string>{}, editor.hasLocation() ? editor.locationIdentifier() : std::nullopt);
  perform(request, [completion = std::move(completion)](LVMClassesViewModel&, const std::shared_ptr<KXTOperation>& operation) {
    if (operation->error())
      lvm_lessonaryGeneral().error("Failed to create a class: %{public}@", operation->error()->verboseDescription());
    if (completion) completion(operation->error());
  });
}

// --- Observation.

const LVMObservableKeyTable& LVMClassesViewModel::observableKeys() {
  using List = LVMClassesViewModel;
  // Built once and shared by all lists, which is why the readers take the list as an argument and
  // capture nothing. Names beginning with "@" are sources bracketed by the methods above, not keys
  // to read. A derived key must name each source it reads from, or its observers miss a change.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<List>()
          // Stored.
          .key("classViewModels", [](const List& list) { return list.classViewModels_.value(); })
          .key("editing", &List::isEditing)
          .key("didFetch", &List::didFetch)
          .key("canCreateClass", &List::canCreateClass)
          .key("requireLocations", &List::doesRequireLocations)
          .key("showCourseSubtitles", &List::shouldShowCourseSubtitles)
          .key("visible", &List::isVisible)
          .key("shouldAddNewCourse", &List::shouldAddNewCourse)
          .key("creatingCourse", &List::isCreatingCourse)
          .key("errorAlertViewModel", &List::errorAlertViewModel)
          .key("title", &List::title)
          .key("noClassesLabelText", &List::noClassesLabelText)
          .key("createClassLabelText", &List::createClassLabelText)
          // Derived. The courses controller is read directly: "@courses" is
          // every update from it, and canCreateClass and didFetch are its
          // values, copied only inside that update.
          .key("canEditClasses", &List::canEditClasses, {"classViewModels", "@reordering", "@courses"})
          // Reading the items brings the add and edit items' enabled state up
          // to date, as the toolbar does when it redraws.
          .key("rightItems", [](const List& list) { return const_cast<List&>(list).rightItems(); },
               {"editing", "canEditClasses", "classViewModels", "@courses"})
          .key("noClassesLabelVisible", &List::isNoClassesLabelVisible, {"classViewModels", "@courses"})
          .key("shouldShowAddClassButton", &List::shouldShowAddClassButton,
               {"classViewModels", "@courses"})
          .keyWhenDiffers("backgroundCollectionType", &List::backgroundCollectionType, {"@courses"})
          .keyWhenDiffers("locations", &List::locations, {"@courses"})
          .done("LVMClassesViewModel");
  return table;
}

PFValue LVMClassesViewModel::valueForKey(std::string_view key) const {
  // The table is asked first, and keys it does not know go to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMClassesViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Being asked is used as the sign that the key is about to be observed, and keys_ is told. The
  // answer is empty because dependencies are kept in the table, and naming them here too would
  // describe them twice.
  keys_.keyWillBeObserved(key);
  return {};
}
