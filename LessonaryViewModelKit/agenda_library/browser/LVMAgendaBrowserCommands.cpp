// The browser's library commands: create, rename, duplicate, delete, share,
// download and evict, each one task request to the daemon.
#include "LessonaryViewModelKit/agenda_library/browser/LVMAgendaBrowserViewModel.h"
#include "LessonaryViewModelKit/agenda_library/errors/LVMAgendaErrorAlerts.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMShareActivityViewModel.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_store/MXKAgendaRequestValidation.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/core/values/MXKStringAdditions.h"
#include "platform/foundation/PFOperation.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

// The key must match the text used in `deleteAgendaAlertTextFor` exactly. That method words a
// single agenda by its name, so the counts it looks up here start at 2.
LVM_LOCALIZED_PLURALS("Localizable", {{"Are you sure you want to delete %ld agendas?",
                                       {{"one", "Are you sure you want to delete %ld agenda?"},
                                        {"other", "Are you sure you want to delete %ld agendas?"}}}});

namespace {

using Button = LVMNewAlertViewModel::Button;

// The text is looked up on the first call and kept for the life of the process, which is also what
// makes returning a reference valid.
const std::string& lvmFileNamePromptTitleText() {
  static const std::string text = LVMLocalizedString("File Name", "Edit file name alert title.");
  return text;
}

const std::string& lvmFileNamePromptPlaceholderText() {
  static const std::string text = LVMLocalizedString("Enter a file name", "Placeholder for file name text field.");
  return text;
}

std::string lvmCancelTitle() { return LVMLocalizedString("Cancel", "Cancel button title."); }

// Not blank, and a name the daemon takes as one file name (the create
// prompt's sanitiser makes most names so; a rename is sent as typed).
bool lvmIsConfirmableName(const std::string& text) {
  // Trimming serves the blank test alone, so a name of three spaces is refused, while " Plan "
  // goes on to the second test with its spaces. The prompt uses this to validate text, and the
  // create and rename methods repeat it before sending.
  return !PFStringByTrimmingWhitespaceAndNewlines(text).empty() && mxk_isSafeAgendaFileNameComponent(text);
}

}  // namespace

// The common path of the commands here. It returns null when nothing was sent, which callers use
// to decide whether to track an item. `finishTarget` runs from the operation's finished event,
// while `completionStep` runs later on the main queue. Either may be null, and neither runs if the
// browser has gone by then.
std::shared_ptr<KXTRemoteTaskOperation> LVMAgendaBrowserViewModel::send(const std::shared_ptr<KXTTaskRequest>& request,
                                                                        Completion finishTarget,
                                                                        Completion completionStep) {
  if (!request || !requestPerformer_) return nullptr;
  auto operation = requestPerformer_->operationForRequest(request);
  if (!operation) return nullptr;
  std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
  if (finishTarget) {
    // Registered before the operation is queued, so that a quick finish cannot be missed.
    operation->addTargetSelectorForOperationEvents(
        shared_from_this(),
        [weak, finishTarget = std::move(finishTarget)](const std::shared_ptr<KXTOperation>& finished) {
          if (auto browser = weak.lock()) finishTarget(*browser, finished);
        },
        KXTOperationEventFinished);
  }
  if (completionStep) {
    // The step holds the request's operation, whose result it reads, until
    // it has run on the main queue.
    auto step = std::make_shared<PFBlockOperation>([weak, finished = operation, completionStep = std::move(completionStep)] {
      // The browser is locked inside the main-queue block, not before it, so waiting for that turn
      // does not keep it alive.
      PFDispatchMain([weak, finished, completionStep] {
        if (auto browser = weak.lock()) completionStep(*browser, finished);
      });
    });
    // The dependency holds the step back until the operation has finished, although the step is
    // queued first. Finishing with an error counts too, which is why completion steps look at
    // `error()` before the result.
    step->addDependency(operation);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(step);
  }
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  return operation;
}

// MARK: - Create

void LVMAgendaBrowserViewModel::presentCreateAgendaPromptWith(const std::string& proposedName) {
  // Opens the name prompt for a new agenda. Text is sanitised as it is edited, and the confirmed
  // name goes to `createAgendaWith`, which checks it again.
  std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
  presentFileNamePrompt(
      proposedName,
      [](const std::optional<std::string>& text) {
        // An emptied field stays empty (the file-name helper never answers
        // an empty name), so the teacher can clear it and type anew.
        const std::string edited = text.value_or(std::string());
        return edited.empty() ? edited : mxk_stringBySanitizingFileNameWithReplacement(edited, "-");
      },
      LVMLocalizedString("Create", "Create agenda button title."), [weak](const std::string& text) {
        if (auto browser = weak.lock()) browser->createAgendaWith(text);
      });
}

