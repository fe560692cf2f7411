/*
 * Runs the agenda browser: it feeds descriptor updates and search text into a collection of items
 * and hands the agenda the user picks to a selection handler. The make functions construct the
 * object and then call start, because the callbacks need an object already owned by a shared_ptr.
 * Deltas go from the descriptors observer into the collection, and a change of the collection's
 * state comes back through collectionDidChangeState to refresh the toolbar. Opening an agenda ends
 * in finishWithAgendaAt when its file is local and in a download otherwise. Callbacks hold the
 * browser weakly, so one that arrives late does nothing.
 */
#include "LessonaryViewModelKit/agenda_library/browser/LVMAgendaBrowserViewModel.h"

#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentBrowserViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocumentPrimitives.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMSearchBarViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMActionableMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

namespace {

LVMOncePerProcess<bool> lvmCanDisplayTeacherInfo([] { return lvm_isDeskonKestrix(); });

}  // namespace

// The one gate for teacher info. The toolbar item, the icon observer in start, showTeacherInfo and
// the menu action all ask it, so they appear or stay away together.
bool LVMAgendaBrowserViewModel::canDisplayTeacherInfo() { return lvmCanDisplayTeacherInfo.value(); }

std::shared_ptr<LVMAgendaBrowserViewModel> LVMAgendaBrowserViewModel::make(
    std::shared_ptr<LVMAgendaDocumentPrimitives> agendaDocumentPrimitives,
    std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, Mode mode,
    DocumentSelectionHandler documentSelectionHandler) {
  auto browser = std::make_shared<LVMAgendaBrowserViewModel>(std::move(agendaDocumentPrimitives),
                                                             std::move(mentorixButtonViewModel),
                                                             std::move(requestPerformer), mode,
                                                             std::move(documentSelectionHandler));
  // Must follow make_shared, since start hands out references to the browser. An object built
  // through the constructor alone has no delegate set and observes nothing.
  browser->start();
  return browser;
}

std::shared_ptr<LVMAgendaBrowserViewModel> LVMAgendaBrowserViewModel::make(
    Mode mode, std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
    DocumentSelectionHandler documentSelectionHandler) {
  // Fills in the app-wide document primitives and uses the daemon proxy as request performer.
  return make(LVM::P()->agendaDocumentPrimitives(), std::move(mentorixButtonViewModel), LVM::WB()->daemonProxy(),
              mode, std::move(documentSelectionHandler));
}

// Only stores its arguments; everything that needs a reference to the browser waits for start. The
// collection is built from the mode parameter, not from mode_, so it does not depend on the order
// in which members are initialized.
LVMAgendaBrowserViewModel::LVMAgendaBrowserViewModel(
    std::shared_ptr<LVMAgendaDocumentPrimitives> agendaDocumentPrimitives,
    std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer, Mode mode,
    DocumentSelectionHandler documentSelectionHandler)
    : collection_(std::make_shared<Collection>(mode == Mode::defaultMode)),
      agendaDocumentPrimitives_(std::move(agendaDocumentPrimitives)),
      mentorixButtonViewModel_(std::move(mentorixButtonViewModel)),
      requestPerformer_(std::move(requestPerformer)),
      mode_(mode),
      documentSelectionHandler_(std::move(documentSelectionHandler)) {}

LVMAgendaBrowserViewModel::~LVMAgendaBrowserViewModel() {
  // Tests the member instead of calling descriptorsObserver(), which would create an observer and
  // ask for a shared reference to an object being destroyed.
  if (descriptorsObserver_) descriptorsObserver_->cancel();
  if (observeCloudMigrationAvailabilityOperation_) observeCloudMigrationAvailabilityOperation_->cancel();
}

void LVMAgendaBrowserViewModel::start() {
  // The delegate is set before observing begins, so that changes caused by the first delta already
  // reach the browser.
  collection_->setDelegate(sharedAs<LVMAgendaBrowserViewModel>());
  descriptorsObserver()->beginObserving();
  if (canDisplayTeacherInfo() && mentorixButtonViewModel_ && mentorixButtonViewModel_->button()) {
    std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
    // The Initial option asks for a call at registration as well as on later changes. That call
    // may come before any toolbar exists, which is why the callback uses navigationToolbar(),
    // creating it on demand.
    subscriptions_.push_back(mentorixButtonViewModel_->button()->addObserver(
        LVMMentorixButtonIconKey, PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew,
        [weak](const PFKeyValueChange&) {
          if (auto browser = weak.lock()) browser->navigationToolbar()->refresh();
        }));
  }
}

