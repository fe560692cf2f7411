/*
 * Ties one running class to its live agenda, its flame, its session properties and the windows
 * that show them. Opening a document creates the agenda through the maker or hands the document to
 * the agenda already there; the agenda then calls back through the delegate method to have its
 * window shown. Window work first looks for a suitable open window and asks for a new one only
 * when there is none. The flame, the properties and the invite provider are made on first read,
 * from the controller given at construction.
 */
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"

#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/windows/LVMScreenWindows.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/session/invite/LVMInviteStudentsActionViewModel.h"
#include "LessonaryViewModelKit/session/lifecycle/LVMClassSessionControllerBackedFlameAnalyticsReporter.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionProperties.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"

namespace {
// The first of the app's windows that shows a class's live agenda; none once
// the app's windows are going.
std::shared_ptr<LVMWindow> lvmFirstAgendaDetailWindow(const std::weak_ptr<LVMWindowPrimitives>& primitives) {
  // The strong pointer is held through the whole search, so the window list cannot go while it is
  // walked.
  auto windows = primitives.lock();
  if (!windows) return nullptr;
  for (const auto& window : windows->windows()) {
    auto kind = window->kind();
    // A window may have no kind, so that is tested before the variant is looked at.
    if (kind && std::holds_alternative<LVMWindowKind::AgendaDetail>(kind->value)) return window;
  }
  return nullptr;
}
}  // namespace

LVMClassSessionWhiteboard::LVMClassSessionWhiteboard(const FWFControlGroupIdentifierRef&,
                                                     std::shared_ptr<PFOperationQueue> classSessionLifecycleSerialQueue,
                                                     std::shared_ptr<MXKClassSessionController> classSessionController,
                                                     LVMLiveAgenda::Maker liveAgendaMaker)
    : classSessionController_(std::move(classSessionController)),
      classSessionLifecycleSerialQueue_(std::move(classSessionLifecycleSerialQueue)),
      liveAgendaMaker_(std::move(liveAgendaMaker)),
      windowPrimitives_(LVM::P()->windowPrimitives()) {
  // The checks read the members because the arguments have been moved from by now. A missing maker
  // is accepted here and matters only when the first document opens.
  PF_PARAMETER_ASSERT(classSessionController_ != nullptr);
  PF_PARAMETER_ASSERT(classSessionLifecycleSerialQueue_ != nullptr);
}

LVMClassSessionWhiteboard::~LVMClassSessionWhiteboard() {
  // The agenda window goes with the class's hub; nobody observes a dying
  // object, so the live agenda is simply dropped. The windows are reached
  // weakly: the last holder of this whiteboard may be a window the app is
  // tearing down with its window list, even at exit.
  liveAgenda_ = nullptr;
  if (auto window = lvmFirstAgendaDetailWindow(windowPrimitives_)) window->close();
}

const FWFControlGroupIdentifierRef& LVMClassSessionWhiteboard::courseIdentifier() const {
  const auto& identifier = classSessionController_->courseIdentifier();
  PF_ASSERT(identifier != nullptr, "LVMClassSessionWhiteboard: the controller has no course identifier");
  return identifier;
}

const std::shared_ptr<LVMClassSessionFlame>& LVMClassSessionWhiteboard::flame() {
  // Only null counts as unmade: a flame given to setFlame before the first read is used as it is,
  // and setting null makes the next read build a new one.
  if (!flame_)
    flame_ = std::make_shared<LVMClassSessionFlame>(
        courseIdentifier(), classSessionLifecycleSerialQueue_,
        std::make_shared<LVMClassSessionControllerBackedFlameAnalyticsReporter>(
            classSessionController_, LVMClassSessionControllerBackedFlameAnalyticsReporter::Statistics::shared()));
  return flame_;
}

const std::shared_ptr<LVMClassSessionProperties>& LVMClassSessionWhiteboard::sessionProperties() {
  // Uses make(), since that is where the properties subscribe to the controller's course.
  if (!sessionProperties_) sessionProperties_ = LVMClassSessionProperties::make(classSessionController_);
  return sessionProperties_;
}

void LVMClassSessionWhiteboard::setLiveAgenda(std::shared_ptr<LVMLiveAgenda> liveAgenda) {
  // Announces the change, so use this and not a plain assignment while the whiteboard is in use.
  setValueAnnouncing("liveAgenda", liveAgenda_, std::move(liveAgenda));
}

const LVMObservableKeyTable& LVMClassSessionWhiteboard::observableKeys() {
  using Whiteboard = LVMClassSessionWhiteboard;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Whiteboard>()
                                                 .key("liveAgenda", &Whiteboard::liveAgenda)
                                                 .done("LVMClassSessionWhiteboard");
  return table;
}

PFValue LVMClassSessionWhiteboard::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMClassSessionWhiteboard::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

