// What an action aims at and how it reads: the records its rows and menus
// use, the target group's name, the icon and the one-line summary. Nothing is
// kept: each read works it out from the action, the application providers and
// the document's live assets.
#include "LessonaryViewModelKit/agenda_actions/actions/LVMAgendaActionViewModel.h"

#include <array>

#include "LessonaryViewModelKit/agenda_actions/groups/LVMAgendaGroupsProvider.h"
#include "LessonaryViewModelKit/agenda_actions/properties/MXKAgendaActionTypeLVMAdditions.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"
#include "platform/foundation/PFFormat.h"

// Resolves the action's stored identifiers into records and then into text. Static lookups take a
// bare action, so createOrUpdateAction can use them to fill in what a change leaves out, while the
// instance methods apply them to the slot's current action and its group cache. An identifier is
// looked up among the known apps or groups first, and the name stored in the action is the
// fallback when nothing is found. SnapshotViewModel draws on the instance methods once, in its
// constructor, so it doesn't follow later changes of the action. The format strings in this table
// are the keys that the three description functions look up.
LVM_LOCALIZED_TABLE("Localizable", {{"Open App: %@", "Open App: %@"},
                                    {"Navigate: %@ > %@", "Navigate: %@ > %@"},
                                    {"Share: %@", "Share: %@"}});

namespace {

// The holder is a function-local static and outlives the call, which is what lets a reference be
// returned.
const std::string& openAppDescription() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Open App: %@", "Summary of an action that opens an app."); });
  return text.value();
}

const std::string& navigateDescription() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Navigate: %@ > %@", "Summary of an action that opens a place in an app or book."); });
  return text.value();
}

const std::string& shareDescription() {
  static LVMOncePerProcess<std::string> text([] { return LVMLocalizedString("Share: %@", "Summary of an action that shares files."); });
  return text.value();
}

// Platform 1 is asked before platform 2, so an identifier known on both yields the platform 1 app.
// The result of the second lookup is returned as it is, so callers test for null.
std::shared_ptr<MXKApplication> studentApplication(const std::string& bundleIdentifier) {
  const auto provider = LVM::WB()->agendaApplicationProvider();
  if (auto app = provider->applicationForPlatform(bundleIdentifier, 1)) return app;
  return provider->applicationForPlatform(bundleIdentifier, 2);
}

const std::string& nounForm(std::uint64_t kind) { return lvm_actionProperties(kind)->nounForm(); }

}  // namespace

// MARK: - What an action aims at

std::optional<LVMOpenAppMetadata> LVMAgendaActionViewModel::openAppMetadataFor(const MXKAgendaAction* action) {
  const auto* openApp = dynamic_cast<const MXKOpenAppAgendaAction*>(action);
  if (!openApp) return std::nullopt;
  // The platform comes from the app found, not from the action: an action with platform 2 whose
  // identifier is also known on platform 1 gives a record with platform 1.
  if (auto app = studentApplication(openApp->applicationBundleIdentifier()))
    return LVMOpenAppMetadata{app->name(), app->bundleIdentifier(), app, app->platform()};
  // With no app found, the action's own name and platform still make a usable record, with a null
  // application.
  return LVMOpenAppMetadata{openApp->applicationName(), openApp->applicationBundleIdentifier(), nullptr,
                            openApp->platform()};
}

std::shared_ptr<MXKApplication> LVMAgendaActionViewModel::navigableApplicationFor(const std::string& bundleIdentifier) {
  for (const auto& app : MXKLocalApplicationProvider::navigableApplicationProvider()->applications())
    if (app && app->bundleIdentifier() == bundleIdentifier) return app;
  return studentApplication(bundleIdentifier);
}

std::optional<LVMNavigableAppMetadata> LVMAgendaActionViewModel::navigableAppMetadataFor(const MXKAgendaAction* action) {
  const auto* navigate = dynamic_cast<const MXKNavigateAgendaAction*>(action);
  if (!navigate) return std::nullopt;
  const auto& handlers = navigate->handlingBundleIdentifiers();
  // The first handler alone decides which app is looked up, though the record carries the whole
  // list. An empty list skips the lookup, and the name then comes from the action.
  auto app = handlers.empty() ? nullptr : navigableApplicationFor(handlers.front());
  return LVMNavigableAppMetadata{handlers,
                                 navigate->URL(),
                                 navigate->gradekitContextPath(),
                                 app ? app->name() : navigate->applicationName(),
                                 navigate->itemName(),
                                 navigate->bookName(),
                                 app};
}

