/*
 * Fills the sheet's rows from a live item and its actions and carries the user's changes back.
 * Action and files rows take their content in an update step, which the constructor runs and which
 * can run again with a later action object; the other rows keep what they were built with. The
 * switch and notes rows both follow the item and write to it. Sinks capture the bare row pointer,
 * and each row that subscribes owns its subscriptions. The functions at the end derive row and
 * section ids from the item and action ids.
 */
#include "LessonaryViewModelKit/live_agenda/sheet/LVMAgendaItemSheetRows.h"

#include "LessonaryViewModelKit/agenda_actions/actions/MXKAgendaActionLVMAdditions.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/live_agenda/actions/LVMLiveAgendaItemAction.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "LessonaryViewModelKit/live_agenda/sheet/LVMAgendaItemSheetViewModel.h"
#include "LessonaryViewModelKit/live_agenda/support/MXKPlatformPrimitivesLVMAdditions.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKLocalApplicationMetadataProvider.h"
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

namespace lvm_sheet {

namespace {
using Kind = LVMLiveAgendaItemAction::Kind;
bool isDeskon() { return MXK::P()->platform()->isDeskonKestrix(); }
}  // namespace

// Tries the two action types that can name an app. When neither fits, or the lookup yields no app,
// the action's own icon name is used.
ActionImage ActionImage::of(const LVMLiveAgendaItemAction& action) {
  std::shared_ptr<MXKApplication> application;
  if (const auto* navigate = dynamic_cast<const MXKNavigateAgendaAction*>(action.underlyingAction().get()))
    application = lvm_application(*navigate);
  else if (const auto* open = dynamic_cast<const MXKOpenAppAgendaAction*>(action.underlyingAction().get()))
    application = LVM::WB()->agendaApplicationProvider()->applicationForPlatform(open->applicationBundleIdentifier(),
                                                                                 open->platform());
  if (application) return {Application{std::move(application)}};
  return {System{action.iconName()}};
}

ActionRow::ActionRow(ItemRef item, const ActionRef& action, ActionHandler interactHandler)
    : item_(std::move(item)), interactHandler_(std::move(interactHandler)) {
  update(action);
}

void ActionRow::update(const ActionRef& action) {
  // Cancelled before anything else, so the previous action's publishers can't overwrite the values
  // set below.
  mxk_cancelAll(subscriptions_);
  action_ = action;
  // Worked out once and captured by the error sink, so the image returns to it when the error
  // clears.
  const ActionImage plain = ActionImage::of(*action);
  if (const auto& helper = action->liveAssetUIHelper()) {
    helper->titlePublisher().sink([this](const std::string& text) { title.set(text); }).storeIn(subscriptions_);
    helper->hasErrorPublisher()
        .sink([this, plain](bool hasError) { image.set(hasError ? ActionImage{ActionImage::Error{}} : plain); })
        .storeIn(subscriptions_);
    // Usable while at least one file is still there.
    const auto count = static_cast<long>(helper->assetCount());
    // The file count is fixed at this update while the errors arrive live: of 3 files, 2 errors
    // leave the command enabled and 3 disable it. With no files 0 < 0 is false, so the command is
    // disabled.
    helper->errorCountPublisher()
        .sink([this, count](long errors) { commandEnabled.set(errors < count); })
        .storeIn(subscriptions_);
  } else {
    // Without a helper these values stay as they are until the next update.
    title.set(action->title());
    image.set(plain);
    commandEnabled.set(true);
  }
  commandTitle.set(action->commandTitle());
  action->groupNamePublisher()
      .sink([this](const std::optional<std::string>& name) { subtitle.set(name); })
      .storeIn(subscriptions_);
}

MeTooRow::MeTooRow(ItemRef item, ActionRef action, ActionHandler interactHandler)
    : item_(std::move(item)), action_(std::move(action)), interactHandler_(std::move(interactHandler)) {
  // The title is set here only; this row has no update, so another action needs another row.
  title.set(titleFor(*action_));
}

// Picks a format by action kind and device and puts the name in. A navigate action to "Chapter 2"
// on a Slatex gives, in the English text, "Go to Chapter 2 on this Slatex". If the underlying
// action is not of the expected type, the name is left empty.
std::string MeTooRow::titleFor(const LVMLiveAgendaItemAction& action) {
  std::string format;
  std::string argument;
  if (action.kind() == Kind::navigate) {
    const auto* navigate = dynamic_cast<const MXKNavigateAgendaAction*>(action.underlyingAction().get());
    argument = navigate ? navigate->itemName() : "";
    format = isDeskon() ? LVMLocalizedString("Go to %@ on this Deskon",
                                             "Navigate to [item name] on this Deskon action description")
                        : LVMLocalizedString("Go to %@ on this Slatex",
                                             "Navigate to [item name] on this Slatex action description");
  } else if (action.kind() == Kind::openApp) {
    const auto* open = dynamic_cast<const MXKOpenAppAgendaAction*>(action.underlyingAction().get());
    argument = open ? lvm_resolvedAppFavoredName(*open) : "";
    format = isDeskon() ? LVMLocalizedString("Open %@ on this Deskon", "Open [App Name] format")
                        : LVMLocalizedString("Open %@ on this Slatex", "Open [App Name] format");
  } else {
    return "";
  }
  // Replaces the first placeholder once, wherever the translation puts it. A name that itself
  // contains the placeholder is not expanded again, and a format without one is returned
  // unchanged.
  if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
  return format;
}

bool MeTooRow::isVisibleFor(const LVMLiveAgendaItemAction& action) {
  if (action.kind() == Kind::navigate) return true;
  if (action.kind() != Kind::openApp) return false;
  const auto* open = dynamic_cast<const MXKOpenAppAgendaAction*>(action.underlyingAction().get());
  // The order matters for cost and meaning: the installed check runs only once the action's
  // platform has matched this one.
  return open && lvm_currentPlatformMatches(*MXK::P()->platform(), static_cast<long>(open->platform())) &&
         MXKLocalApplicationMetadataProvider::sharedProvider()->isApplicationWithBundleIdentifierInstalled(
             open->applicationBundleIdentifier());
}

FilesRow::FilesRow(ItemRef item, const ActionRef& action, ActionHandler interactHandler)
    : item_(std::move(item)), interactHandler_(std::move(interactHandler)) {
  update(action);
}

// Follows the same pattern as the action row: drop the old subscriptions, then take the new
// action's state, so a stale error mark can't come back.
void FilesRow::update(const ActionRef& action) {
  mxk_cancelAll(subscriptions_);
  action_ = action;
  if (const auto& helper = action->liveAssetUIHelper()) {
    helper->hasErrorPublisher()
        .sink([this](bool hasError) {
          disclosureImageName.set(hasError ? std::optional<std::string>("exclamationmark.circle") : std::nullopt);
        })
        .storeIn(subscriptions_);
  } else {
    // No helper means no error state to follow, so a mark left by the previous action is cleared.
    disclosureImageName.set(std::nullopt);
  }
  const bool isShare = action->kind() == Kind::share;
  // Any kind other than share blanks both texts, so no old label remains after an update.
  title.set(isShare ? LVMLocalizedString("Files", "Button that takes user to a screen to edit/remove files") : "");
  systemImageName.set(isShare ? "doc.badge.gearshape" : "");
}

AdvanceRow::AdvanceRow(ItemRef item)
    : item_(std::move(item)), title_(LVMLocalizedString("Auto Advance", "Auto advance agenda item toggle title")) {
  item_->autoAdvancePublisher()
      .sink([this](bool enabled) {
        // A value equal to the current one is not published again, for example when the item
        // reports back a flag that the switch has just written.
        if (enabled != isEnabled_.value()) isEnabled_.set(enabled);
      })
      .storeIn(subscriptions_);
}

void AdvanceRow::setEnabled(bool enabled) {
  // Set before the item is written, so that a report coming back during the write already compares
  // equal in the sink.
  isEnabled_.set(enabled);
  item_->writeAutoAdvance(enabled);
}

NotesRow::NotesRow(ItemRef item, std::weak_ptr<LVMAgendaItemSheetViewModel> sheet)
    : title_(LVMLocalizedString("Notes", "Agenda notes section title")),
      item_(std::move(item)),
      sheet_(std::move(sheet)),
      body_(item_->notes()) {
  // The body already holds the item's notes from the initializer, which works because item_ is
  // declared before body_ and so is set first.
  item_->notesPublisher().sink([this](const MXKAttributedStringRef& notes) { body_.set(notes); }).storeIn(subscriptions_);
}

NotesRow::~NotesRow() {
  // The teacher's last words reach the document even when the sheet moves on
  // or closes before the delay has passed.
  if (timer_) timer_->cancel();
  writeBody();
}

pub::AnyPublisher<PFVoid, pub::Never> NotesRow::editingRevokedPublisher() const {
  return item_->editingRevokedPublisher();
}

void NotesRow::updateBody(MXKAttributedStringRef body) {
  body_.set(std::move(body));
  enqueueBodyWrite();
}

// Restarts the delay on each change. With changes at 0.0 s and 0.3 s the first timer is cancelled
// and one write happens at about 0.8 s, with the text the body holds by then.
void NotesRow::enqueueBodyWrite() {
  // A fresh identifier marks this write as the pending one; it is also what hasPendingWrite looks
  // at.
  const std::string identifier = PFUUID::UUID().UUIDString();
  writeIdentifier_ = identifier;
  if (timer_) timer_->cancel();
  std::weak_ptr<bool> alive = alive_;
  timer_ = MXK::P()->timer()->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      identifier, writeDelay, [this, alive, identifier] {
        // The alive check has to come first, since the identifier is a member and can't be read
        // once the row is gone. The comparison then ignores a timer that was replaced or whose
        // write was already done early.
        if (alive.lock() && writeIdentifier_ == identifier) writeBody();
      });
}