void LVMClassSessionWhiteboard::openLiveAgendaDocument(const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(document != nullptr);
  if (liveAgenda_) {
    // Documents are compared by identity. Opening A creates the agenda, opening A again only
    // closes the extra open, and opening B passes B to the same agenda. The agenda object stays,
    // so this path announces no "liveAgenda" change.
    if (liveAgenda_->liveAgendaDocument() != document) return liveAgenda_->setLiveAgendaDocument(document);
    // The app opened the document once more: give the surplus open back.
    document->closeCompletion([](bool success) {
      if (!success) mxk_lessonaryGeneral().error("Failed to close live agenda document in whiteboard");
    });
    return;
  }
  // Reached only without a live agenda, so switching documents never needs the maker.
  PF_ASSERT(static_cast<bool>(liveAgendaMaker_), "LVMClassSessionWhiteboard: no live agenda maker was handed in");
  const auto& groups = classSessionController_->groupsController();
  const auto& smartGroups = classSessionController_->smartGroupsController();
  PF_ASSERT(groups != nullptr && smartGroups != nullptr,
            "LVMClassSessionWhiteboard: the controller has no groups or smart-groups controller");
  auto liveAgenda = liveAgendaMaker_(document, groups, smartGroups, sessionProperties());
  PF_ASSERT(liveAgenda != nullptr, "LVMClassSessionWhiteboard: the live agenda maker made nothing");
  // Set before the agenda is published, so observers told of it find it with its delegate. weakAs
  // needs the whiteboard to be owned by a shared pointer.
  liveAgenda->setDelegate(weakAs<LVMClassSessionWhiteboard>());
  setLiveAgenda(std::move(liveAgenda));
}

void LVMClassSessionWhiteboard::closeAgenda() {
  // The agenda goes first, so a summon that arrives while the window closes finds none and does
  // nothing.
  setLiveAgenda(nullptr);
  dismissAgendaWindow();
}

void LVMClassSessionWhiteboard::dismissAgendaWindow() {
  if (auto window = lvmFirstAgendaDetailWindow(windowPrimitives_)) window->close();
}

void LVMClassSessionWhiteboard::summonAgendaWindow() {
  // An agenda without items gets no window and does not bring an open one forward.
  if (!liveAgenda_ || !liveAgenda_->hasItems()) return;
  if (auto window = lvmFirstAgendaDetailWindow(windowPrimitives_)) {
    window->activate();
    // Kept in a local because detail points into it. A window without a view model is still
    // activated, but has no sheet to move.
    const auto kind = window->kind();
    if (const auto* detail = kind ? std::get_if<LVMWindowKind::AgendaDetail>(&kind->value) : nullptr; detail && detail->viewModel)
      liveAgenda_->moveAgendaWindowToFocusedItem(detail->viewModel);
    return;
  }
  // An agenda may return no view model, and then no window is opened. flame() creates the flame if
  // needed, so the window has one to close with.
  if (auto viewModel = liveAgenda_->makeAgendaWindowViewModel(classSessionController_, flame()))
    lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::AgendaDetail{std::move(viewModel)}});
}

void LVMClassSessionWhiteboard::summonScreenWindowFor(const std::shared_ptr<MXKClassMember>& member) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(member != nullptr);
  auto course = classSessionController_->course();
  if (!course) return;
  auto windows = windowPrimitives_.lock();
  // The match needs both the member and the course, so the same student's window in another class
  // is not reused. When the window list is gone the search is skipped and a new window is asked
  // for.
  if (auto window = windows ? lvm_firstScreenWindow(*windows, *member, *course) : nullptr) return window->activate();
  // What the app root's openNewClassMemberScreenWindow does; the root is the
  // shell's, above this module.
  lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::ClassMemberScreen{member, std::move(course), flame()}});
}

void LVMClassSessionWhiteboard::liveAgendaWantsToBeSummoned(const std::shared_ptr<LVMLiveAgenda>& liveAgenda) {
  // A replaced or closed agenda may still call, so only the one held now is obeyed. The null test
  // matters after closeAgenda(), when two nulls would compare equal.
  if (liveAgenda && liveAgenda == liveAgenda_) summonAgendaWindow();
}

const std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider>&
LVMClassSessionWhiteboard::inviteStudentsViewModelProvider() {
  // None while the controller has not fetched its course yet; made on the
  // first read after that.
  if (!inviteStudentsViewModelProviderIsSet_ && classSessionController_->course()) {
    // Going through the setter marks the provider as set, so later reads return this one. The menu
    // is read at this moment, so setSystemMenuViewModel has to come before the first successful
    // read.
    setInviteStudentsViewModelProvider(LVMConcreteInviteStudentsActionViewModelProvider::make(
        LVM::WB()->daemonProxy(), classSessionController_->course(), systemMenuViewModel_,
        LVM::P()->uiPrimitives()->viewController()));
  }
  return inviteStudentsViewModelProvider_;
}

void LVMClassSessionWhiteboard::setInviteStudentsViewModelProvider(
    std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider> provider) {
  // Set even for a null provider. A null test alone could not tell "set to none" from "not made
  // yet", and the next read would build one.
  inviteStudentsViewModelProviderIsSet_ = true;
  inviteStudentsViewModelProvider_ = std::move(provider);
}
