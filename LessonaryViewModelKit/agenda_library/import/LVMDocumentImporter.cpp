/*
 * Two routes lead to an editor here, and both end in present(). A file that may be opened in place
 * goes straight to openDocument(); any other is staged on a serial queue, ingested on a background
 * queue and collected in ingestedAgendaURLs_. The count in inFlight_ ties the second route
 * together: an ingestion adds one on the main thread and takes one away when its staging fails or
 * its operation finishes, and the debounced zero opens what was collected. Queued blocks and
 * callbacks hold the importer weakly, so work that outlives it opens nothing.
 */
#include "LessonaryViewModelKit/agenda_library/import/LVMDocumentImporter.h"

#include "LessonaryViewModelKit/agenda_library/errors/LVMAgendaErrorAlerts.h"
#include "LessonaryViewModelKit/agenda_library/import/LVMDocumentImporterWindows.h"
#include "LessonaryViewModelKit/agenda_library/import/LVMDocumentIngestionOperation.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocumentPrimitives.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMSerialQueue.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"
#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

// The platform's sharing service.
constexpr const char* kSharingServiceBundleIdentifier = "com.vorel.sharing.activity-view";
// How long the count of ingestions in flight must rest at zero before a
// burst is over.
constexpr double kIngestionBurstQuiet = 0.75;

// The alert stays up as long as the window, or until the teacher answers it.
void showAlert(const std::shared_ptr<LVMWindow>& window, const std::shared_ptr<LVMNewAlertViewModel>& alert) {
  window->presentAlert(alert).storeIn(window->cancellables());
}

}  // namespace

// The match is exact. Any other identifier gives nullopt, which importDocument() treats like no
// source application at all, so such a file may still be opened in place.
std::optional<LVMDocumentImporter::Context::SourceApplication>
LVMDocumentImporter::Context::sourceApplicationFromRawValue(std::string_view raw) {
  if (raw == kSharingServiceBundleIdentifier) return SourceApplication::activityView;
  return std::nullopt;
}

std::string LVMDocumentImporter::Context::rawValue(SourceApplication) { return kSharingServiceBundleIdentifier; }

const std::string& LVMExpeditedStrings::moveToCloudContextMenuName() {
  static LVMOncePerProcess<std::string> name([] {
    return LVMLocalizedString("Move to Nimbra", "Context menu action name for moving a local agenda to Nimbra");
  });
  return name.value();
}

// The subscription is made here and not in the constructor because its sink needs a weak pointer,
// which exists only once a shared_ptr owns the importer.
std::shared_ptr<LVMDocumentImporter> LVMDocumentImporter::make(std::shared_ptr<LVMDocumentImporterWindows> windows) {
  PF_ASSERT(windows != nullptr, "LVMDocumentImporter: the windows are required");
  std::shared_ptr<LVMDocumentImporter> importer(new LVMDocumentImporter(std::move(windows)));
  std::weak_ptr<LVMDocumentImporter> weak = importer;
  // Each new count restarts the quiet period. If one file finishes (count 0) and another starts
  // 0.3 s later (count 1), that zero is never delivered and both files belong to one burst.
  importer->inFlight_.eraseToAnyPublisher()
      .debounce(kIngestionBurstQuiet, PFRunLoop::main())
      .sink([weak](const int& count) {
        // An ingestion that runs longer than the quiet period lets a count above zero through; the
        // burst is still going on then, and the zero that ends it comes later.
        if (count != 0) return;
        if (auto self = weak.lock()) self->openIngestedDocuments();
      })
      .storeIn(importer->subscriptions_);
  return importer;
}

LVMDocumentImporter::LVMDocumentImporter(std::shared_ptr<LVMDocumentImporterWindows> windows)
    : windows_(std::move(windows)) {}

LVMDocumentImporter::~LVMDocumentImporter() = default;

// Keeps the order of windows(), which decides the window that gets an alert and the home that
// availableHomeWindow() tries first.
std::vector<std::shared_ptr<LVMWindow>> LVMDocumentImporter::foregroundWindows() {
  std::vector<std::shared_ptr<LVMWindow>> foreground;
  for (const auto& window : LVM::P()->windowPrimitives()->windows())
    if (window && window->state() == LVMWindowState::foregrounded) foreground.push_back(window);
  return foreground;
}

