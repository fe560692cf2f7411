/*
 * Carries out the shared-link requests sent to the daemon. Each operation has a static
 * validateRequest that checks the request's class and required fields, and its runWithRequest
 * relies on that when it casts statically and dereferences optionals. The handlers that touch the
 * inbox first obtain the manager through the installed provider and end with an error when there
 * is none. Most then end within runWithRequest, but a successful hand-over to the workspace in
 * open ends later, from a block on the main run loop. The provider is the only state shared
 * between operations here, and a mutex guards it.
 */
#include "MentorixKit/apps_sharing/MXKSharedLinkTaskOperations.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <utility>

#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkContentChecker.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkRequests.h"
#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Built on first use, so a provider can be installed during static initialisation of another
// source file, whatever the order in which the files are initialised.
std::mutex& sharedLinkProviderMutex() {
  static std::mutex mutex;
  return mutex;
}

// Takes no lock itself: callers hold sharedLinkProviderMutex for as long as they use the
// reference.
MXKSharedLinkManagerProvider& sharedLinkProvider() {
  static MXKSharedLinkManagerProvider provider;
  return provider;
}

// The inbox, or the error a handler ends with when the daemon has none.
std::shared_ptr<MXKSharedLinkManager> sharedLinkOperationManager(PFErrorRef* error) {
  auto manager = mxk_daemonSharedLinkManager();
  // The error is written only when there is no manager, so callers test the returned pointer and
  // not the error.
  if (!manager) PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable));
  return manager;
}

// The item the inbox holds under the identifier of a link a client sent.
MXKSharedLinkRef sharedLinkOperationStoredLink(MXKSharedLinkManager& manager, const MXKSharedLink& sent,
                                               PFErrorRef* error) {
  // A link without an identifier counts as a missing item and the manager is not asked; the error
  // then carries the plain name "link" in place of a UUID.
  auto stored = sent.identifier() ? manager.linkWithIdentifier(*sent.identifier()) : nullptr;
  if (!stored)
    PFSetError(error, LSKErrorWithCodeAndItemName(LSKErrorMissingItem,
                                                  sent.identifier() ? sent.identifier()->UUIDString() : "link"));
  return stored;
}

// The scheme is compared in lower case, so "HTTPS" passes as "https" while "file" fails. An
// address with a web scheme but no host fails as well.
bool sharedLinkOperationIsWebScheme(const PFURL& url) {
  std::string scheme = url.scheme();
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return (scheme == "http" || scheme == "https") && !url.host().empty();
}

// Whatever execute bits a stored document has go before it is opened.
bool sharedLinkOperationStripExecuteBits(const std::string& path, PFErrorRef* error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PFSetError(error, PFFileError(errno, path));
  // 0111 covers the execute bits of owner, group and others; a file with mode 0644 has none and is
  // left untouched.
  if ((info.st_mode & 0111) == 0) return true;
  // The mask clears just the three execute bits and drops the file-type bits that st_mode also
  // carries: 0100755 & 07666 gives 0644.
  if (::chmod(path.c_str(), info.st_mode & 07666) != 0) return PFSetError(error, PFFileError(errno, path));
  return true;
}

// Gives export one error code for both a failed copy and a failed unlock, with the cause kept
// under PFUnderlyingErrorKey. Without a cause the dictionary stays empty.
PFErrorRef sharedLinkOperationCopyError(const PFErrorRef& underlying) {
  PFValue::Dictionary userInfo;
  if (underlying) userInfo[PFUnderlyingErrorKey] = PFErrorValue(underlying);
  return LSKErrorWithCodeAndUserInfo(LSKErrorFileCopyFailed, std::move(userInfo));
}

}  // namespace

// The swap happens under the lock, and the old provider is handed back so that a caller can
// reinstall it later. Installing an empty function leaves the daemon without an inbox.
MXKSharedLinkManagerProvider mxk_installSharedLinkManagerProvider(MXKSharedLinkManagerProvider provider) {
  std::lock_guard lock(sharedLinkProviderMutex());
  return std::exchange(sharedLinkProvider(), std::move(provider));
}

