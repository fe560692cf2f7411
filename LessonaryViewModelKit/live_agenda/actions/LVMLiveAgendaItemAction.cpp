/*
 * Derives from an agenda action its kind, title, icon and command text, and keeps a summary
 * sentence in step with the name of its target group. The static functions need just the bare
 * action; `make` builds the object and then subscribes it to the group's name. For a share action
 * with a document, a helper follows the live assets and publishes their joined titles or the
 * number missing. Both objects own their subscriptions, whose callbacks refer back weakly, so
 * updates last only while someone holds the object.
 */
#include "LessonaryViewModelKit/live_agenda/actions/LVMLiveAgendaItemAction.h"

#include "LessonaryViewModelKit/agenda_actions/properties/MXKAgendaActionTypeLVMAdditions.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/live_agenda/groups/LVMLiveAgendaGroupPublisher.h"
#include "MentorixKit/agenda_model/MXKBeamcastAgendaAction.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"

// The keys fix the order of the arguments passed to PFFormat: "Open … on" takes the app and then
// the group, while "Navigate … to" takes the group and then the item. The list separator is looked
// up here as well.
LVM_LOCALIZED_TABLE("Localizable", {{"Lock to App: %@", "Lock to App: %@"},
                                    {"Open App: %@", "Open App: %@"},
                                    {"Navigate and Lock: %@ > %@", "Navigate and Lock: %@ > %@"},
                                    {"Navigate: %@ > %@", "Navigate: %@ > %@"},
                                    {"Share: %@", "Share: %@"},
                                    {", ", ", "},
                                    {"No Files", "No Files"},
                                    {"Connect to %@", "Connect to %@"},
                                    {"Disconnect from %@", "Disconnect from %@"},
                                    {"Open \u201c%@\u201d on %@", "Open \u201c%@\u201d on %@"},
                                    {"Navigate %@ to %@", "Navigate %@ to %@"},
                                    {"Share %@ with %@", "Share %@ with %@"},
                                    {"Lock %@", "Lock %@"},
                                    {"Unlock %@", "Unlock %@"},
                                    {"Mute %@", "Mute %@"},
                                    {"Hide on %@", "Hide on %@"}});
// A count of 1 gives "1 Missing File" and 3 gives "3 Missing Files".
LVM_LOCALIZED_PLURALS("Localizable", {{"%ld Missing Files", {{"one", "%ld Missing File"}, {"other", "%ld Missing Files"}}}});

namespace {
std::string localized(const char* key) { return LVMLocalizedString(key, "Live agenda action text"); }

// The installed application's name for the bundle identifier and platform,
// else the one the agenda stored.
std::string resolvedAppFavoredName(const MXKOpenAppAgendaAction& action) {
  // Looked up at each call. The title is built in the constructor and so keeps the name found
  // then, while the summary looks it up again whenever a group name arrives.
  auto application =
      LVM::WB()->agendaApplicationProvider()->applicationForPlatform(action.applicationBundleIdentifier(), action.platform());
  return application ? application->name() : action.applicationName();
}

// The book when it names something else than the item, else the app.
std::string appOrBookName(const MXKNavigateAgendaAction& action) {
  // With app "Reader" and both book and item "Algebra", the title reads "Navigate: Reader >
  // Algebra" rather than naming "Algebra" twice.
  if (action.bookName() && *action.bookName() != action.itemName()) return *action.bookName();
  return action.applicationName();
}
}  // namespace

