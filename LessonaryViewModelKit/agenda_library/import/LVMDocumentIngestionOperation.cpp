/*
 * Copies a file or folder into a temporary folder of its own, has the daemon ingest that copy, and
 * finishes with the URL of the ingested agenda. Staging is done by make(), on the caller's thread,
 * before the operation exists. Once started, main() and didCancel() both move to the main run
 * loop, where the request goes out as a remote operation kept in remote_. Its answer, a
 * cancellation or an early failure may each try to end the operation, so each checks isExecuting()
 * first. The staging folder is removed as the operation finishes, whatever the outcome.
 */
#include "LessonaryViewModelKit/agenda_library/import/LVMDocumentIngestionOperation.h"

#include <cerrno>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "MentorixKit/agenda_model/MXKShallowAgendaDescriptor.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

namespace {

// Clean-up runs at background priority and never holds up the finish.
PFOperationQueue& ingestionCleanupQueue() {
  static const std::shared_ptr<PFOperationQueue> queue = [] {
    auto made = std::make_shared<PFOperationQueue>();
    made->setName("com.vorel.lessonary.documentIngestionCleanup");
    made->setQualityOfService(PFOperation::QualityOfService::Background);
    return made;
  }();
  return *queue;
}

// Walks the tree, adding up what a copy would write into `budget`.
PFErrorRef refusalOfTree(const std::string& path, LVMDocumentIngestionOperation::StagingBudget& budget) {
  PFErrorRef error;
  auto attributes = PFFileManager::defaultManager().attributesOfItemAtPath(path, false, &error);
  if (!attributes) return error;
  // Folders count too, the top one included: a folder with two files makes three items. Exactly
  // kMaxStagedItems pass; the next one is refused.
  if (++budget.items > LVMDocumentIngestionOperation::kMaxStagedItems) return PFFileError(EFBIG, path);
  switch (attributes->type) {
    case PFFileAttributes::Type::Regular:
      // The file's length, not the blocks it takes: a sparse file copies whole.
      budget.bytes += attributes->size;
      // The sum runs over the whole tree, so many small files can exceed the limit together. A
      // total equal to the limit passes.
      return budget.bytes > LVMDocumentIngestionOperation::kMaxStagedBytes ? PFFileError(EFBIG, path) : nullptr;
    case PFFileAttributes::Type::SymbolicLink:
      // Refused at any depth, the top item included, since what a link points to is not counted in
      // the budget.
      return PFFileError(ELOOP, path);
    case PFFileAttributes::Type::Other:
      return PFFileError(ENOTSUP, path);
    case PFFileAttributes::Type::Directory:
      break;
  }
  auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(path, true, &error);
  if (!names) return error;
  // Depth first, with one budget passed by reference through all levels; the first refusal ends
  // the walk.
  for (const auto& name : *names)
    if (auto refusal = refusalOfTree(PFPathByAppendingComponent(path, name), budget)) return refusal;
  return nullptr;
}

}  // namespace

// Null means the tree may be staged. Each call starts a new budget, so checking the source and
// then its copy does not count the files twice.
PFErrorRef LVMDocumentIngestionOperation::refusalOfTreeAtPath(const std::string& path) {
  StagingBudget budget;
  return refusalOfTree(path, budget);
}

// The copy keeps its name inside a folder named by a new UUID, so two files called alike never
// collide. operationWillFinish() relies on this layout: the parent of the returned URL is the
// staging folder and holds nothing else.
PFResult<PFURL> LVMDocumentIngestionOperation::copyToAccessibleLocation(const PFURL& url) {
  const auto& fileSystem = MXK::P()->fileSystem();
  auto temporary = fileSystem->temporaryDirectoryURL();
  if (!temporary) return PFResult<PFURL>(PFError::posixError(ENOENT));
  const PFURL staging = temporary->URLByAppendingPathComponent(PFUUID::UUID().UUIDString(), true);
  const PFURL destination = staging.URLByAppendingPathComponent(url.lastPathComponent());
  auto access = mxk_bookmarkAccessToken(fileSystem, url);  // a refusal only means no scoped access is needed
  // Checked before anything is made, so nothing of a refused or oversized
  // file is written, and again on the copy in our own 0700 folder, in case
  // the item was swapped or grew in between.
  PFErrorRef error = refusalOfTreeAtPath(url.path());
  // From here on each way out first cancels the scoped access, if it was granted; it has to last
  // until the source has been copied.
  if (error) {
    if (access.ok()) access.value()->cancel();
    return PFResult<PFURL>(error);
  }
  if (!fileSystem->makeDirectoryAtURL(staging, &error)) {
    if (access.ok()) access.value()->cancel();
    return PFResult<PFURL>(error);
  }
  // A failed copy leaves its own error; a successful one is replaced by the verdict on the copy.
  // Either way the check below removes the folder with whatever was written.
  if (fileSystem->copyItemAtURLToURL(url, destination, &error)) error = refusalOfTreeAtPath(destination.path());
  if (access.ok()) access.value()->cancel();
  if (error) {
    (void)fileSystem->removeItemAtURL(staging);
    return PFResult<PFURL>(error);
  }
  return destination;
}