// Shared by create and rename. A null `sanitizer` leaves the text as typed, as rename wants. The
// confirm button's own handler just closes the prompt; the name travels through
// `confirmTextHandler`.
void LVMAgendaBrowserViewModel::presentFileNamePrompt(
    const std::string& initialText, std::function<std::string(const std::optional<std::string>&)> sanitizer,
    const std::string& confirmTitle, std::function<void(const std::string&)> confirmTextHandler) {
  // A factory, so that each button gets a handler of its own. It captures `this` but is used only
  // within this call; the handlers it makes come from `weakly`.
  auto dismiss = [this] { return weakly([](LVMAgendaBrowserViewModel& browser) { browser.dismissModalContent(); }); };
  LVMNewAlertViewModel::TextField prompt{
      .initialText = initialText,
      .placeholderText = lvmFileNamePromptPlaceholderText(),
      .isSecureEntry = false,
      .isInitialTextSelected = true,
      .textEditingSanitizationHandler = std::move(sanitizer),
      .textValidationHandler = lvmIsConfirmableName,
      .confirmTextHandler = std::move(confirmTextHandler),
      .confirm = Button(confirmTitle, Button::Style::defaultStyle, dismiss()),
      .cancel = Button(lvmCancelTitle(), Button::Style::cancel, dismiss()),
  };
  setModalContent(AlertContent{
      std::make_shared<LVMNewAlertViewModel>(lvmFileNamePromptTitleText(), std::string(), std::move(prompt))});
}

void LVMAgendaBrowserViewModel::createAgendaWith(const std::string& fileName) {
  // Repeats the prompt's check, so a call that did not come through the prompt cannot send a blank
  // or unacceptable name.
  if (!lvmIsConfirmableName(fileName)) return;
  auto request = std::make_shared<MXKCreateAgendaRequest>();
  request->setFileName(fileName);
  // The new agenda has no identifier until the daemon answers, so a unique token stands in for it
  // as the tracked item while the request runs.
  const std::string token = PFUUID::UUID().UUIDString();
  auto operation = send(request, nullptr, [fileName, token](LVMAgendaBrowserViewModel& browser,
                                                            const std::shared_ptr<KXTOperation>& finished) {
    PFErrorRef error = finished ? finished->error() : nullptr;
    // A taken name leads to an alert whose OK opens the create prompt again, starting from
    // "Untitled" and not from the refused name.
    if (lvm_isMentorixError(error, MXKErrorCodeFileNameExists)) {
      browser.presentFilenameCollisionAlertWith(fileName, browser.weakly([](LVMAgendaBrowserViewModel& browser) {
        browser.presentCreateAgendaPromptWith(LVMLocalizedString("Untitled", "Untitled agenda file name."));
      }));
      return;
    }
    // Other creation errors go to the log without an alert, unlike rename errors, which are shown
    // as well.
    if (error) {
      lvm_lessonaryGeneral().error("An error occurred creating the agenda: %s", error->verboseDescription());
      return;
    }
    // Each link may be missing: the operation, a result of the expected type, its descriptor, the
    // bookmark or the resolved location. A gap at any of them leaves `url` empty and ends in the
    // one log message below.
    auto result = finished ? std::dynamic_pointer_cast<MXKCreateAgendaResultObject>(finished->resultObject()) : nullptr;
    auto descriptor = result ? result->shallowAgendaDescriptor() : nullptr;
    std::optional<PFURL> url =
        descriptor && descriptor->bookmark() ? descriptor->bookmark()->URLWithError(nullptr) : std::nullopt;
    if (!url) {
      lvm_lessonaryGeneral().error("An error occurred creating an agenda: result object not found");
      return;
    }
    // Opens the new agenda only if it is still what the teacher waits for. If another item was
    // tracked while the request ran, the tokens differ and the agenda exists but is not opened.
    if (browser.collection_->trackedItemID() == token) browser.finishWithAgendaAt(*url, true);
  });
  // Called on the main thread, this runs before the completion step can compare the token, since
  // that step waits for a later main-queue turn. When nothing was sent, the item tracked before
  // stays tracked.
  if (operation) collection_->setTrackedItemID(token);
}

// `completionHandler` runs from the OK button and may be null. Create passes one that prompts
// again; rename passes none. For the name "Week 1" the title reads: The name “Week 1” is already
// taken. Please choose a different name.
void LVMAgendaBrowserViewModel::presentFilenameCollisionAlertWith(const std::string& name,
                                                                  std::function<void()> completionHandler) {
  setModalContent(AlertContent{std::make_shared<LVMNewAlertViewModel>(
      PFFormat(LVMLocalizedString("The name “%@” is already taken. Please choose a different name.",
                                  "Alert message when renaming a file with a name that already exists. Format "
                                  "specifier is the existing file name."),
               name),
      std::string(), LVMNewAlertViewModel::Acknowledge{Button::OK(std::move(completionHandler))})});
}