// The first cast that succeeds decides, so a class derived from another one listed here would have
// to be tested before its base. A new action class needs a line here and a case in
// `groupActionSummaryTitle`; until then it counts as unknown.
LVMLiveAgendaItemAction::Kind LVMLiveAgendaItemAction::kindOf(const MXKAgendaAction& action) {
  if (dynamic_cast<const MXKConnectAgendaAction*>(&action)) return Kind::connect;
  if (dynamic_cast<const MXKDisconnectAgendaAction*>(&action)) return Kind::disconnect;
  if (dynamic_cast<const MXKOpenAppAgendaAction*>(&action)) return Kind::openApp;
  if (dynamic_cast<const MXKNavigateAgendaAction*>(&action)) return Kind::navigate;
  if (dynamic_cast<const MXKLockAgendaAction*>(&action)) return Kind::lock;
  if (dynamic_cast<const MXKUnlockAgendaAction*>(&action)) return Kind::unlock;
  if (dynamic_cast<const MXKMuteAgendaAction*>(&action)) return Kind::mute;
  if (dynamic_cast<const MXKHideAgendaAction*>(&action)) return Kind::hide;
  if (dynamic_cast<const MXKShareAgendaAction*>(&action)) return Kind::share;
  if (dynamic_cast<const MXKBeamcastAgendaAction*>(&action)) return Kind::beamcast;
  return Kind::unknown;
}

std::string LVMLiveAgendaItemAction::fileDescriptionOf(const MXKShareAgendaAction& action) {
  std::string text;
  const auto& assets = action.assets();
  for (std::size_t index = 0; index < assets.size(); ++index) {
    // The separator goes before each entry but the first, as in "Map, Quiz". An action without
    // assets gives an empty text.
    if (index > 0) text += localized(", ");
    if (assets[index]) text += assets[index]->title().value_or("");
  }
  return text;
}

// The constructor calls this while members are still being initialized, so it has to stay static
// and work from the action alone. The lock flag chooses between whole sentences, which lets each
// be translated as a unit. Actions other than these three take the noun form of their type.
std::string LVMLiveAgendaItemAction::titleOf(const MXKAgendaAction& action) {
  if (const auto* open = dynamic_cast<const MXKOpenAppAgendaAction*>(&action))
    return PFFormat(localized(open->lockInApp() ? "Lock to App: %@" : "Open App: %@"), resolvedAppFavoredName(*open));
  if (const auto* navigate = dynamic_cast<const MXKNavigateAgendaAction*>(&action))
    return PFFormat(localized(navigate->lockInApp() ? "Navigate and Lock: %@ > %@" : "Navigate: %@ > %@"),
                    appOrBookName(*navigate), navigate->itemName());
  if (const auto* share = dynamic_cast<const MXKShareAgendaAction*>(&action))
    return PFFormat(localized("Share: %@"), fileDescriptionOf(*share));
  return lvm_actionProperties(action.actionType())->nounForm();
}

// The target group is read through each class that offers it, hence the separate casts. Null means
// the action has no target group, and `make` then skips the name subscription.
std::shared_ptr<const MXKAgendaActionTargetGroupDescriptor> LVMLiveAgendaItemAction::groupDescriptorOf(
    const MXKAgendaAction& action) {
  if (const auto* grouped = dynamic_cast<const MXKTargetGroupAgendaAction*>(&action)) return grouped->targetGroup();
  if (const auto* open = dynamic_cast<const MXKOpenAppAgendaAction*>(&action)) return open->targetGroup();
  if (const auto* navigate = dynamic_cast<const MXKNavigateAgendaAction*>(&action)) return navigate->targetGroup();
  if (const auto* share = dynamic_cast<const MXKShareAgendaAction*>(&action)) return share->targetGroup();
  return nullptr;
}

