/*
 * Carries the agenda path of each editor window over a relaunch and turns it back into an open
 * document. A restored window's request takes the snapshot, starts the one shared fetch and queues
 * a lookup that depends on it; the fetch files its documents by window for those lookups. Opening
 * and closing windows change the stored table, never the snapshot. The snapshot has to be taken
 * before the first such change: taking it clears the store, so an earlier registration would be
 * read as an old window and lost from the store.
 */
#include "LessonaryViewModelKit/shell/restoration/LVMAgendaEditorWindowRestoration.h"

#include <set>

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocumentPrimitives.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/agenda_model/MXKShallowAgendaDescriptor.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

// --- The fetch -------------------------------------------------------------

LVMFetchAgendaDocumentsForRestorationOperation::LVMFetchAgendaDocumentsForRestorationOperation(
    std::vector<DocumentSpecifier> documentSpecifiers)
    : documentSpecifiers_(std::move(documentSpecifiers)) {
  // Groups windows by agenda: w1 and w2 both on /a become {/a: [w1, w2]}, so the URL is requested
  // once and both windows share one document.
  for (const auto& specifier : documentSpecifiers_)
    windowPersistentIdentifiersByAgendaURL_[specifier.url].push_back(specifier.windowPersistentIdentifier);
}

// Moves the work from the background queue to the main thread. Returning from here does not finish
// the operation; the later steps do so through endOperationWithResultObject, and the waiting
// lookups depend on that call.
void LVMFetchAgendaDocumentsForRestorationOperation::main() {
  auto self = std::static_pointer_cast<LVMFetchAgendaDocumentsForRestorationOperation>(shared_from_this());
  PFDispatchMain([self] { self->run(); });
}

void LVMFetchAgendaDocumentsForRestorationOperation::run() {
  PF_ASSERT_MAIN_THREAD();
  // With nothing to restore, the operation ends without waiting for a daemon connection.
  if (documentSpecifiers_.empty()) return endOperationWithResultObject(nullptr);
  // At launch the daemon is usually not connected yet, and a request sent
  // now would fail at once: every restored window would be closed and
  // forgotten for a connection that comes a moment later.
  auto proxy = LVM::WB()->daemonProxy();
  if (proxy->currentStateName() != "Connected") {
    std::weak_ptr<PFObject> weakSelf = weak_from_this();
    connectionObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
        MXKMentorixDaemonProxyDidConnectNotification, proxy, nullptr, [weakSelf](const PFNotification&) {
          auto self = std::static_pointer_cast<LVMFetchAgendaDocumentsForRestorationOperation>(weakSelf.lock());
          // The observation doubles as a once-only flag. It is reset before the fetch is
          // dispatched, so a second connect notification finds it null and starts no second
          // request.
          if (!self || !self->connectionObservation_) return;
          self->connectionObservation_.reset();
          // The observer was added without a queue, so the move to the main thread is made
          // explicitly; the strong capture keeps the operation alive until then.
          PFDispatchMain([self] { self->fetchDescriptors(); });
        });
    return;
  }
  fetchDescriptors();
}