// A file from the sharing service is ingested even when openInPlace is set. On the ingestion route
// the rest of the context is dropped: the sender and the leave to focus do not reach
// openIngestedDocuments(), which makes a context of its own.
void LVMDocumentImporter::importDocument(const PFURL& url, Context context) {
  std::weak_ptr<LVMDocumentImporter> weak = weakAs<LVMDocumentImporter>();
  if (context.openInPlace && !context.sourceApplication) {
    context.openInPlace = true;
    PFRunLoop::main().performBlock([weak, url, context] {
      if (auto self = weak.lock()) self->openDocument(url, context);
    });
    return;
  }
  // Counted from the start of staging, so a burst lasts until its files are
  // in; a block posted now runs before any completion of the staging.
  PFRunLoop::main().performBlock([weak] {
    if (auto self = weak.lock()) self->inFlight_.send(self->inFlight_.value() + 1);
  });
  // Copying may take long (a large file, a slow disk): never on the main
  // thread. The rest is the main thread's again.
  stagingQueue().addOperationWithBlock([weak, url] {
    // Makes the whole copy before it returns, so this queue is busy until the file is staged or
    // refused.
    auto staged = LVMDocumentIngestionOperation::make(url);
    PFRunLoop::main().performBlock([weak, url, staged = std::move(staged)] {
      auto self = weak.lock();
      if (!self) return;  // a staged operation that never starts keeps its folder, as one never added would
      if (!staged) {
        mxk_lessonaryGeneral().error("Failed to stage document at '%s'", url.path());
        // Without an operation didFinishIngestion() is never called for this file, so the count is
        // taken back here. Left out, it would never return to zero and no later burst would open
        // its agenda.
        self->inFlight_.send(self->inFlight_.value() - 1);
        self->failPresentation(staged.error());
        return;
      }
      self->startIngestion(staged.value());
    });
  });
}

PFOperationQueue& LVMDocumentImporter::stagingQueue() {
  static const std::shared_ptr<PFOperationQueue> queue = lvm_makeSerialQueue("com.vorel.lessonary.documentStaging");
  return *queue;
}