std::optional<std::string> LVMLiveAgendaItemAction::groupActionSummaryTitle(const MXKAgendaAction& action,
                                                                            const std::string& groupName) {
  switch (kindOf(action)) {
    case Kind::connect: return PFFormat(localized("Connect to %@"), groupName);
    case Kind::disconnect: return PFFormat(localized("Disconnect from %@"), groupName);
    case Kind::openApp:
      // The reference casts here and below would throw std::bad_cast on a mismatch, but `kindOf`
      // has just made the same cast successfully.
      return PFFormat(localized("Open \u201c%@\u201d on %@"),
                      resolvedAppFavoredName(dynamic_cast<const MXKOpenAppAgendaAction&>(action)), groupName);
    case Kind::navigate:
      return PFFormat(localized("Navigate %@ to %@"), groupName,
                      dynamic_cast<const MXKNavigateAgendaAction&>(action).itemName());
    case Kind::share:
      return PFFormat(localized("Share %@ with %@"),
                      fileDescriptionOf(dynamic_cast<const MXKShareAgendaAction&>(action)), groupName);
    case Kind::lock: return PFFormat(localized("Lock %@"), groupName);
    case Kind::unlock: return PFFormat(localized("Unlock %@"), groupName);
    case Kind::mute: return PFFormat(localized("Mute %@"), groupName);
    case Kind::hide: return PFFormat(localized("Hide on %@"), groupName);
    // These have no summary sentence, so a group name that arrives for them sets the summary to
    // nothing.
    case Kind::beamcast:
    case Kind::unknown: return std::nullopt;
  }
  return std::nullopt;
}

// Subscribing happens here and not in the constructor, because the callback needs a weak pointer
// and none can be had before a shared pointer owns the object. The action must not be null, as the
// constructor dereferences it; the publisher and the document may be.
std::shared_ptr<LVMLiveAgendaItemAction> LVMLiveAgendaItemAction::make(
    MXKAgendaActionRef action, std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
    std::shared_ptr<LVMLiveAgendaDocument> liveAgendaDocument) {
  std::shared_ptr<LVMLiveAgendaItemAction> made(
      new LVMLiveAgendaItemAction(std::move(action), std::move(groupPublisher), std::move(liveAgendaDocument)));
  const auto& underlying = *made->underlyingAction_;
  if (made->liveAgendaDocument_)
    if (const auto* share = dynamic_cast<const MXKShareAgendaAction*>(&underlying)) {
      std::vector<std::shared_ptr<LVMLiveAgendaAsset>> liveAssets;
      for (const auto& asset : share->assets())
        if (auto live = made->liveAgendaDocument_->liveAssetFor(asset)) liveAssets.push_back(std::move(live));
      made->liveAssetUIHelper_ = LVMLiveAgendaItemActionAssets::make(std::move(liveAssets));
    }
  auto descriptor = groupDescriptorOf(underlying);
  if (descriptor && made->groupPublisher_) {
    // The subscription is stored in the action itself; a strong capture would form a cycle and
    // keep the action alive.
    std::weak_ptr<LVMLiveAgendaItemAction> weak = made;
    made->groupPublisher_->groupNamePublisherFor(descriptor)
        .sink([weak](const std::optional<std::string>& name) {
          auto self = weak.lock();
          if (!self) return;
          // The name is set first, so its subscribers still see the previous summary. If "Group A"
          // is followed by no name on a lock action, the name becomes empty and the summary stays
          // "Lock Group A".
          self->groupName_.set(name);
          // An unknown name leaves the last summary standing.
          if (name) self->summaryTitle_.set(groupActionSummaryTitle(*self->underlyingAction_, *name));
        })
        .storeIn(made->subscriptions_);
  }
  return made;
}

// Kind and title read the member, since the parameter has been moved from. Members are initialized
// in the order of their declaration, so `underlyingAction_` must stay declared ahead of `kind_`
// and `title_`.
LVMLiveAgendaItemAction::LVMLiveAgendaItemAction(MXKAgendaActionRef action,
                                                 std::shared_ptr<LVMStudentGroupPublishing> groupPublisher,
                                                 std::shared_ptr<LVMLiveAgendaDocument> liveAgendaDocument)
    : liveAgendaDocument_(std::move(liveAgendaDocument)),
      underlyingAction_(std::move(action)),
      groupPublisher_(std::move(groupPublisher)),
      kind_(kindOf(*underlyingAction_)),
      title_(titleOf(*underlyingAction_)) {
  auto properties = lvm_actionProperties(underlyingAction_->actionType());
  iconName_ = properties->systemImageName();
  commandTitle_ = properties->executableVerbForm();
}

std::optional<std::uint64_t> LVMLiveAgendaItemAction::platform() const {
  if (const auto* open = dynamic_cast<const MXKOpenAppAgendaAction*>(underlyingAction_.get())) return open->platform();
  // Only an open-app action gives a platform here.
  return std::nullopt;
}