// Wraps a handler so that menus, items and other stored callbacks do not keep the browser alive.
// If the browser is gone the call does nothing; otherwise the locked pointer keeps it alive until
// the handler returns.
std::function<void()> LVMAgendaBrowserViewModel::weakly(std::function<void(LVMAgendaBrowserViewModel&)> body) {
  std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
  return [weak, body = std::move(body)] {
    auto browser = weak.lock();
    if (!browser) return;
    // A handler often replaces the modal content that holds it: run a copy,
    // so what it captured outlives it.
    auto run = body;
    run(*browser);
  };
}

// Created on first use and then reused, so there is one observer per browser. Its deltas go
// straight to the collection.
const std::shared_ptr<LVMAgendaDescriptorsObserver>& LVMAgendaBrowserViewModel::descriptorsObserver() {
  if (!descriptorsObserver_) {
    std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
    descriptorsObserver_ = std::make_shared<DescriptorsObserver>(
        requestPerformer_, [weak](const std::shared_ptr<const MXKAgendaDescriptorsDelta>& delta) {
          if (auto browser = weak.lock()) browser->collection_->updateItemsWith(delta);
        });
  }
  return descriptorsObserver_;
}

const std::shared_ptr<LVMSearchBarViewModel>& LVMAgendaBrowserViewModel::searchBar() {
  if (!searchBar_) {
    std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
    searchBar_ = std::make_shared<LVMSearchBarViewModel>(
        [weak](const std::optional<std::string>& text) {
          PF_ASSERT_MAIN_THREAD();
          auto browser = weak.lock();
          // Text equal to the current query is dropped, so the items are not reloaded for nothing.
          if (!browser || text == browser->collection_->searchQuery()) return;
          browser->collection_->setSearchQuery(text);
          // Each change of the query is followed by this call, here and in viewDidDisappear; keep
          // the two together.
          browser->collection_->viewWillAppear();
        },
        [](const std::optional<std::string>& text) -> std::optional<std::string> {
          // Blank text counts as no query, but other text is returned untrimmed: "  " becomes
          // nullopt, while " math " keeps its spaces.
          if (!text || PFStringByTrimmingWhitespaceAndNewlines(*text).empty()) return std::nullopt;
          return text;
        },
        false);
  }
  return searchBar_;
}

// Returns the title first and the subtitle second. The query "algebra" gives the title No Results
// for “algebra”.
std::pair<std::string, std::string> LVMAgendaBrowserViewModel::noSearchResultsTextFor(const std::string& query) {
  return {PFFormat(LVMLocalizedString("No Results for “%@”", "Status title shown when no search results found for a "
                                                             "query. %@ is the search query."),
                   query),
          LVMLocalizedString("Check the spelling or try a new search.",
                             "Status subtitle shown when no search results found")};
}

void LVMAgendaBrowserViewModel::revealURLInFilescope(const PFURL& url) {
  // Without workspace primitives the request is silently dropped.
  if (auto workspace = LVM::P()->workspacePrimitives()) workspace->revealURLInFilescope(url);
}

// MARK: - Screen lifecycle

void LVMAgendaBrowserViewModel::viewWillAppear() {
  PF_ASSERT_MAIN_THREAD();
  collection_->viewWillAppear();
}

void LVMAgendaBrowserViewModel::viewDidAppear() { beginObservingMigrationAvailability(); }

void LVMAgendaBrowserViewModel::viewDidDisappear() {
  PF_ASSERT_MAIN_THREAD();
  // Leaving the screen ends a search, so the full list is there on return. Without a query the
  // collection is left alone.
  if (collection_->searchQuery()) {
    collection_->setSearchQuery(std::nullopt);
    collection_->viewWillAppear();
  }
  // The member is emptied before the cancel, so code run by the cancel finds no operation and the
  // destructor does not cancel it again.
  if (auto operation = std::exchange(observeCloudMigrationAvailabilityOperation_, nullptr)) operation->cancel();
}

// MARK: - Opening

void LVMAgendaBrowserViewModel::collectionPerformPrimaryAction(const std::string& identifier) {
  openItemWith(identifier);
}