PFResult<std::shared_ptr<LVMDocumentIngestionOperation>> LVMDocumentIngestionOperation::make(
    const PFURL& itemProvidedURL) {
  auto staged = copyToAccessibleLocation(itemProvidedURL);
  if (!staged) return PFResult<std::shared_ptr<LVMDocumentIngestionOperation>>(staged.error());
  std::shared_ptr<LVMDocumentIngestionOperation> operation(new LVMDocumentIngestionOperation(staged.value()));
  // Marks the parent folder of url_ as this operation's to delete; without the mark
  // operationWillFinish() leaves the disk alone.
  operation->hasTemporaryLocation_ = true;
  return operation;
}

LVMDocumentIngestionOperation::~LVMDocumentIngestionOperation() = default;

// Returning from here does not finish the operation; it stays executing until one of the
// endOperation calls. The block holds it strongly, so it lives at least until ingest() has run.
void LVMDocumentIngestionOperation::main() {
  // The daemon proxy is a main-thread object.
  PFRunLoop::main().performBlock(
      [self = std::static_pointer_cast<LVMDocumentIngestionOperation>(shared_from_this())] { self->ingest(); });
}

void LVMDocumentIngestionOperation::ingest() {
  // A cancellation may have ended the operation while the block waited; no request is sent then.
  if (!isExecuting()) return;
  PFErrorRef error;
  auto bookmark = MXKBookmarkURL::initWithURL(url_, &error);
  if (!bookmark) {
    endOperationWithError(error);
    return;
  }
  auto request = std::make_shared<MXKIngestAgendaRequest>();
  request->setBookmark(bookmark);
  auto remote = LVM::WB()->daemonProxy()->operationForRequest(request);
  if (!remote) {
    endOperationWithError(MXKError(MXKErrorCodeUnexpectedClass));
    return;
  }
  // This operation keeps the remote one in remote_, so a strong capture in the remote's handler
  // would make the two keep each other alive.
  std::weak_ptr<LVMDocumentIngestionOperation> weak =
      std::static_pointer_cast<LVMDocumentIngestionOperation>(shared_from_this());
  remote->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->didFinishIngestion(finished);
      },
      KXTOperationEventFinished);
  // Stored before it is queued, so that didCancel() finds it and the reset in didFinishIngestion()
  // cannot come first.
  remote_ = remote;
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(remote);
}

void LVMDocumentIngestionOperation::didCancel() {
  PFRunLoop::main().performBlock([self = std::static_pointer_cast<LVMDocumentIngestionOperation>(shared_from_this())] {
    // Cancelling the remote may already bring its finish to didFinishIngestion() and end this
    // operation; the check on the next line keeps it from being ended twice.
    if (auto remote = std::move(self->remote_)) remote->cancel();
    if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

void LVMDocumentIngestionOperation::didFinishIngestion(const std::shared_ptr<KXTOperation>& operation) {
  remote_.reset();
  // An answer that arrives after a cancellation is dropped here.
  if (!isExecuting()) return;
  if (auto error = operation->error()) {
    endOperationWithError(error);
    return;
  }
  auto result = std::dynamic_pointer_cast<MXKIngestAgendaResultObject>(operation->resultObject());
  auto descriptor = result ? result->shallowAgendaDescriptor() : nullptr;
  // An answer without an error can still lack the result, the descriptor or the bookmark; each
  // counts as a failure, so a result always carries a URL.
  if (!descriptor || !descriptor->bookmark()) {
    mxk_lessonaryGeneral().error("The daemon answered the ingestion without the ingested agenda");
    endOperationWithError(MXKError(MXKErrorCodeUnexpectedClass));
    return;
  }
  PFErrorRef error;
  // The URL comes from the daemon's bookmark and not from url_, whose staged copy is about to be
  // deleted.
  auto url = descriptor->bookmark()->URLWithError(&error);
  if (!url) {
    mxk_lessonaryGeneral().error("An error occurred opening the ingested agenda");
    endOperationWithError(error);
    return;
  }
  endOperationWithResultObject(std::make_shared<LVMIngestedAgendaURL>(*url));
}

void LVMDocumentIngestionOperation::operationWillFinish() {
  if (!hasTemporaryLocation_) return;
  const PFURL staging = url_.URLByDeletingLastPathComponent();
  mxk_lessonaryGeneral().info("Cleaning up import staging directory: %{private}s", staging.path());
  // The block owns its copies of the path and the file system, so it does not need the operation
  // to be alive when it runs.
  ingestionCleanupQueue().addOperationWithBlock(
      [staging, fileSystem = MXK::P()->fileSystem()] { (void)fileSystem->removeItemAtURL(staging); });
}