void NotesRow::writeBody() {
  // Without a pending change nothing is written, so the destructor and the end of an edit can call
  // this freely on untouched notes.
  if (!writeIdentifier_) return;
  // Cleared before the item is written, so a nested call or a timer that still fires finds nothing
  // pending and the text is not written twice.
  writeIdentifier_.reset();
  timer_ = nullptr;
  item_->writeNotes(body_.value());
}

void NotesRow::editingDidBegin() {
  if (auto sheet = sheet_.lock()) sheet->setEditingNotes(true);
  item_->beginEditingNotes();
}

void NotesRow::editingDidEnd() {
  // Steps run in the reverse order of editingDidBegin: the pending text is written while the
  // item's edit is still open, then the edit ends, and the sheet's flag falls last.
  writeBody();
  item_->endEditingNotes();
  if (auto sheet = sheet_.lock()) sheet->setEditingNotes(false);
}

std::string rowId(const DetailRow& row) {
  return std::visit(
      [](const auto& r) -> std::string {
        using T = typename std::decay_t<decltype(r)>::element_type;
        const std::string& item = r->item()->id();
        // Advance and notes rows have no action, hence the compile-time branches. For item I1 and
        // action A1 the rows give I1+A1, I1+Advance, I1+A1+MeToo and so on. A new row type would
        // land in the last branch and share the notes id, so give it a branch of its own.
        if constexpr (std::is_same_v<T, ActionRow>) return item + "+" + r->action()->id();
        else if constexpr (std::is_same_v<T, AdvanceRow>) return item + "+Advance";
        else if constexpr (std::is_same_v<T, MeTooRow>) return item + "+" + r->action()->id() + "+MeToo";
        else if constexpr (std::is_same_v<T, FilesRow>) return filesRowId(item, r->action()->id());
        else return item + "+Notes";
      },
      row);
}

// Kept apart from rowId because the files popover uses the same string as its source view id, and
// the share slot finds its row again by comparing the two. Both must stay identical.
std::string filesRowId(const std::string& itemId, const std::string& actionId) {
  return itemId + "+" + actionId + "+SelectableDisclosure";
}

std::string sectionId(const DetailRow& row) {
  return std::visit(
      [](const auto& r) -> std::string {
        using T = typename std::decay_t<decltype(r)>::element_type;
        // The action, me-too and files rows of action A1 in item I1 all give I1+A1, which is also
        // the action row's own id. Advance and notes rows each form a section alone.
        if constexpr (std::is_same_v<T, AdvanceRow>) return r->item()->id() + "+Advance";
        else if constexpr (std::is_same_v<T, NotesRow>) return r->item()->id() + "+Notes";
        else return r->item()->id() + "+" + r->action()->id();
      },
      row);
}

}  // namespace lvm_sheet
