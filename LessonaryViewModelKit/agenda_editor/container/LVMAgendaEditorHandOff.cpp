// The editor handing its document on: to a class session, to the share
// sheet, to a document picker on behalf of a share action, and closing it
// when the teacher leaves. The container asks the view through its subjects
// and presents nothing itself.
#include <utility>

#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesActionSlot.h"
#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentPickerViewModel.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMShareActivityViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/session/LVMClassSessionStarting.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/catalog/MXKCourse.h"

// Leaving the editor goes through close(), which asks the document to close, then sends the
// dismissal and runs the caller's completion. A chosen class goes from openInClassMenuSelected(),
// through a confirmation alert when the session starter supplies one, to openAgendaIn(). That
// sends the document and a new class session view model to the view, off the desktop as the
// completion of close(). initiatedClose_ spans these calls and is cleared again when a close
// fails. Callbacks hold the container weakly and carry copies of whatever must outlive it.
LVM_LOCALIZED_TABLE("Localizable", {{"Open In Class", "Open In Class"},
                                    {"No Classes", "No Classes"},
                                    {"Unable to Close Agenda", "Unable to Close Agenda"},
                                    {"The agenda could not be saved. Try closing it again.",
                                     "The agenda could not be saved. Try closing it again."}});

using Container = LVMAgendaEditorContainerViewModel;

const std::string& Container::openInClassMenuTitle() {
  // The holder is static, so the returned reference stays valid after the call.
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Open In Class", "Menu title for agenda class selection."); });
  return text.value();
}

const std::string& Container::openInClassMenuPlaceholder() {
  static LVMOncePerProcess<std::string> text([] {
    return LVMLocalizedString("No Classes", "Placeholder text that appears if classes are missing from menu.");
  });
  return text.value();
}

// MARK: - Closing

void Container::close(std::function<void()> completion) {
  // The flag stays set from the start of a close until that close fails, so the document isn't
  // asked twice. The completion is null when the teacher simply leaves, hence the test.
  if (initiatedClose_) {
    if (completion) completion();
    return;
  }
  // Sent while the document is still open, so that an edit committed in response comes before the
  // close.
  editorViewModel_->endEditing().send(PFVoid());
  // Set before closeCompletion(), because a handler that ran at once with a failure must be able
  // to clear it. Set afterwards, it would stay true and block every later attempt.
  initiatedClose_ = true;
  auto weak = weakSelf();
  auto dismiss = wantsDismissSubject_;
  agendaDocument_->closeCompletion([weak, dismiss, completion = std::move(completion)](bool success) {
    if (!success) {
      // Dismissing now could lose what the document still holds: the editor
      // stays, says so, and a later close tries again.
      lvm_lessonaryGeneral().error("Failed to close agenda document");
      auto self = weak.lock();
      if (!self) return;
      // Cleared before the alert is published, so a close asked for in response to the alert goes
      // through. The completion isn't run on this path, which drops a pending hand-over.
      self->initiatedClose_ = false;
      self->errorAlert_.set(std::make_shared<LVMConcreteErrorAlertViewModel>(
          LVMLocalizedString("Unable to Close Agenda", "Title of the alert shown when an agenda could not be closed."),
          LVMLocalizedString("The agenda could not be saved. Try closing it again.",
                             "Message of the alert shown when an agenda could not be closed."),
          [] {}));
      return;
    }
    // The lock is only a test and is released before the send, so the view may let the container
    // go while it handles the dismissal. From here on the handler uses just its own copies of the
    // subject and the completion. The dismissal goes first, so a class opens after the editor was
    // told to leave.
    if (weak.lock()) dismiss.send(PFVoid());
    if (completion) completion();
  });
}

void Container::userClosedAgendaEditorScene() { close(nullptr); }

// MARK: - Open in class

void Container::openAgendaIn(const std::shared_ptr<MXKCourse>& course) {
  openInClassPopoverMenu_.send(nullptr);
  agendaDocument_->willHandToClassSession();
  // The hand-over holds what it hands on rather than the container: the
  // view may let the editor go as soon as it is dismissed, and the class
  // must open all the same.
  auto handOver = [document = agendaDocument_, subject = wantsOpenInClassSubject_, course] {
    auto starting = LVM::WB()->classSessionStarting();
    starting->prepareToStartCourseWith(course->courseIdentifier());
    // The subject doesn't replay: whoever shows the class must still be subscribed now, which off
    // the desktop is after the dismissal was sent.
    subject.send(OpenInClass{starting->makeClassSessionViewModelFor(course->courseIdentifier()), document});
  };
  // On the desktop the editor stays open and the document isn't closed; editor and class session
  // then share the same document object.
  if (lvm_isDeskonKestrix()) {
    handOver();
    return;
  }
  close(std::move(handOver));
}