// MARK: - Rename

void LVMAgendaBrowserViewModel::presentRenameAgendaPromptWith(const std::string& identifier) {
  auto descriptor = collection_->descriptorWith(identifier);
  // The row may have left the collection since the menu was opened, and then there is no name to
  // start from and no prompt.
  if (!descriptor) return;
  std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
  // The name is sent as typed (no sanitiser), so the validation refuses
  // one the daemon would refuse (a path separator, a leading dot, too long).
  presentFileNamePrompt(descriptor->displayName(), nullptr,
                        LVMLocalizedString("Rename", "Rename agenda button title."),
                        [weak, identifier](const std::string& text) {
                          if (auto browser = weak.lock()) browser->renameAgendaWith(identifier, text);
                        });
}

// Sends the new name without changing the collection itself, so a refused rename leaves nothing to
// roll back. Blank, unacceptable and unchanged names end here without a request.
void LVMAgendaBrowserViewModel::renameAgendaWith(const std::string& identifier, const std::string& name) {
  if (!lvmIsConfirmableName(name)) return;
  // Rename pressed on the name the prompt opened with: nothing to do.
  if (auto descriptor = collection_->descriptorWith(identifier); descriptor && descriptor->displayName() == name) return;
  auto request = std::make_shared<MXKRenameAgendaRequest>();
  request->setAgendaIdentifier(identifier);
  request->setName(name);
  send(request, nullptr, [name](LVMAgendaBrowserViewModel& browser, const std::shared_ptr<KXTOperation>& finished) {
    PFErrorRef error = finished ? finished->error() : nullptr;
    if (!error) return;  // the new name reaches the row through the observer
    // A taken name gets the collision alert, with no handler to reopen the prompt, so the teacher
    // has to choose Rename again.
    if (lvm_isNameTakenError(error)) {
      browser.presentFilenameCollisionAlertWith(name, nullptr);
      return;
    }
    lvm_lessonaryGeneral().error("An error occurred renaming the agenda: %{public}@", error->verboseDescription());
    browser.setModalContent(AlertContent{lvm_alertViewModel(error)});
  });
}

// MARK: - Duplicate

void LVMAgendaBrowserViewModel::duplicateAgendaWith(const std::string& identifier) {
  duplicateAgendasWith({identifier});
}

// One request carries the whole list, also when a single agenda is duplicated. No finish target is
// given, so the outcome is not handled here.
void LVMAgendaBrowserViewModel::duplicateAgendasWith(const std::vector<std::string>& identifiers) {
  auto request = std::make_shared<MXKDuplicateAgendasRequest>();
  request->setAgendaIdentifiers(identifiers);
  send(request, nullptr);
}

// MARK: - Delete

void LVMAgendaBrowserViewModel::deleteSelectedItems() { presentDeleteAgendasPromptFor(selectionInOrder()); }

void LVMAgendaBrowserViewModel::presentDeleteAgendasPromptFor(const std::vector<std::string>& identifiers) {
  // Covers deleting with nothing selected, which would otherwise ask about zero agendas.
  if (identifiers.empty()) return;
  setModalContent(AlertContent{std::make_shared<LVMNewAlertViewModel>(
      deleteAgendaAlertTextFor(identifiers), std::string(),
      LVMNewAlertViewModel::Choice{
          Button(LVMLocalizedString("Delete", "Delete button title."), Button::Style::destructive,
                 weakly([identifiers](LVMAgendaBrowserViewModel& browser) {
                   // The alert is dismissed before the request is sent, so that an error alert
                   // from the deletion is not closed with it. The identifiers were copied when the
                   // prompt opened, so a selection changed since then does not alter what is
                   // deleted.
                   browser.dismissModalContent();
                   browser.deleteAgendasWith(identifiers);
                 })),
          Button(lvmCancelTitle(), Button::Style::cancel,
                 weakly([](LVMAgendaBrowserViewModel& browser) { browser.dismissModalContent(); }))})});
}

// One agenda is asked about by name and several by number. An empty list, or a single identifier
// the collection no longer knows, gives an empty string.
std::string LVMAgendaBrowserViewModel::deleteAgendaAlertTextFor(const std::vector<std::string>& identifiers) const {
  if (identifiers.empty()) return std::string();
  if (identifiers.size() == 1) {
    auto descriptor = collection_->descriptorWith(identifiers.front());
    if (!descriptor) return std::string();
    return PFFormat(LVMLocalizedString("Are you sure you want to delete “%@”?",
                                       "Delete agenda confirmation alert text. Format specifier is the Agenda name."),
                    descriptor->displayName());
  }
  // Reached with two or more identifiers; three give "Are you sure you want to delete 3 agendas?"
  // in English.
  return LVMLocalizedStringsDictBridge("Are you sure you want to delete %ld agendas?",
                                       {static_cast<long>(identifiers.size())});
}