void LVMAgendaBrowserViewModel::openItemWith(const std::string& identifier) {
  auto item = collection_->itemWith(identifier);
  if (!item) return;
  // An item that is not an agenda is the creation tile, which leads to the same prompt as the
  // toolbar's create button.
  if (item->isAgenda()) return openAgendaWith(identifier);
  presentCreateAgendaPromptWith(LVMLocalizedString("Untitled", "Untitled agenda file name."));
}

std::optional<PFURL> LVMAgendaBrowserViewModel::resolvedURLOf(const std::string& identifier) const {
  return collection_->accessibleURLFor(identifier);
}

void LVMAgendaBrowserViewModel::openAgendaWith(const std::string& identifier) {
  auto descriptor = collection_->descriptorWith(identifier);
  if (!descriptor) return;
  // Any status other than downloaded takes this path, and the agenda is not opened by this call.
  if (descriptor->downloadStatus() != MXKAgendaDownloadStatusDownloaded) return downloadAgendaWith(*descriptor);
  if (auto url = resolvedURLOf(identifier)) finishWithAgendaAt(*url, false);
}

// The order is that of the set, sorted by identifier, not the order of selection or display:
// selecting "b" and then "a" gives "a", "b".
std::vector<std::string> LVMAgendaBrowserViewModel::selectionInOrder() const {
  const auto& selection = collection_->selectedDescriptorIdentifiers();
  return std::vector<std::string>(selection.begin(), selection.end());
}

void LVMAgendaBrowserViewModel::openSelectedItems() {
  // Loops over a copy, so a selection handler that changes the selection cannot disturb the
  // iteration. The handler is called once for each agenda that is already local.
  for (const auto& identifier : selectionInOrder()) {
    // The creation tile can be part of the selection but has no agenda to open.
    if (identifier == Collection::createItemIdentifier) continue;
    auto descriptor = collection_->descriptorWith(identifier);
    if (!descriptor) continue;
    if (descriptor->downloadStatus() == MXKAgendaDownloadStatusDownloaded) {
      if (auto url = resolvedURLOf(identifier)) finishWithAgendaAt(*url, false);
    } else {
      downloadAgendaWith(*descriptor);
    }
  }
}

// The single exit to the selection handler. No URL means cancelled and reports a null document
// with isNew false, whatever was passed. A URL reports the document at it, or null if there are no
// document primitives.
void LVMAgendaBrowserViewModel::finishWithAgendaAt(const std::optional<PFURL>& url, bool isNew) {
  // Tracking ends on every call, even when no handler is set.
  collection_->setTrackedItemID(std::nullopt);
  if (!documentSelectionHandler_) return;
  if (!url) return documentSelectionHandler_(nullptr, false);
  documentSelectionHandler_(agendaDocumentPrimitives_ ? agendaDocumentPrimitives_->agendaDocumentAt(*url) : nullptr,
                            isNew);
}

void LVMAgendaBrowserViewModel::presentDocumentBrowser() {
  std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
  // The weak capture avoids a cycle from the browser through its modal content and the picker's
  // callback back to the browser.
  setModalContent(DocumentBrowserContent{std::make_shared<LVMDocumentBrowserViewModel>(
      [weak](const std::optional<PFURL>& url) {
        if (auto browser = weak.lock()) browser->documentBrowserDidPick(url);
      })});
}

// A missing URL means the picker was dismissed, so only the modal content is cleared. The URL is
// used first because clearing that content can release the picker that called us.
void LVMAgendaBrowserViewModel::documentBrowserDidPick(const std::optional<PFURL>& url) {
  if (url) finishWithAgendaAt(*url, false);
  setModalContent(NoModalContent{lvm_isDeskonKestrix()});
}

// MARK: - Teacher info and the menu bar

void LVMAgendaBrowserViewModel::showTeacherInfo() {
  if (canDisplayTeacherInfo() && mentorixButtonViewModel_) mentorixButtonViewModel_->select();
}

// Offers the browser as target for showTeacherInfo where teacher info is available; null for other
// actions leaves them to be handled elsewhere.
std::shared_ptr<PFObject> LVMAgendaBrowserViewModel::targetForSystemMenuAction(const std::string& action) {
  if (canDisplayTeacherInfo() && action == "showTeacherInfo") return shared_from_this();
  return nullptr;
}

void LVMAgendaBrowserViewModel::collectionDidChangeState() {
  // Refreshes only an existing toolbar. A new one reads the current state when it is created, so
  // changes before that need no work.
  if (navigationToolbar_) navigationToolbar_->refresh();
}