void LVMDocumentImporter::startIngestion(const std::shared_ptr<LVMDocumentIngestionOperation>& operation) {
  std::weak_ptr<LVMDocumentImporter> weak = weakAs<LVMDocumentImporter>();
  // Registered before the operation is queued, so that even an operation that finishes at once is
  // reported and counted down.
  operation->addTargetSelectorForOperationEvents(
      sharedAs<LVMDocumentImporter>(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->didFinishIngestion(finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMDocumentImporter::didFinishIngestion(const std::shared_ptr<KXTOperation>& operation) {
  if (auto ingested = std::dynamic_pointer_cast<LVMIngestedAgendaURL>(operation->resultObject())) {
    // Collected before the count drops, so the URL is in place when the zero is acted on.
    ingestedAgendaURLs_.push_back(ingested->url);
  } else if (auto error = operation->error()) {
    mxk_lessonaryGeneral().error("Failed to ingest document: %s", error->localizedDescription());
    // A failure does not spoil the burst: of two files with one failing, one URL is left, and that
    // agenda is opened. With no foreground window the failure is only logged.
    auto windows = foregroundWindows();
    if (!windows.empty()) showAlert(windows.front(), lvm_alertViewModel(error));
  }
  // Reached with a result, with an error and with neither, so each finished operation gives back
  // the one it added.
  inFlight_.send(inFlight_.value() - 1);
}

void LVMDocumentImporter::openIngestedDocuments() {
  auto urls = std::move(ingestedAgendaURLs_);
  // A moved-from vector has no specified content; clearing it makes sure the next burst starts
  // from nothing.
  ingestedAgendaURLs_.clear();
  // With no URL, as when the whole burst failed, nothing happens. There is no sender, so present()
  // goes from the existing editor directly to a visible home or a new window.
  if (urls.size() == 1)
    openDocument(
        urls.front(),
        Context{
            .openInPlace = true, .sourceApplication = std::nullopt, .canFocusExistingWindow = true, .sender = nullptr});
}

void LVMDocumentImporter::openDocument(const PFURL& url, Context context) {
  auto document = LVM::P()->agendaDocumentPrimitives()->agendaDocumentAt(url);
  if (!document) {
    failPresentation(PFError::posixError(ENOENT, {{PFFilePathErrorKey, url.path()}}));
    return;
  }
  std::weak_ptr<LVMDocumentImporter> weak = weakAs<LVMDocumentImporter>();
  // The two fields present() needs are captured by value; the sender is held strongly until the
  // document has opened or failed.
  document->openCompletion([weak, canFocus = context.canFocusExistingWindow, sender = context.sender](
                               std::shared_ptr<LVMLiveAgendaDocument> opened, PFErrorRef error) {
    auto self = weak.lock();
    if (!self) return;
    if (opened) {
      self->present(opened, canFocus, sender);
    } else {
      // failPresentation() dereferences its error, so a completion with neither document nor error
      // is given EIO.
      self->failPresentation(error ? error : PFError::posixError(EIO));
    }
  });
}

void LVMDocumentImporter::presentOpened(const std::shared_ptr<LVMLiveAgendaDocument>& document,
                                        const Context& context) {
  present(document, context.canFocusExistingWindow, context.sender);
}

void LVMDocumentImporter::present(const std::shared_ptr<LVMLiveAgendaDocument>& document, bool canFocusExistingWindow,
                                  const std::shared_ptr<LVMWindow>& sender) {
  if (auto existing = windows_->firstAgendaEditorMatching(document)) {
    if (canFocusExistingWindow) {
      // On Deskon a window is activated even if it is already foregrounded; elsewhere a
      // foregrounded one is left as it is. Both cases end here, without a second editor.
      if (existing->state() != LVMWindowState::foregrounded || MXK::P()->platform()->isDeskonKestrix()) {
        mxk_lessonaryGeneral().info("Focusing existing window of agenda document");
        existing->activate();
      }
      return;
    }
    // Without leave to focus, the existing editor does not end the search: the staged modal
    // content of its window is dropped, and the document goes on to the choices below.
    windows_->clearStagedModalContent(existing);
  }
  // attemptToOpen() both asks and opens; true means the editor is already on its way, so nothing
  // more may be opened.
  if (sender && attemptToOpen(document, sender)) {
    mxk_lessonaryGeneral().info("Opening agenda document in sender");
    return;
  }
  if (auto window = availableHomeWindow()) {
    mxk_lessonaryGeneral().info("Opening agenda document in existing window");
    windows_->openAgendaEditorInHome(window, document);
    return;
  }
  mxk_lessonaryGeneral().info("Opening agenda document in new window");
  windows_->openNewAgendaEditor(document);
}

bool LVMDocumentImporter::attemptToOpen(const std::shared_ptr<LVMLiveAgendaDocument>& document,
                                        const std::shared_ptr<LVMWindow>& window) {
  // Visibility is not required of the sender, unlike in availableHomeWindow(): the window that
  // asked may take the document while its home is hidden.
  switch (windows_->availability(window, false)) {
    case LVMDocumentImporterWindows::Availability::unavailable:
      return false;
    case LVMDocumentImporterWindows::Availability::withHome:
      windows_->openAgendaEditorInHome(window, document);
      return true;
    case LVMDocumentImporterWindows::Availability::withoutHome:
      windows_->openAgendaEditorInNewMainContent(window, document);
      return true;
  }
  // Reached only by a value outside the enumerators, which counts as unavailable.
  return false;
}

// A foreground window without a home is passed over, so present() opens a new window rather than
// filling that one.
std::shared_ptr<LVMWindow> LVMDocumentImporter::availableHomeWindow() {
  for (const auto& window : foregroundWindows())
    if (windows_->availability(window, true) == LVMDocumentImporterWindows::Availability::withHome) return window;
  return nullptr;
}

// The error must not be null. It is logged even when no window can show it. The alert waits for a
// later turn of the main loop, and the window is held weakly meanwhile, so one that goes away
// first shows nothing.
void LVMDocumentImporter::failPresentation(const PFErrorRef& error) {
  mxk_lessonaryGeneral().error("Failed to present document: %s", error->localizedDescription());
  auto windows = foregroundWindows();
  if (windows.empty()) return;
  std::weak_ptr<LVMWindow> first = windows.front();
  PFRunLoop::main().performBlock([first, alert = lvm_alertViewModel(error)] {
    if (auto window = first.lock()) showAlert(window, alert);
  });
}
