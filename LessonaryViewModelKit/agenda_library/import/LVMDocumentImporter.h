#pragma once
// Shows the agenda files the app is asked to open from outside the library,
// and the documents it opened itself, in the right window. A file that may be
// opened where it lies is opened at once through the app's document
// primitives; any other file is first taken into the library by an
// LVMDocumentIngestionOperation. Ingestions come in bursts: when no
// ingestion has started or finished for 0.75 s of the main loop's clock and
// none is in flight, a burst that brought exactly one agenda opens it; a
// burst of several leaves them in the library. An opened document goes to
// the window that already edits it, to the window that asked, to a visible
// library window, or to a new editor window, in that order. Failures are
// logged and shown as an alert in the first foreground window.
//
// The app root owns one importer. Main thread; the staging copy of a file
// to ingest runs on stagingQueue(), and the ingestion counts as in flight
// from the moment it is asked for.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/CurrentValueSubject.h"

class KXTOperation;
class LVMDocumentIngestionOperation;
class PFOperationQueue;
class LVMDocumentImporterWindows;
class LVMLiveAgendaDocument;
class LVMNewAlertViewModel;
class LVMWindow;

class LVMDocumentImporter : public PFObject {
 public:
  struct Context {
    // The bundle identifier the platform's sharing service hands files
    // over with.
    enum class SourceApplication { activityView };
    static std::optional<SourceApplication> sourceApplicationFromRawValue(std::string_view raw);
    static std::string rawValue(SourceApplication application);

    // The file may be opened where it lies.
    bool openInPlace = false;
    // Set when the sharing service handed the file over.
    std::optional<SourceApplication> sourceApplication;
    // A window that already shows the document's editor may be brought forward.
    bool canFocusExistingWindow = false;
    // The window the request came from.
    std::shared_ptr<LVMWindow> sender;
  };
  // `windows` is what the shell knows of its windows. A failure shows the
  // agenda errors' alert (lvm_alertViewModel).
  static std::shared_ptr<LVMDocumentImporter> make(std::shared_ptr<LVMDocumentImporterWindows> windows);
  ~LVMDocumentImporter() override;
  std::string className() const override { return "LVMDocumentImporter"; }

  void importDocument(const PFURL& url, Context context);
  void openDocument(const PFURL& url, Context context);
  // Only canFocusExistingWindow and sender of the context count.
  void presentOpened(const std::shared_ptr<LVMLiveAgendaDocument>& document, const Context& context);

  // The finish target of every ingestion, on the main thread.
  void didFinishIngestion(const std::shared_ptr<KXTOperation>& operation);

  // Ingestions started (from the start of their staging) and not yet finished.
  int inFlightIngestionOperations() const { return inFlight_.value(); }

  // Where handed-over files are staged, one at a time, off the main thread
  // (tests hold it with setSuspended).
  static PFOperationQueue& stagingQueue();

 private:
  explicit LVMDocumentImporter(std::shared_ptr<LVMDocumentImporterWindows> windows);
  void startIngestion(const std::shared_ptr<LVMDocumentIngestionOperation>& operation);
  void openIngestedDocuments();
  void failPresentation(const PFErrorRef& error);
  void present(const std::shared_ptr<LVMLiveAgendaDocument>& document, bool canFocusExistingWindow,
               const std::shared_ptr<LVMWindow>& sender);
  bool attemptToOpen(const std::shared_ptr<LVMLiveAgendaDocument>& document, const std::shared_ptr<LVMWindow>& window);
  std::shared_ptr<LVMWindow> availableHomeWindow();
  static std::vector<std::shared_ptr<LVMWindow>> foregroundWindows();

  std::shared_ptr<LVMDocumentImporterWindows> windows_;
  pub::CurrentValueSubject<int, pub::Never> inFlight_{0};
  std::vector<PFURL> ingestedAgendaURLs_;
  pub::AnyCancellableSet subscriptions_;
};

// Texts of the agenda browser's menus.
struct LVMExpeditedStrings {
  // "Move to Nimbra", looked up once per process.
  static const std::string& moveToCloudContextMenuName();
};
