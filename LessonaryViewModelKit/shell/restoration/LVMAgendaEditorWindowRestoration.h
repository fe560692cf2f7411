#pragma once
// Which agenda each editor window was editing, so that a window the
// platform brings back after a relaunch shows the same agenda again.
//
// The table (window persistent identifier to the agenda file's path) lives
// in the preferences. The first use in a run takes a snapshot of it (empty
// when the platform does not keep windows, "NSQuitAlwaysKeepsWindows") and
// clears the stored table: windows that show an editor again register anew,
// so a window that is not restored, or whose agenda is gone, drops out. The
// snapshot's agendas are fetched from the daemon in one request; a restored
// window's lookup waits for that fetch. One per registry. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTOperation.h"

class LVMAgendaDocument;
class LVMAgendaEditorContainerViewModel;
template <class T>
class LVMPreference;

// Fetches the snapshot's agenda documents: one descriptor request for the
// distinct URLs, each descriptor's bookmark resolved and handed to the
// app's document primitives, one document per URL under each of its
// windows. Never ends with an error of its own: what cannot be found gives
// its windows no document. The request waits for the daemon connection.
// Its work runs on the main thread.
class LVMFetchAgendaDocumentsForRestorationOperation : public KXTOperation {
 public:
  struct DocumentSpecifier {
    PFURL url;
    std::string windowPersistentIdentifier;
  };

  explicit LVMFetchAgendaDocumentsForRestorationOperation(std::vector<DocumentSpecifier> documentSpecifiers);
  std::string className() const override { return "LVMFetchAgendaDocumentsForRestorationOperation"; }

  const std::vector<DocumentSpecifier>& documentSpecifiers() const { return documentSpecifiers_; }
  const std::map<PFURL, std::vector<std::string>>& windowPersistentIdentifiersByAgendaURL() const {
    return windowPersistentIdentifiersByAgendaURL_;
  }
  // Once finished; empty before and after a failure.
  const std::map<std::string, std::shared_ptr<LVMAgendaDocument>>& documentsByWindowPersistentIdentifier() const {
    return documents_;
  }

 protected:
  void main() override;

 private:
  void run();
  void fetchDescriptors();
  void fetchDescriptorsOperationDidFinish(const KXTOperationRef& operation);

  std::vector<DocumentSpecifier> documentSpecifiers_;
  std::map<PFURL, std::vector<std::string>> windowPersistentIdentifiersByAgendaURL_;
  std::map<std::string, std::shared_ptr<LVMAgendaDocument>> documents_;
  PFCancelableRef connectionObservation_;
};

class LVMAgendaEditorWindowRestoration : public PFObject {
 public:
  using Paths = std::map<std::string, std::string>;
  struct Content {
    std::shared_ptr<LVMAgendaEditorContainerViewModel> viewModel;
  };
  // The snapshot does not list the window.
  struct NoContent {};
  // It does, but its agenda was not found or failed to open.
  struct ContentDeleted {};
  using RestorationResult = std::variant<Content, NoContent, ContentDeleted>;

  // With the registry's preferences (fatal before LVM::setUpWith).
  LVMAgendaEditorWindowRestoration();
  std::string className() const override { return "LVMAgendaEditorWindowRestoration"; }

  // The launch snapshot, taken on first read.
  const Paths& agendaEditorPathsByWindowPersistentIdentifier();
  // Made and started on first read.
  const std::shared_ptr<LVMFetchAgendaDocumentsForRestorationOperation>& faultInDocumentsOperation();

  void fetchDocumentsToRestore() { faultInDocumentsOperation(); }
  bool hasContentFor(const std::string& persistentIdentifier);
  // At once for a window outside the snapshot, else once the fetch ended.
  void fetchRestoredContentFor(const std::string& persistentIdentifier,
                               std::function<void(RestorationResult)> completion);
  void didOpenAgendaWith(const PFURL& url, const std::string& persistentIdentifier);
  void didCloseWindowWith(const std::string& persistentIdentifier);

 private:
  static bool windowRestorationEnabled();
  void mutateRestorationTable(const std::function<void(Paths&)>& mutator);

  std::shared_ptr<LVMPreference<Paths>> preference_;
  std::optional<Paths> snapshot_;
  std::shared_ptr<LVMFetchAgendaDocumentsForRestorationOperation> faultInDocumentsOperation_;
};