std::shared_ptr<MXKSharedLinkManager> mxk_daemonSharedLinkManager() {
  // The provider is copied under the lock and called after the lock is released. The mutex is not
  // recursive, so a provider that came back into either of these functions while it was held would
  // deadlock.
  MXKSharedLinkManagerProvider provider;
  {
    std::lock_guard lock(sharedLinkProviderMutex());
    provider = sharedLinkProvider();
  }
  // Calling an empty std::function throws, hence the test first.
  return provider ? provider() : nullptr;
}

// --- Fetch ---

bool MXKFetchSharedLinksOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  // No course asks for the items of every class (the inbox of all classes).
  return mxk_validatedRequest<MXKFetchSharedLinksRequest>(request, error) != nullptr;
}

// Identifiers take precedence: when they are given, the course only filters what they found;
// otherwise the course selects the query.
void MXKFetchSharedLinksOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchSharedLinksRequest>(request);
  PFErrorRef error;
  auto manager = sharedLinkOperationManager(&error);
  if (!manager) return endOperationWithError(error);
  const auto& course = fetch->courseIdentifier();
  MXKSharedLinkManager::Links links;
  // Tests whether a list was sent, not whether it has entries, so an empty list is not taken as a
  // request for the whole inbox.
  if (fetch->linkIdentifiers()) {
    links = manager->linksWithIdentifiers(*fetch->linkIdentifiers());
    if (course)
      std::erase_if(links, [&](const MXKSharedLinkRef& link) {
        // Items without a course are dropped too. With items of course A, of course B and of no
        // course, a request for A keeps one.
        return !link->courseIdentifier() || !link->courseIdentifier()->isEqual(*course);
      });
  } else {
    links = course ? manager->linksForCourseIdentifier(*course) : manager->allLinks();
  }
  auto result = std::make_shared<MXKFetchSharedLinksResultObject>();
  result->setLinks(std::move(links));
  endOperationWithResultObject(result);
}

// --- Update ---

bool MXKUpdateSharedLinksOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto update = mxk_validatedRequest<MXKUpdateSharedLinksRequest>(request, error);
  // The links must be present because runWithRequest dereferences them without a test; an empty
  // list passes. The && keeps a null request from being dereferenced.
  return update && mxk_requireField(update->links().has_value(), "request.links", error);
}

void MXKUpdateSharedLinksOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto update = std::static_pointer_cast<MXKUpdateSharedLinksRequest>(request);
  PFErrorRef error;
  auto manager = sharedLinkOperationManager(&error);
  if (!manager) return endOperationWithError(error);
  manager->updateReadStateOfLinks(*update->links());
  // A null result object means success with nothing to return; the other handlers that only change
  // or open something end the same way.
  endOperationWithResultObject(nullptr);
}

// --- Delete, trash, untrash ---

bool MXKAbstractSharedLinksOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                      PFErrorRef* error) {
  // The check shared by delete, trash and untrash, whose handlers dereference the identifiers
  // without testing them again.
  auto links = mxk_validatedRequest<MXKAbstractSharedLinksRequest>(request, error);
  return links && mxk_requireField(links->linkIdentifiers().has_value(), "request.linkIdentifiers", error);
}

// The three concrete operations replace this body and do not call it.
void MXKAbstractSharedLinksOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  endOperationWithError(MXKErrorWithCodeAndUserInfo(MXKErrorCodeRequestMalformed, nullptr));
}

bool MXKDeleteSharedLinksOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  // validateRequest is static and so not virtual: the base check has to be called by name. It
  // ensures that the identifiers are there, and the second check then asks for this operation's
  // own request class.
  return MXKAbstractSharedLinksOperation::validateRequest(request, error) &&
         mxk_validatedRequest<MXKDeleteSharedLinksRequest>(request, error) != nullptr;
}

void MXKDeleteSharedLinksOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  PFErrorRef error;
  auto manager = sharedLinkOperationManager(&error);
  if (!manager) return endOperationWithError(error);
  // The cast to the abstract request is enough, as the identifiers are all that is read from it.
  manager->deleteLinksWithIdentifiers(*std::static_pointer_cast<MXKAbstractSharedLinksRequest>(request)->linkIdentifiers());
  endOperationWithResultObject(nullptr);
}

bool MXKTrashSharedLinksOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  // Two steps as for delete, with the trash request as the class asked for.
  return MXKAbstractSharedLinksOperation::validateRequest(request, error) &&
         mxk_validatedRequest<MXKTrashSharedLinksRequest>(request, error) != nullptr;
}

void MXKTrashSharedLinksOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  PFErrorRef error;
  auto manager = sharedLinkOperationManager(&error);
  if (!manager) return endOperationWithError(error);
  // Differs from delete only in the manager call; an inbox that cannot be reached ends the
  // operation before this line.
  manager->trashLinksWithIdentifiers(*std::static_pointer_cast<MXKAbstractSharedLinksRequest>(request)->linkIdentifiers());
  endOperationWithResultObject(nullptr);
}

bool MXKUntrashSharedLinksOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                     PFErrorRef* error) {
  // The base check comes first here as well, so identifiers are known to be present before the
  // class is narrowed.
  return MXKAbstractSharedLinksOperation::validateRequest(request, error) &&
         mxk_validatedRequest<MXKUntrashSharedLinksRequest>(request, error) != nullptr;
}

void MXKUntrashSharedLinksOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  PFErrorRef error;
  auto manager = sharedLinkOperationManager(&error);
  if (!manager) return endOperationWithError(error);
  // Identifiers go to the manager as sent, and success is reported once the call returns.
  manager->untrashLinksWithIdentifiers(
      *std::static_pointer_cast<MXKAbstractSharedLinksRequest>(request)->linkIdentifiers());
  endOperationWithResultObject(nullptr);
}

// --- Open ---

bool MXKOpenSharedLinkOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto open = mxk_validatedRequest<MXKOpenSharedLinkRequest>(request, error);
  // Only the identifier is required. The type and address of the sent link are not checked,
  // because runWithRequest reads both from the stored item.
  return open && mxk_requireField(open->link() && open->link()->identifier(), "request.link", error);
}

// Looks up the stored item, applies the checks for its type and only then turns to the workspace,
// so an item that fails a check is never handed over.
void MXKOpenSharedLinkOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto open = std::static_pointer_cast<MXKOpenSharedLinkRequest>(request);
  PFErrorRef error;
  auto manager = sharedLinkOperationManager(&error);
  if (!manager) return endOperationWithError(error);
  auto link = sharedLinkOperationStoredLink(*manager, *open->link(), &error);
  if (!link) return endOperationWithError(error);

  switch (link->fileType()) {
    case MXKSharedLinkFileTypeFile: {
      auto platform = MXK::P()->platform();
      // The mobile platform's open dialog has no counterpart on this computer.
      if (platform && platform->isTabrix()) return endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorUnsupported));
      // Comes before the path is used: an item whose file lies elsewhere ends here, before its
      // content is examined or its mode changed.
      if (!link->storedFileLiesInResources())
        return endOperationWithError(MXKErrorWithCodeAndUserInfo(MXKErrorCodeInvalidLink, nullptr));
      const std::string path = link->URL()->path();
      // Both tests are needed. The first refuses what could run code, the second refuses a file
      // that shows no sign of code but is of no accepted document type.
      if (MXKSharedLinkContentChecker::fileAtPathMayRunCode(path) ||
          !MXKSharedLinkContentChecker::fileAtPathIsOpenableDocument(path)) {
        mxk_lessonaryGeneral().error("Refusing to open shared document %{public}@: it could run code or is of no document type",
                                     link->identifier()->UUIDString());
        return endOperationWithError(LSKErrorWithCodeAndItemName(LSKErrorUnableToOpenItem, link->displayName().value_or("")));
      }
      // Last of the file checks because it changes the file on disk; a document refused above
      // keeps its mode. A refusal further down, over the workspace or the application, comes after
      // the bits are gone.
      if (!sharedLinkOperationStripExecuteBits(path, &error)) return endOperationWithError(error);
      break;
    }
    case MXKSharedLinkFileTypeURL:
      if (!link->URL() || !sharedLinkOperationIsWebScheme(*link->URL()))
        return endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorUnableToOpenURL));
      break;
    // Any other stored type ends here and does not reach the workspace.
    default:
      return endOperationWithError(MXKErrorWithCodeAndUserInfo(MXKErrorCodeInvalidLink, nullptr));
  }

  auto workspace = MXK::P()->workspace();
  if (!workspace) return endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable));
  // The completion holds the operation strongly, so it stays alive until the workspace has
  // answered and the block below has run.
  auto self = sharedAs<MXKOpenSharedLinkOperation>();
  auto opened = [self](PFErrorRef openError) {
    // The operation is ended on the main run loop, whichever thread the completion is called on.
    PFRunLoop::main().performBlock([self, openError] {
      if (openError)
        self->endOperationWithError(openError);
      else
        self->endOperationWithResultObject(nullptr);
    });
  };
  const auto& application = open->applicationURL();
  if (!application) return workspace->openURLCompletion(*link->URL(), std::move(opened));
  // Only an application that declares the item's type opens it, so a client
  // cannot have the item run by a program of its choosing.
  const auto handlers = workspace->supportsObtainingApplicationHandlingURL()
                            ? workspace->URLsOfApplicationsHandlingURL(*link->URL())
                            : std::vector<PFURL>{};
  // Needs an exact match with a listed address. Where the workspace cannot list applications,
  // handlers is empty and every named application is refused; a request that names none has
  // already left above.
  if (std::find(handlers.begin(), handlers.end(), *application) == handlers.end()) {
    mxk_lessonaryGeneral().error("Refusing to open shared item %{public}@ with %{public}@: it does not handle the item",
                                 link->identifier()->UUIDString(), application->absoluteString());
    return endOperationWithError(LSKErrorWithCodeAndItemName(LSKErrorUnableToOpenItem, link->displayName().value_or("")));
  }
  workspace->openURLWithApplicationURLCompletion(*link->URL(), *application, std::move(opened));
}

