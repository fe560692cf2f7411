/*
 * Fills the registry's entries on demand. Most getters go through lvmFilledEntry, which returns
 * the stored object or makes and stores one; the setters overwrite the same field. Entries of
 * other modules are made by the handed-in makers, the rest directly here, and the two course
 * controllers pull in the daemon proxy through its getter. The fields have no lock, so getters and
 * setters must stay on one thread.
 */
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"

#include "LessonaryViewModelKit/foundation/globals/MXKMentorixDaemonProxyAdditions.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboardMakers.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFBundle.h"

namespace {
// The entry's object, made first when it is unset. `make` may read other
// entries through their getters.
template <class Service, class Make>
std::shared_ptr<Service> lvmFilledEntry(std::shared_ptr<Service>& entry, Make make) {
  // Only null counts as unset, so passing null to a setter makes the next read build a new object.
  if (!entry) {
    auto made = make();
    // The entry is filled only after make has returned. A make that reads its own entry, directly
    // or through another one, would therefore find it still null and recurse without end.
    entry = std::move(made);
  }
  return entry;
}

template <class Service>
std::shared_ptr<Service> lvmMadeByHandedInMaker(const LVM::Whiteboard::Makers::Maker<Service>& maker,
                                                LVM::Whiteboard& whiteboard, const char* entry) {
  // Checked here so that a missing maker is reported with its entry's name; calling an empty
  // std::function would only throw bad_function_call.
  PF_ASSERT(static_cast<bool>(maker), "LVMWhiteboard: no module has handed in the maker of the entry %@", entry);
  return maker(whiteboard);
}
}  // namespace

// Constructor and destructor are defined in this file because the header only declares Makers, and
// unique_ptr needs the complete type to delete it.
LVM::Whiteboard::Whiteboard() : makers_(std::make_unique<Makers>()) {}
LVM::Whiteboard::~Whiteboard() = default;

// Entries whose services the modules above make.
#define LVM_HANDED_IN_ENTRY(Type, entry, Setter)                                                               \
  std::shared_ptr<Type> LVM::Whiteboard::entry() {                                                            \
    return lvmFilledEntry(entry##_,                                                                           \
                          [this] { return lvmMadeByHandedInMaker(makers_->entry, *this, \
                                                                 #entry); });                                 \
  }                                                                                                           \
  void LVM::Whiteboard::Setter(std::shared_ptr<Type> value) { entry##_ = std::move(value); }

// One name ties three things together: lessonaryViewModel here reads the field
// lessonaryViewModel_, calls makers_->lessonaryViewModel and is the name shown when that maker is
// missing. The field and the maker must therefore be spelled like the entry.
LVM_HANDED_IN_ENTRY(LVMLessonaryViewModel, lessonaryViewModel, setLessonaryViewModel)
LVM_HANDED_IN_ENTRY(LVMMentorixViewModel, mentorixViewModel, setMentorixViewModel)
LVM_HANDED_IN_ENTRY(LVMMentorixButtonViewModel, mentorixButtonViewModel, setMentorixButtonViewModel)
LVM_HANDED_IN_ENTRY(LVMClassSessionViewModelFactory, classSessionViewModelFactory, setClassSessionViewModelFactory)
LVM_HANDED_IN_ENTRY(LVMClassSessionControllerProvider, classSessionControllerProvider,
                    setClassSessionControllerProvider)
LVM_HANDED_IN_ENTRY(LVMAgendaEditorWindowRestoration, agendaEditorWindowRestoration,
                    setAgendaEditorWindowRestoration)
LVM_HANDED_IN_ENTRY(LVMAssetBookmarkResolver, assetBookmarkResolver, setAssetBookmarkResolver)
#undef LVM_HANDED_IN_ENTRY

std::shared_ptr<LVMClassSessionStarting> LVM::Whiteboard::classSessionStarting() {
  // Bypasses lvmFilledEntry on purpose: a kept result could go on naming an object that a setter
  // has since replaced.
  return lvmMadeByHandedInMaker(makers_->classSessionStarting, *this, "classSessionStarting");
}
std::shared_ptr<LVMClassSessionControllerCaching> LVM::Whiteboard::classSessionControllerCaching() {
  return lvmMadeByHandedInMaker(makers_->classSessionControllerCaching, *this, "classSessionControllerCaching");
}

std::shared_ptr<MXKConcreteAllCoursesController> LVM::Whiteboard::coursesController() {
  // The proxy is read once, when the controller is made. A later setDaemonProxy does not remake a
  // controller already stored here, so a replacement proxy has to be set before the first read.
  return lvmFilledEntry(coursesController_,
                        [this] { return MXKConcreteAllCoursesController::initWithDaemonProxy(daemonProxy()); });
}
void LVM::Whiteboard::setCoursesController(std::shared_ptr<MXKConcreteAllCoursesController> value) {
  coursesController_ = std::move(value);
}

std::shared_ptr<MXKActiveCourseIdentifierController> LVM::Whiteboard::activeCourseIdentifierController() {
  // Gets the same proxy as coursesController, whichever of the two is read first, unless
  // setDaemonProxy is called in between.
  return lvmFilledEntry(activeCourseIdentifierController_,
                        [this] { return MXKActiveCourseIdentifierController::initWithDaemonProxy(daemonProxy()); });
}
void LVM::Whiteboard::setActiveCourseIdentifierController(std::shared_ptr<MXKActiveCourseIdentifierController> value) {
  activeCourseIdentifierController_ = std::move(value);
}

std::shared_ptr<MXKMentorixDaemonProxy> LVM::Whiteboard::daemonProxy() {
  return lvmFilledEntry(daemonProxy_, [] {
    return lvm_daemonProxyWithTranslocatedURL(PFURL::fileURLWithPath(PFBundle::mainBundle()->bundlePath(), true));
  });
}
void LVM::Whiteboard::setDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> value) { daemonProxy_ = std::move(value); }

std::shared_ptr<LVM::Whiteboard::IdentifierSet> LVM::Whiteboard::compressedImageIdentifiers() {
  // Callers share this one set rather than getting a copy, so an identifier inserted by one is
  // seen by the others.
  return lvmFilledEntry(compressedImageIdentifiers_, [] { return std::make_shared<IdentifierSet>(); });
}
void LVM::Whiteboard::setCompressedImageIdentifiers(std::shared_ptr<IdentifierSet> value) {
  // Holders of the earlier set keep it and do not see what is added to the new one.
  compressedImageIdentifiers_ = std::move(value);
}

std::shared_ptr<MXKAgendaApplicationProvider> LVM::Whiteboard::agendaApplicationProvider() {
  return lvmFilledEntry(agendaApplicationProvider_, [] { return std::make_shared<MXKAgendaApplicationProvider>(); });
}
void LVM::Whiteboard::setAgendaApplicationProvider(std::shared_ptr<MXKAgendaApplicationProvider> value) {
  agendaApplicationProvider_ = std::move(value);
}

std::shared_ptr<LVMPreferences> LVM::Whiteboard::preferences() {
  return lvmFilledEntry(preferences_, [] { return std::make_shared<LVMPreferences>(); });
}
void LVM::Whiteboard::setPreferences(std::shared_ptr<LVMPreferences> value) { preferences_ = std::move(value); }
