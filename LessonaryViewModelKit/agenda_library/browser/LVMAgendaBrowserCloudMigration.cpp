// The browser's side of moving local agendas to the Nimbra folder: while
// the screen shows, it watches the daemon's migration availability, offers
// once to move everything, sends the teacher's answer, moves the agendas a
// context menu names, and shows failures.
#include "LessonaryViewModelKit/agenda_library/browser/LVMAgendaBrowserViewModel.h"
#include "LessonaryViewModelKit/agenda_library/errors/LVMAgendaErrorAlerts.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "MentorixKit/agenda_model/MXKAvailableAgendasForMigrationUserInfo.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

// The key is the whole English text, and it must equal, character for character, the text passed
// to `LVMLocalizedStringsDictBridge` where the offer is built. The literals are split differently
// there, but adjacent literals join into the same string. In English a count of 1 takes the "one"
// form and 5 takes "other".
LVM_LOCALIZED_PLURALS(
    "Localizable",
    {{"You have %ld agendas that can be moved to Nimbra. Moving your agendas to Nimbra will make them available on "
      "all devices signed in to your Vorel ID.",
      {{"one",
        "You have %ld agenda that can be moved to Nimbra. Moving your agendas to Nimbra will make them available on "
        "all devices signed in to your Vorel ID."},
       {"other",
        "You have %ld agendas that can be moved to Nimbra. Moving your agendas to Nimbra will make them available on "
        "all devices signed in to your Vorel ID."}}}});

// Can be called again at any time. The member is emptied before the old operation is cancelled, so
// when that one finishes it no longer matches and cannot start another observation.
void LVMAgendaBrowserViewModel::beginObservingMigrationAvailability() {
  if (auto previous = std::exchange(observeCloudMigrationAvailabilityOperation_, nullptr)) previous->cancel();
  if (!requestPerformer_) return;
  auto request = std::make_shared<MXKObserveAgendaMigrationAvailabilityRequest>();
  request->setHandlesNotifications(true);
  auto operation = requestPerformer_->operationForRequest(request);
  if (!operation) return;
  operation->setNotificationDelegate(sharedAs<LVMAgendaBrowserViewModel>());
  // The delegate and this member are set before the operation is queued, because the notification
  // handler and the finish handler both compare the sender with the member and drop whatever
  // differs.
  observeCloudMigrationAvailabilityOperation_ = operation;
  std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto browser = weak.lock()) browser->observeCloudMigrationAvailabilityOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

// Keeps the observation going across failures. Only the current operation, ended by an error other
// than cancellation, is started again; one that finishes without an error or has been replaced is
// left alone.
void LVMAgendaBrowserViewModel::observeCloudMigrationAvailabilityOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  PFErrorRef error = operation->error();
  if (!error || operation != observeCloudMigrationAvailabilityOperation_) return;
  // A cancelled observation was ended on purpose, so starting it again would undo the
  // cancellation.
  if (mxk_isErrorWithDomainCode(error, KXTErrorDomain, KXTErrorCancelled)) return;
  beginObservingMigrationAvailability();
}

void LVMAgendaBrowserViewModel::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation, const std::string& name,
    const PFValue::Dictionary& userInfo) {
  // A notification that names an operation must come from the current one. One without an
  // operation is accepted only while no observation is stored.
  if (operation ? operation != observeCloudMigrationAvailabilityOperation_
                : observeCloudMigrationAvailabilityOperation_ != nullptr)
    return;
  if (name.empty()) return;
  if (name == MXKAgendaMigrationAvailableNotificationName) {
    // While the offer is up, further availability notices are dropped, so the alert and its count
    // stay as first shown.
    if (isPresentingMigrateAllAlert_) return;
    auto available = MXKAvailableAgendasForMigrationUserInfo::initWithDictionary(userInfo);
    if (!available) return;
    // Makes the handler for either button. The flag is cleared and the alert dismissed before the
    // answer is sent, so a failure alert raised by that request is not closed by this dismissal.
    auto answer = [this](bool shouldMigrate) {
      return weakly([shouldMigrate](LVMAgendaBrowserViewModel& browser) {
        browser.isPresentingMigrateAllAlert_ = false;
        browser.dismissModalContent();
        browser.resolveMassCloudMigration(shouldMigrate);
      });
    };
    using Button = LVMNewAlertViewModel::Button;
    setModalContent(AlertContent{std::make_shared<LVMNewAlertViewModel>(
        LVMLocalizedString("Move agendas to Nimbra?",
                           "Alert title asking if the user would like to move all their local agendas to Nimbra"),
        LVMLocalizedStringsDictBridge("You have %ld agendas that can be moved to Nimbra. Moving your agendas to "
                                      "Nimbra will make them available on all devices signed in to your Vorel ID.",
                                      {static_cast<long>(available->agendaDescriptors().size())}),
        LVMNewAlertViewModel::Choice{
            Button(LVMLocalizedString("Move", "Alert action a user would choose to move a locally stored agenda to "
                                              "Nimbra"),
                   Button::Style::defaultStyle, answer(true)),
            Button(LVMLocalizedString("Cancel", "Cancel button title."), Button::Style::cancel, answer(false))})});
    // Marks the offer as the modal content on screen. It blocks a second offer and lets the
    // unavailable notice below know that there is an offer to take down.
    isPresentingMigrateAllAlert_ = true;
    return;
  }
  // Without the flag check, this notice would dismiss whatever other modal content the browser is
  // showing, such as a file name prompt.
  if (name == MXKAgendaMigrationUnavailableNotificationName && isPresentingMigrateAllAlert_) {
    isPresentingMigrateAllAlert_ = false;
    dismissModalContent();
  }
}

// Both answers go to the daemon: Cancel sends `false` and does not just close the alert. Success
// needs no step here, and a failure replaces the modal content with an error alert.
void LVMAgendaBrowserViewModel::resolveMassCloudMigration(bool shouldMigrate) {
  auto request = std::make_shared<MXKResolveMassAgendaCloudMigrationRequest>();
  request->setShouldMigrate(shouldMigrate);
  send(request, [](LVMAgendaBrowserViewModel& browser, const std::shared_ptr<KXTOperation>& finished) {
    if (auto error = finished->error()) {
      browser.setModalContent(AlertContent{lvm_alertViewModel(
          error, browser.weakly([](LVMAgendaBrowserViewModel& browser) { browser.dismissModalContent(); }))});
    }
  });
}

// Moves just the named agendas, with no confirmation step here. A failure is both logged and
// shown, while success changes nothing in the browser directly.
void LVMAgendaBrowserViewModel::migrateAgendasWith(const std::vector<std::string>& identifiers) {
  auto request = std::make_shared<MXKMigrateAgendasToCloudRequest>();
  request->setAgendaIdentifiers(identifiers);
  send(request, [](LVMAgendaBrowserViewModel& browser, const std::shared_ptr<KXTOperation>& finished) {
    auto error = finished->error();
    if (!error) return;
    lvm_lessonaryGeneral().error("An error occurred while migrating the agenda: %{public}s",
                                 error->verboseDescription());
    browser.setModalContent(AlertContent{lvm_alertViewModel(
        error, browser.weakly([](LVMAgendaBrowserViewModel& browser) { browser.dismissModalContent(); }))});
  });
}