// --- Reveal ---

bool MXKRevealSharedLinkOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto reveal = mxk_validatedRequest<MXKRevealSharedLinkRequest>(request, error);
  // A request without a file address gets an error naming the field rather than the general
  // unsupported error from runWithRequest.
  return reveal && mxk_requireField(reveal->link() && reveal->link()->URL() && reveal->link()->URL()->isFileURL(),
                                    "request.link", error);
}

void MXKRevealSharedLinkOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorUnsupported));
}

// --- Export ---

bool MXKExportSharedLinkOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto exportRequest = mxk_validatedRequest<MXKExportSharedLinkRequest>(request, error);
  // The two fields are checked one after the other, so the error names the first that fails.
  return exportRequest &&
         mxk_requireField(exportRequest->link() && exportRequest->link()->identifier() &&
                              exportRequest->link()->fileType() == MXKSharedLinkFileTypeFile,
                          "request.link", error) &&
         mxk_requireField(exportRequest->destinationURL() && exportRequest->destinationURL()->isFileURL(),
                          "request.destinationURL", error);
}

void MXKExportSharedLinkOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto exportRequest = std::static_pointer_cast<MXKExportSharedLinkRequest>(request);
  // The token of this computer grants nothing; one that is not a
  // zero-terminated path is logged, and the export goes on.
  if (const auto& token = exportRequest->sandboxExtension())
    if (token->empty() || token->back() != 0)
      mxk_lessonaryOperation().error("%{public}@: Failed to consume sandbox extension (errno %ld)", description(),
                                     static_cast<long>(EINVAL));

  PFErrorRef error;
  auto manager = sharedLinkOperationManager(&error);
  if (!manager) return endOperationWithError(error);
  auto link = sharedLinkOperationStoredLink(*manager, *exportRequest->link(), &error);
  if (!link) return endOperationWithError(error);
  // Checked before copying, so only a file kept in the inbox's resources is copied out; the client
  // supplies the destination but not the source.
  if (!link->storedFileLiesInResources())
    return endOperationWithError(MXKErrorWithCodeAndUserInfo(MXKErrorCodeInvalidLink, nullptr));

  const PFURL& destination = *exportRequest->destinationURL();
  if (!PFFileManager::defaultManager().copyItemAtPath(link->URL()->path(), destination.path(), &error))
    return endOperationWithError(sharedLinkOperationCopyError(error));
  // Acts on the new copy, not on the stored document, and therefore has to follow the copy. A
  // failure is reported with the same code as a failed copy.
  if (!MXKSharedLink::unlockURL(destination, &error)) return endOperationWithError(sharedLinkOperationCopyError(error));
  endOperationWithResultObject(nullptr);
}