// Asks the publisher at each call, unlike the group name, which follows the subscription. Null
// without a target group or a publisher.
std::shared_ptr<MXKStudentGroup> LVMLiveAgendaItemAction::targetGroup() const {
  auto descriptor = groupDescriptorOf(*underlyingAction_);
  return descriptor && groupPublisher_ ? groupPublisher_->groupFor(*descriptor) : nullptr;
}

std::shared_ptr<LVMLiveAgendaItemActionAssets> LVMLiveAgendaItemActionAssets::make(
    std::vector<std::shared_ptr<LVMLiveAgendaAsset>> liveAssets) {
  std::shared_ptr<LVMLiveAgendaItemActionAssets> helper(new LVMLiveAgendaItemActionAssets(std::move(liveAssets)));
  std::weak_ptr<LVMLiveAgendaItemActionAssets> weak = helper;
  for (const auto& asset : helper->orderedLiveAssets_) {
    // The address is a valid key for as long as the helper lives, because `orderedLiveAssets_`
    // owns the asset. An asset listed twice shares one entry, yet is named and counted twice.
    const LVMLiveAgendaAsset* key = asset.get();
    // Seeded before subscribing, so the final refresh has a title and state for each asset even if
    // no publisher has sent anything.
    helper->assetStateMap_[key] = AssetState{asset->title(), asset->state() == LVMLiveAgendaAsset::State::missing};
    // The state publisher sends only later changes: with the current state
    // in front, a new title shows without waiting for one.
    asset->titlePublisher()
        .combineLatest(asset->statePublisher().prepend(asset->state()))
        .sink([weak, key](const auto& pair) {
          auto self = weak.lock();
          if (!self) return;
          // Title and state are replaced together, so the refresh that follows never mixes an old
          // title with a new state.
          self->assetStateMap_[key] = AssetState{std::get<0>(pair), std::get<1>(pair) == LVMLiveAgendaAsset::State::missing};
          self->refreshPublishedVariables();
        })
        .storeIn(helper->subscriptions_);
  }
  // Needed for an empty list as well: no callback would ever run, and "No Files" would not be
  // published.
  helper->refreshPublishedVariables();
  return helper;
}

// Rebuilds everything from the stored states. With "Map" present and "Quiz" missing the title is
// "1 Missing File"; once "Quiz" is there it becomes "Share: Map, Quiz". The loop follows the list
// and not the map, whose keys are addresses and say nothing about the order of the files.
void LVMLiveAgendaItemActionAssets::refreshPublishedVariables() {
  long errors = 0;
  std::string text;
  bool first = true;
  for (const auto& asset : orderedLiveAssets_) {
    auto state = assetStateMap_.find(asset.get());
    // A callback that fires during subscription in `make` gets here before the later assets have
    // entries.
    if (state == assetStateMap_.end()) continue;
    if (state->second.hasError) ++errors;
    // A flag is used because neither the position in the list nor an empty text tells whether an
    // asset has been written: entries can be skipped and titles can be empty.
    if (!first) text += localized(", ");
    text += state->second.title;
    first = false;
  }
  if (text.empty()) text = localized("No Files");
  // The three values are published one after another, so a subscriber to the error flag may still
  // read the previous count and title.
  hasError_.set(errors > 0);
  errorCount_.set(errors);
  // Any missing file replaces the list of titles altogether; the joined text is used only when the
  // count is 0.
  title_.set(errors > 0 ? LVMLocalizedStringsDictBridge("%ld Missing Files", {errors})
                        : PFFormat(localized("Share: %@"), text));
}

std::optional<LVMShareActionAssetMetadata> LVMLiveAgendaItemAction::shareMetadata() const {
  // Built anew at each call and for whatever kind the action is; the document passed may be null.
  return LVMShareActionAssetMetadata::forAction(underlyingAction_.get(), liveAgendaDocument_.get());
}