std::shared_ptr<LVMSecondaryMenuViewModel> Container::openInClassMenu() {
  LVMSecondaryMenuSectionViewModel::Items rows;
  for (const auto& course : courses_) rows.push_back(std::make_shared<OpenInClassMenuItemViewModel>(course));
  LVMSecondaryMenuViewModel::Sections sections;
  // Without courses the menu gets no section at all rather than one empty section; the placeholder
  // is meant for this case.
  if (!rows.empty()) sections.push_back(std::make_shared<LVMSecondaryMenuSectionViewModel>(std::nullopt, std::move(rows)));
  LVMSecondaryMenuViewModel::Options options;
  options.title = openInClassMenuTitle();
  options.placeholder = LVMSecondaryMenuViewModel::PlaceholderText{openInClassMenuPlaceholder()};
  options.sections = std::move(sections);
  options.type = LVMSecondaryMenuViewModel::SecondaryMenuType::popover;
  options.style = LVMByPlatform(LVMSecondaryMenuViewModel::Style::insetGrouped, LVMSecondaryMenuViewModel::Style::plain);
  options.isSearchable = true;
  auto menu = LVMSecondaryMenuViewModel::make(std::move(options));
  menu->setDelegate(weakAs<LVMAgendaEditorContainerViewModel>());
  return menu;
}

void Container::openInClassMenuSelected(const std::shared_ptr<LVMSecondaryMenuViewModel>& menu,
                                        const std::shared_ptr<OpenInClassMenuItemViewModel>& row) {
  auto starting = LVM::WB()->classSessionStarting();
  // A pick made while a class is already starting is ignored, and the menu stays as it is.
  if (starting->isClassStarting()) return;
  // Elsewhere the menu stays up beneath a possible alert, and openAgendaIn() takes it down once
  // the class is really opened.
  if (lvm_isDeskonKestrix()) openInClassPopoverMenu_.send(nullptr);
  auto course = row->course();
  auto alert = starting->switchAlertForCourse(course->courseIdentifier());
  if (!alert) {
    openAgendaIn(course);
    return;
  }
  // Clearing the alert destroys these handlers while they run: each copies
  // what it captured first.
  auto weak = weakSelf();
  auto confirm = [weak, course] {
    auto self = weak.lock();
    auto chosen = course;
    if (!self) return;
    self->destructiveAlert_.set(std::nullopt);
    self->openAgendaIn(chosen);
  };
  // Holds the menu strongly, so it lives as long as the alert does. Its selection is cleared even
  // if the container is gone by then.
  auto cancel = [weak, menu] {
    auto shown = menu;
    if (auto self = weak.lock()) self->destructiveAlert_.set(std::nullopt);
    shown->wantsDeselectAllSubject().send(PFVoid());
  };
  // The container owns this alert, and both handlers refer back to it weakly, so no ownership
  // cycle arises.
  destructiveAlert_.set(DestructiveAlert{
      std::make_shared<LVMConcreteDestructiveAlertViewModel>(std::move(alert), std::move(confirm), std::move(cancel)),
      LVMByPlatform(DestructiveAlertPresentationLocation::atopTopmostViewController,
                    DestructiveAlertPresentationLocation::atopAgendaEditorContainer)});
}

// MARK: - Share sheet and document picker

void Container::shareAgenda() {
  // Shares the URL of the document's file, not the working copy in memory.
  shareMenu_.send(std::make_shared<LVMShareActivityViewModel>(
      std::vector<LVMShareActivityViewModel::Activity>{LVMShareActivityViewModel::URLActivity{agendaDocument_->fileURL()}}));
}

void Container::displayDocumentPickerWithContext(const DocumentPickerContext& context) {
  // Stored because the pick handler reads the context from the container instead of capturing it.
  // A new request overwrites the previous one.
  documentPickerContext_ = context;
  auto options = lvm_documentPickerOptionsFor(context);
  auto weak = weakSelf();
  auto picker = std::make_shared<LVMDocumentPickerViewModel>(
      [weak](const std::vector<PFURL>& urls) {
        auto self = weak.lock();
        if (!self || !self->documentPickerContext_) return;
        // The latest request's context, even when an earlier picker answers.
        const DocumentPickerContext context = *self->documentPickerContext_;
        // Works on the local copy: if the slot asks for another picker during this call, the
        // stored context is replaced, but the one passed here stays intact.
        if (const auto& slot = lvm_actionSlotOf(context)) slot->documentPickerDidPickDocumentsAt(urls, context);
      },
      [] {}, std::move(options));
  // The width class is the one in force at the request; a later change doesn't reach options
  // already sent.
  displayDocumentPickerSubject_.send(DocumentPickerDisplayOptions{std::move(picker), compactMode_});
}