// An empty result means that the lock doesn't apply, which differs from false.
// createOrUpdateAction then leaves the lock of the copied action as it was. The test uses the
// action's own platform, not that of the looked-up app.
std::optional<bool> LVMAgendaActionViewModel::lockInAppFor(const MXKAgendaAction* action) {
  if (const auto* navigate = dynamic_cast<const MXKNavigateAgendaAction*>(action)) return navigate->lockInApp();
  // A desktop app cannot lock students in.
  if (const auto* openApp = dynamic_cast<const MXKOpenAppAgendaAction*>(action); openApp && openApp->platform() == 1)
    return openApp->lockInApp();
  return std::nullopt;
}

// A null action fails every cast and gives null, so callers needn't check for an empty slot first.
MXKAgendaActionTargetGroupDescriptorRef LVMAgendaActionViewModel::targetGroupDescriptorFor(const MXKAgendaAction* action) {
  if (const auto* grouped = dynamic_cast<const MXKTargetGroupAgendaAction*>(action)) return grouped->targetGroup();
  if (const auto* openApp = dynamic_cast<const MXKOpenAppAgendaAction*>(action)) return openApp->targetGroup();
  if (const auto* navigate = dynamic_cast<const MXKNavigateAgendaAction*>(action)) return navigate->targetGroup();
  if (const auto* share = dynamic_cast<const MXKShareAgendaAction*>(action)) return share->targetGroup();
  return nullptr;
}

// Having an icon is the test for a status group. createOrUpdateAction stores this number in the
// new descriptor, so a change to which identifiers have icons also changes the type written into
// actions.
std::uint64_t LVMAgendaActionViewModel::targetGroupTypeFor(const std::string& groupIdentifier) {
  return LVMActionStudentGroupSecondaryMenuItemViewModel::icon(groupIdentifier) ? 1 : 0;
}

// MARK: - How it reads

std::optional<std::string> LVMAgendaActionViewModel::targetGroupDescription() const {
  auto descriptor = targetGroupDescriptorFor(action_.get());
  if (!descriptor) return std::nullopt;
  const auto& identifier = descriptor->groupIdentifier();
  // Status groups are settled before the cache is searched, so a cached group with the same
  // identifier can't replace their description.
  if (targetGroupTypeFor(identifier) == 1)
    return LVMActionStudentGroupSecondaryMenuItemViewModel::dynamicGroupDescription(identifier);
  // A teacher-made group shows its current name while the groups know it.
  if (customGroupsCache_) {
    const auto& groups = customGroupsCache_->groupsByIdentifier();
    // A group that is missing from the cache, or is there without a name, falls through to the
    // name stored in the descriptor.
    if (auto found = groups.find(identifier); found != groups.end() && found->second->groupName())
      return *found->second->groupName();
  }
  return descriptor->groupName();
}

std::optional<std::string> LVMAgendaActionViewModel::icon() const {
  if (!action_) return std::nullopt;
  // A single file with an error is enough to replace the kind's icon. The snapshot's red tint uses
  // the same test, so the two must change together.
  if (auto metadata = shareMetadata(); metadata && metadata->errorCount() > 0) return "exclamationmark.circle";
  return lvm_actionProperties(action_->actionType())->systemImageName();
}

std::optional<std::string> LVMAgendaActionViewModel::snapshotDescription() const {
  if (!action_) return std::nullopt;
  if (auto files = shareMetadata()) return PFFormat(shareDescription(), files->description());
  if (auto place = navigableAppMetadataFor(action_.get())) {
    // The book is named only when it adds something to the item. Book "Algebra" with item "Chapter
    // 2" reads "Navigate: Algebra > Chapter 2"; if both are "Algebra", or there is no book, the
    // app's name takes the first place.
    const bool bookDiffers = place->bookName && *place->bookName != place->itemName;
    return PFFormat(navigateDescription(), bookDiffers ? *place->bookName : place->appName, place->itemName);
  }
  if (auto app = openAppMetadataFor(action_.get())) return PFFormat(openAppDescription(), app->name);
  // Reached by kinds that have no files, place or app to name, so the kind's noun stands alone.
  return nounForm(action_->actionType());
}

LVMAgendaActionViewModel::SnapshotViewModel::SnapshotViewModel(const LVMAgendaActionViewModel& actionViewModel)
    : icon_(actionViewModel.icon()),
      primaryText_(actionViewModel.snapshotDescription()),
      secondaryText_(actionViewModel.targetGroupDescription()) {
  if (auto files = actionViewModel.shareMetadata(); files && files->errorCount() > 0) tintColor_ = Color::red;
}