void LVMAgendaBrowserViewModel::deleteAgendasWith(const std::vector<std::string>& identifiers) {
  // Selection mode ends when the request is made, whatever its outcome, except on Deskon Kestrix,
  // where it is left as it is.
  if (!lvm_isDeskonKestrix()) collection_->setSelecting(false);
  auto request = std::make_shared<MXKDeleteAgendasRequest>();
  request->setAgendaIdentifiers(identifiers);
  send(request, [](LVMAgendaBrowserViewModel& browser, const std::shared_ptr<KXTOperation>& finished) {
    if (auto error = finished->error()) browser.setModalContent(AlertContent{lvm_alertViewModel(error)});
  });
}

// MARK: - Share

void LVMAgendaBrowserViewModel::shareAgendasWith(const std::set<std::string>& identifiers,
                                                 SharePopoverSourceType source) {
  // Agendas whose location cannot be resolved are left out, so three identifiers with one
  // unresolved share two files. They go in the set's sorted order, not the order on screen.
  std::vector<LVMShareActivityViewModel::Activity> activities;
  for (const auto& identifier : identifiers)
    if (auto url = resolvedURLOf(identifier)) activities.push_back(LVMShareActivityViewModel::URLActivity{*url});
  // With nothing resolved there is nothing to share, so no sheet opens and the current modal
  // content stays.
  if (activities.empty()) return;
  setModalContent(ActivityContent{
      std::move(source),
      std::make_shared<LVMShareActivityViewModel>(
          std::move(activities), weakly([](LVMAgendaBrowserViewModel& browser) { browser.dismissModalContent(); }))});
}

// MARK: - Download and evict

void LVMAgendaBrowserViewModel::downloadAgendaWith(const MXKAgendaDescriptor& descriptor) {
  auto request = std::make_shared<MXKDownloadAgendaRequest>();
  request->setAgendaIdentifier(descriptor.identifier());
  auto operation = send(request, [](LVMAgendaBrowserViewModel& browser, const std::shared_ptr<KXTOperation>& finished) {
    browser.downloadAgendaOperationDidFinish(finished);
  });
  // Marks this agenda as the one to open when its download ends. If the teacher starts A and then
  // B, B is tracked: A's finish opens nothing, and B's opens B.
  if (operation) collection_->setTrackedItemID(descriptor.identifier());
}

// Handles the end of a download. The identifier is read back from the operation's request, so
// several downloads can run at once without being mixed up; an operation carrying another kind of
// request is ignored.
void LVMAgendaBrowserViewModel::downloadAgendaOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation);
  auto request = remote ? std::dynamic_pointer_cast<MXKDownloadAgendaRequest>(remote->request()) : nullptr;
  if (!request || !request->agendaIdentifier()) return;
  const std::string identifier = *request->agendaIdentifier();
  if (auto error = operation->error()) {
    lvm_lessonaryGeneral().error("An error occurred downloading the agenda: %{public}s", error->verboseDescription());
    // The alert needs the agenda's name, so an agenda that has left the collection by now gets the
    // log entry alone.
    if (auto descriptor = collection_->descriptorWith(identifier)) {
      setModalContent(AlertContent{std::make_shared<LVMNewAlertViewModel>(
          PFFormat(LVMLocalizedString("An error occurred downloading “%@”",
                                      "Error downloading agenda alert text. Format specifier is the name of the "
                                      "agenda file."),
                   descriptor->displayName()),
          std::string(), LVMNewAlertViewModel::Acknowledge{Button::OK()})});
    }
    return;
  }
  // A finished download opens its agenda only while it is still the tracked item, so an old one
  // does not interrupt a later choice.
  if (collection_->trackedItemID() == identifier) openAgendaWith(identifier);
}

// Asks the daemon to evict the agenda, without a confirmation here. A failure is logged and not
// shown, and neither the tracked item nor the collection is touched.
void LVMAgendaBrowserViewModel::evictAgendaWith(const std::string& identifier) {
  auto request = std::make_shared<MXKEvictAgendaRequest>();
  request->setAgendaIdentifier(identifier);
  send(request, [](LVMAgendaBrowserViewModel&, const std::shared_ptr<KXTOperation>& finished) {
    if (auto error = finished->error())
      lvm_lessonaryGeneral().error("An error occurred evicting the agenda: %{public}s", error->verboseDescription());
  });
}