void LVMFetchAgendaDocumentsForRestorationOperation::fetchDescriptors() {
  std::set<PFURL> urls;
  for (const auto& [url, windows] : windowPersistentIdentifiersByAgendaURL_) urls.insert(url);
  auto request = std::make_shared<MXKFetchAgendaDescriptorsRequest>();
  request->setURLs(std::move(urls));
  auto operation = LVM::WB()->daemonProxy()->operationForRequest(request);
  // Ending with no documents still releases the waiting lookups, which then report ContentDeleted.
  if (!operation) return endOperationWithResultObject(nullptr);
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const KXTOperationRef& finished) {
        if (auto self = std::static_pointer_cast<LVMFetchAgendaDocumentsForRestorationOperation>(weakSelf.lock()))
          self->fetchDescriptorsOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMFetchAgendaDocumentsForRestorationOperation::fetchDescriptorsOperationDidFinish(
    const KXTOperationRef& operation) {
  if (operation->error()) {
    lvm_lessonaryGeneral().error("Failed to fetch agenda descriptors for window restoration: %{public}@",
                                 PFVerboseDescription(operation->error()));
    return endOperationWithResultObject(nullptr);
  }
  auto result = std::dynamic_pointer_cast<MXKFetchAgendaDescriptorsResultObject>(operation->resultObject());
  if (!result || !result->descriptorsByURL()) return endOperationWithResultObject(nullptr);
  auto documents = LVM::P()->agendaDocumentPrimitives();
  for (const auto& [requestURL, descriptor] : *result->descriptorsByURL()) {
    // Windows are matched by the URL they were stored under, not the one the bookmark resolves to.
    // If /old/a now resolves to /new/a, the document is made for /new/a and filed under the
    // windows that listed /old/a.
    auto windows = windowPersistentIdentifiersByAgendaURL_.find(requestURL);
    if (windows == windowPersistentIdentifiersByAgendaURL_.end() || !descriptor) continue;
    PFErrorRef error;
    // A descriptor without a bookmark leaves both the URL and the error empty. It is logged and
    // skipped like a bookmark that fails to resolve, and the other agendas go on.
    std::optional<PFURL> resolved = descriptor->bookmark() ? descriptor->bookmark()->URLWithError(&error) : std::nullopt;
    if (!resolved) {
      lvm_lessonaryGeneral().error("Failed to fetch bookmark URL for restored agenda with path %{public}@: %s",
                                   requestURL.path(), PFVerboseDescription(error));
      continue;
    }
    auto document = documents->agendaDocumentAt(*resolved);
    for (const auto& window : windows->second) documents_[window] = document;
  }
  endOperationWithResultObject(nullptr);
}

// --- The table -------------------------------------------------------------

LVMAgendaEditorWindowRestoration::LVMAgendaEditorWindowRestoration()
    : preference_(LVM::WB()->preferences()->agendaEditorPathsByWindowPersistentIdentifier()) {}

bool LVMAgendaEditorWindowRestoration::windowRestorationEnabled() {
  // A key that is unset or has no boolean value counts as off.
  return MXK::P()->userDefaults()->objectForKey("NSQuitAlwaysKeepsWindows").boolValue().value_or(false);
}

const LVMAgendaEditorWindowRestoration::Paths& LVMAgendaEditorWindowRestoration::agendaEditorPathsByWindowPersistentIdentifier() {
  // The optional is filled even when the table is empty, which marks the snapshot as taken. A
  // second clearing would wipe the windows registered since.
  if (!snapshot_) {
    snapshot_ = windowRestorationEnabled() ? preference_->value().value_or(Paths{}) : Paths{};
    // Must follow the read above. It runs with restoration switched off too, so old entries do not
    // come back if it is switched on later.
    preference_->setValue(std::nullopt);
  }
  return *snapshot_;
}

const std::shared_ptr<LVMFetchAgendaDocumentsForRestorationOperation>&
LVMAgendaEditorWindowRestoration::faultInDocumentsOperation() {
  if (!faultInDocumentsOperation_) {
    std::vector<LVMFetchAgendaDocumentsForRestorationOperation::DocumentSpecifier> specifiers;
    for (const auto& [window, path] : agendaEditorPathsByWindowPersistentIdentifier())
      specifiers.push_back({PFURL::fileURLWithPath(path), window});
    faultInDocumentsOperation_ = std::make_shared<LVMFetchAgendaDocumentsForRestorationOperation>(std::move(specifiers));
    // A fetch that ends in error (cancelled) says so; its windows then find nothing.
    faultInDocumentsOperation_->addTargetSelectorForOperationEvents(
        nullptr,
        [](const KXTOperationRef& operation) {
          lvm_lessonaryGeneral().error("Failed to fetch agenda documents for restoration: %{public}@",
                                       PFVerboseDescription(operation->error()));
        },
        KXTOperationEventFailed);
    // Queued after the failure handler is attached, so that an early failure is still logged.
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(faultInDocumentsOperation_);
  }
  return faultInDocumentsOperation_;
}

// Not a plain query: the first call takes the snapshot and so clears the stored table, even for an
// unknown window.
bool LVMAgendaEditorWindowRestoration::hasContentFor(const std::string& persistentIdentifier) {
  return agendaEditorPathsByWindowPersistentIdentifier().contains(persistentIdentifier);
}

void LVMAgendaEditorWindowRestoration::fetchRestoredContentFor(const std::string& persistentIdentifier,
                                                               std::function<void(RestorationResult)> completion) {
  PF_ASSERT_MAIN_THREAD();
  // Here the completion runs before this method returns, and no fetch is started; for a listed
  // window it comes later, so callers must cope with both.
  if (!hasContentFor(persistentIdentifier)) return completion(NoContent{});
  auto fetch = faultInDocumentsOperation();
  auto lookup = std::make_shared<PFBlockOperation>([fetch, persistentIdentifier, completion] {
    const auto& documents = fetch->documentsByWindowPersistentIdentifier();
    auto found = documents.find(persistentIdentifier);
    // No entry means that the request failed, or that this agenda's descriptor or bookmark gave
    // nothing.
    if (found == documents.end() || !found->second) return completion(ContentDeleted{});
    auto document = found->second;
    // Capturing the document keeps it alive until opening ends and lets the failure be logged with
    // its path.
    document->openCompletion([document, completion](std::shared_ptr<LVMLiveAgendaDocument> opened, PFErrorRef error) {
      if (!opened) {
        lvm_lessonaryGeneral().error("Failed to open agenda document at URL %{public}@ during window restoration: %s",
                                     document->fileURL().path(), PFVerboseDescription(error));
        return completion(ContentDeleted{});
      }
      completion(Content{LVMAgendaEditorContainerViewModel::make(std::move(opened), false, true)});
    });
  });
  // The dependency has to be in place before the lookup is queued. Otherwise the lookup could run
  // ahead of the fetch, find no documents and report ContentDeleted for an agenda still on its
  // way.
  lookup->addDependency(fetch);
  PFOperationQueue::mainQueue()->addOperation(lookup);
}

// Reads the whole table, changes the copy and writes it back. An emptied table is stored as no
// value: erasing w1 from {w1: /a} clears the preference instead of saving an empty map.
void LVMAgendaEditorWindowRestoration::mutateRestorationTable(const std::function<void(Paths&)>& mutator) {
  Paths table = preference_->value().value_or(Paths{});
  mutator(table);
  preference_->setValue(table.empty() ? std::nullopt : std::optional<Paths>(std::move(table)));
}

void LVMAgendaEditorWindowRestoration::didOpenAgendaWith(const PFURL& url, const std::string& persistentIdentifier) {
  // Assignment replaces an earlier path, so a window that goes from /a to /b is stored with /b
  // alone.
  mutateRestorationTable([&](Paths& table) { table[persistentIdentifier] = url.path(); });
}

void LVMAgendaEditorWindowRestoration::didCloseWindowWith(const std::string& persistentIdentifier) {
  // Erasing an unlisted window changes nothing. The snapshot is untouched, so hasContentFor still
  // answers true for a window it listed, even after that window closes.
  mutateRestorationTable([&](Paths& table) { table.erase(persistentIdentifier); });
}
