/*
 * Fetches each resource in turn over its own secured connection and puts it under a final name in
 * the destination folder. main() checks every resource before the first connection; nextResource()
 * then opens a staging file and dials, the watcher passes on a secured transport, and
 * requestChunk() and chunkDidFinish() alternate until the expected size is reached. placeFile()
 * then names the file and nextResource() runs again. The state for the current resource (address_,
 * staging_, received_, announcedSize_) belongs to index_ and is set afresh for each one. Errors
 * after the checks go through fail(), which removes the staging file and the files already placed
 * before the operation ends.
 */
#include "platform/lessonarykit/resources/LSKDownloadResourcesOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/resources/LSKHostResourcesOperation.h"
#include "platform/lessonarykit/requests/LSKHostedResourceChunkRequest.h"
#include "platform/lessonarykit/requests/LSKHostedResourceChunkResultObject.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/resources/LSKResource.h"

namespace {
// Holds the dialled transport while it is secured; a server none of the
// trusted certificates vouches for is refused.
class LSKDownloadConnectionWatcher : public KXTTransportDelegate,
                                     public KXTRemoteTransportDelegate,
                                     public std::enable_shared_from_this<LSKDownloadConnectionWatcher> {
 public:
  // The owner is held weakly, so a pending handshake does not keep a released operation alive.
  explicit LSKDownloadConnectionWatcher(std::weak_ptr<LSKDownloadResourcesOperation> owner) : owner_(std::move(owner)) {}
  // Holds the transport until its outcome: a transport keeps its handshake
  // only weakly, so one that nobody holds would be gone before it connects.
  void watch(std::shared_ptr<KXTRemoteTransport> transport) {
    // The watcher holds itself until letGo(), because the caller drops its only reference as soon
    // as watch() returns. Delegates are set before resume() so that no outcome can come while
    // nobody listens.
    self_ = shared_from_this();
    transport_ = transport;
    transport->setDelegate(self_);
    transport->setRemoteTransportDelegate(self_);
    transport->resume();
  }
  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override {
    // letGo() hands back the watcher's own reference. It has to stay in a local until the method
    // returns, otherwise the watcher could be destroyed while still running.
    auto keep = letGo(transport);
    // With the operation gone nobody would use the transport, so it is closed here.
    if (auto owner = owner_.lock()) owner->transportDidSecure(transport);
    else transport->invalidate();
  }
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport,
                                      const PFErrorRef& error) override {
    auto keep = letGo(transport);
    transport->invalidate();
    // The operation always gets a real error: a missing one becomes a failed secure connection.
    if (auto owner = owner_.lock())
      owner->transportDidFail(error ? error : KXTErrorWithCodeAndUserInfo(KXTErrorSecureConnectionFailed));
  }
  void transportEncounteredTrustDecisionWhileTryingToSecure(const std::shared_ptr<KXTRemoteTransport>& transport,
                                                            const KXTPeerTrustRef&) override {
    // The delegates are removed before the refusal, so an interruption caused by refusing cannot
    // report a second failure to the operation.
    auto keep = letGo(transport);
    auto held = transport;
    held->respondWithDecisionToAllowUntrustedConnection(false);
    if (auto owner = owner_.lock())
      owner->transportDidFail(KXTErrorWithCodeAndUserInfo(
          KXTErrorPeerNotTrusted, {{PFLocalizedFailureReasonErrorKey, "The file server's certificate is not trusted."}}));
  }

 private:
  // Undoes watch(): it detaches both delegates, drops the transport and breaks the self reference.
  // Each outcome calls it first, so one handshake yields one report.
  std::shared_ptr<LSKDownloadConnectionWatcher> letGo(const std::shared_ptr<KXTRemoteTransport>& transport) {
    transport->setDelegate({});
    transport->setRemoteTransportDelegate({});
    transport_.reset();
    return std::exchange(self_, nullptr);
  }
  std::weak_ptr<LSKDownloadResourcesOperation> owner_;
  // Deliberate cycle, set in watch() and broken in letGo().
  std::shared_ptr<LSKDownloadConnectionWatcher> self_;
  std::shared_ptr<KXTRemoteTransport> transport_;
};

// Used when the server's answer breaks the chunk protocol or a limit, as opposed to a transport or
// file error.
PFErrorRef downloadProtocolError(const char* reason) {
  return LSKErrorWithCodeAndUserInfo(LSKErrorFileCopyFailed, {{PFLocalizedFailureReasonErrorKey, PFValue(reason)}});
}
}  // namespace

LSKDownloadResourcesOperation::LSKDownloadResourcesOperation(std::vector<std::shared_ptr<LSKResource>> resources,
                                                             std::shared_ptr<LSKIdentity> clientIdentity,
                                                             std::vector<std::shared_ptr<LSKCertificate>> trustedCertificates,
                                                             std::string destinationDirectory)
    : resources_(std::move(resources)),
      identity_(std::move(clientIdentity)),
      trusted_(std::move(trustedCertificates)),
      destination_(std::move(destinationDirectory)) {}

// Covers an operation released without passing through fail(). Both members are reset once the
// staging file is closed and placed, so after a success there is nothing to do here, and files
// already placed are not touched.
LSKDownloadResourcesOperation::~LSKDownloadResourcesOperation() {
  if (staging_ >= 0) ::close(staging_);
  if (!stagingPath_.empty()) ::unlink(stagingPath_.c_str());
}

// Splits a URL with the path /token/name into its parts and gives nothing if the scheme, host,
// port or token does not fit. For the path "/ab12/Notes%20A.pdf" the second slash is at 5, so the
// token is the 4 characters "ab12" and the file name decodes to "Notes A.pdf".
std::optional<LSKDownloadResourcesOperation::HostedAddress> LSKDownloadResourcesOperation::hostedAddressOfURL(
    const PFURL& URL) {
  if (URL.scheme() != LSKHostedResourceURLScheme) return std::nullopt;
  HostedAddress address;
  address.host = URL.host();
  // An IPv6 host is bracketed in a URL, but the connection is given the bare address: "[::1]"
  // becomes "::1".
  if (address.host.size() > 2 && address.host.front() == '[' && address.host.back() == ']')
    address.host = address.host.substr(1, address.host.size() - 2);
  const auto port = URL.port();
  // There is no default port; a URL without one is refused. The range check has to come before the
  // narrowing cast below.
  if (address.host.empty() || !port || *port < 1 || *port > 65535) return std::nullopt;
  address.port = static_cast<unsigned short>(*port);
  const std::string path = URL.path();
  if (path.size() < 2 || path.front() != '/') return std::nullopt;
  const std::size_t slash = path.find('/', 1);
  // The name is optional: without a second slash the token runs to the end of the path.
  address.token = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  if (address.token.empty() || address.token.size() > 128) return std::nullopt;
  // A name that cannot be decoded becomes empty rather than failing the URL, since placeFile() has
  // a fallback name.
  if (slash != std::string::npos) address.fileName = PFURL::percentDecode(path.substr(slash + 1)).value_or("");
  return address;
}

// Checks everything that can be known without the network, so a bad entry late in the list fails
// before an earlier one is fetched. No staging file exists yet, so these exits end the operation
// directly and not through fail().
void LSKDownloadResourcesOperation::main() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<LSKDownloadResourcesOperation>()] {
    if (self->isFinished()) return;
    // A cancel that came before the operation was executing is reported here, because didCancel()
    // leaves that case alone.
    if (self->isCanceled()) return self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    if (!self->identity_) return self->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorMissingCredentials));
    if (self->resources_.empty() || self->resources_.size() > kMaximumResourceCount)
      return self->endOperationWithError(LSKErrorWithCodeAndUserInfo(
          LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, PFValue("resources")}}));
    PFErrorRef error;
    if (!PFFileManager::defaultManager().createDirectoryAtPath(self->destination_, true, 0700, &error))
      return self->endOperationWithError(error);
    // Two sums are kept: announced is the true byte count compared with the limit, while total_
    // counts an empty file as 1 so that it still moves the progress.
    std::uint64_t announced = 0;
    for (const auto& resource : self->resources_) {
      // The test for a negative size has to stand before the cast to unsigned, which would turn it
      // into a huge number. The URL is parsed here too, so nextResource() can rely on it having an
      // address.
      if (!resource || !resource->URL() || !hostedAddressOfURL(*resource->URL()) || resource->fileSize() < 0 ||
          static_cast<std::uint64_t>(resource->fileSize()) > kMaximumResourceSize)
        return self->endOperationWithError(LSKErrorWithCodeAndUserInfo(
            LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, PFValue("resources")}}));
      // At most 64 of at most 4 GiB each: the sum cannot overflow.
      announced += static_cast<std::uint64_t>(resource->fileSize());
      self->total_ += std::max<std::uint64_t>(1, static_cast<std::uint64_t>(resource->fileSize()));
    }
    if (announced > self->maximumTotalBytes_)
      return self->endOperationWithError(LSKErrorWithCodeAndUserInfo(
          LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, PFValue("resources")},
                                     {PFLocalizedFailureReasonErrorKey, PFValue("The files together are larger than a download may be.")}}));
    self->setTotalUnitCount(static_cast<std::int64_t>(self->total_));
    self->nextResource();
  });
}

// Starts the resource at index_, or ends the operation when none is left. It is entered from
// main() and again after each placed file.
void LSKDownloadResourcesOperation::nextResource() {
  if (isFinished()) return;
  if (index_ >= resources_.size()) {
    // Marks the cleanup as done before ending, so that a later cleanUp() cannot remove the files
    // just delivered.
    cleanedUp_ = true;
    return endOperationWithResultObject(nullptr);
  }
  const auto& resource = resources_[index_];
  address_ = hostedAddressOfURL(*resource->URL());
  // Offset and announced size belong to one resource; left over from the previous one they would
  // ask for the wrong offset or fail the size comparison.
  received_ = 0;
  announcedSize_.reset();
  auto random = PFSecureRandomBytes(8);
  if (!random.ok()) return fail(random.error());
  // The random part keeps downloads into the same folder apart. The staging file is in the
  // destination itself because placeFile() uses a hard link, which cannot cross file systems.
  stagingPath_ = PFPathByAppendingComponent(destination_, ".download-" + PFHexEncode(random.value()));
  // O_EXCL and O_NOFOLLOW make the open fail if anything, even a symbolic link, already has this
  // name, so existing data is never written to.
  staging_ = ::open(stagingPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (staging_ < 0) {
    auto error = PFFileError(errno, stagingPath_);
    // The path is forgotten because this operation did not create that file; otherwise cleanUp()
    // would unlink an item belonging to someone else. The error is built first, as it needs both
    // errno and the path.
    stagingPath_.clear();
    return fail(error);
  }
  // The callback holds the operation weakly and checks isFinished(), since a cancel may come while
  // the connection is being dialled.
  auto weak = weakAs<LSKDownloadResourcesOperation>();
  KXTRemoteConnection::connectToHostPort(
      address_->host, address_->port, std::make_shared<KXTRemoteConnectionSocketOptions>(),
      [weak](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef error) {
        auto self = weak.lock();
        if (!self || self->isFinished()) return;
        if (!connection) return self->fail(error);
        std::vector<KXTTLSCertificateRef> anchors;
        for (const auto& certificate : self->trusted_)
          if (certificate) anchors.push_back(certificate);
        // Identity and anchors have to be set before the transport is resumed in watch(), which
        // starts the handshake.
        connection->secureUsingClientIdentityAnchorCertificates(self->identity_, std::move(anchors));
        std::make_shared<LSKDownloadConnectionWatcher>(weak)->watch(KXTRemoteTransport::transportWithConnection(connection));
      });
}

// The handshake may outlast the operation, for example after a cancel; the transport is then
// closed instead of getting a client. Otherwise the first chunk is asked for at offset 0.
void LSKDownloadResourcesOperation::transportDidSecure(const std::shared_ptr<KXTRemoteTransport>& transport) {
  if (isFinished()) return transport->invalidate();
  client_ = std::make_shared<KXTTaskClient>();
  client_->connectWithTransport(transport);
  requestChunk();
}

void LSKDownloadResourcesOperation::transportDidFail(const PFErrorRef& error) {
  if (!isFinished()) fail(error);
}

// Asks for the bytes from received_ onwards, always with the greatest length. The hosting side
// cuts the last chunk to what remains and accepts only the offset it expects next, so there is one
// request at a time.
void LSKDownloadResourcesOperation::requestChunk() {
  auto request = std::make_shared<LSKHostedResourceChunkRequest>();
  request->setResourceToken(address_->token);
  request->setOffset(static_cast<std::int64_t>(received_));
  request->setLength(LSKHostedResourceChunkRequest::kMaximumChunkLength);
  auto operation = client_->prepareTaskOperationForRequest(request);
  auto weak = weakAs<LSKDownloadResourcesOperation>();
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->chunkDidFinish(finished);
      },
      KXTOperationEventFinished);
  operation->start();
}

// Checks a chunk completely before writing any of it, then either asks for the next one or places
// the file and moves on.
void LSKDownloadResourcesOperation::chunkDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (isFinished()) return;
  if (operation->error()) return fail(operation->error());
  auto chunk = std::dynamic_pointer_cast<LSKHostedResourceChunkResultObject>(operation->resultObject());
  if (!chunk || !chunk->data() || chunk->fileSize() < 0) return fail(downloadProtocolError("The file server's answer was not understood."));
  // A negative size was ruled out above, so the cast keeps the value.
  const auto size = static_cast<std::uint64_t>(chunk->fileSize());
  const auto expected = static_cast<std::uint64_t>(resources_[index_]->fileSize());
  // The size has to match the resource in every chunk, so a file that is swapped for one of
  // another size midway is noticed.
  if ((announcedSize_ && *announcedSize_ != size) || size != expected || size > kMaximumResourceSize)
    return fail(downloadProtocolError("The file server announced another size."));
  announcedSize_ = size;
  const auto& bytes = *chunk->data();
  // With 8 of 10 bytes received, a chunk of 3 would make 11 and is refused. An empty chunk is
  // accepted only when nothing is missing, as for an empty file; before that it would repeat the
  // same request endlessly.
  if (bytes.size() > static_cast<std::size_t>(LSKHostedResourceChunkRequest::kMaximumChunkLength) ||
      received_ + bytes.size() > size || (bytes.empty() && received_ < size))
    return fail(downloadProtocolError("The file server sent more or less than it announced."));
  // written_ runs across all resources and is not reset between them, unlike received_.
  if (written_ + bytes.size() > maximumTotalBytes_)
    return fail(downloadProtocolError("The files together are larger than a download may be."));
  std::size_t written = 0;
  // write() may take fewer bytes than offered, so the loop goes on from where it stopped. An
  // interrupted call is repeated; a result of 0 counts as a failure, since repeating it might
  // never end.
  while (written < bytes.size()) {
    const ssize_t put = ::write(staging_, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return fail(PFFileError(errno, stagingPath_));
    written += static_cast<std::size_t>(put);
  }
  received_ += bytes.size();
  written_ += bytes.size();
  updateProgress();
  if (received_ < size) return requestChunk();

  // The staging file is complete. It is placed before the counters and index_ move on, because
  // placeFile() reads the name from the current resource.
  PFErrorRef error;
  if (!placeFile(&error)) return fail(error);
  if (client_) client_->invalidate();
  client_.reset();
  // Uses the same minimum of 1 as total_ in main(), so the sum reaches exactly total_ after the
  // last resource. Clearing received_ along with it keeps these bytes from being counted twice.
  doneBefore_ += std::max<std::uint64_t>(1, size);
  received_ = 0;
  ++index_;
  updateProgress();
  nextResource();
}

// Turns the staging file into a visible one under the first free name. The data is flushed before
// the name appears, so a file under its final name is a complete one.
bool LSKDownloadResourcesOperation::placeFile(PFErrorRef* error) {
  if (::fsync(staging_) != 0 || ::close(staging_) != 0) {
    staging_ = -1;
    return PFSetError(error, PFFileError(errno, stagingPath_));
  }
  staging_ = -1;
  std::string name = address_->fileName;
  // The name given with the resource wins over the one in the URL. Either may come from another
  // computer, so it is reduced to a single path component before use.
  if (const auto& given = resources_[index_]->fileName(); given && !given->empty()) name = *given;
  name = PFSanitizedPathComponent(name.empty() ? std::string("Download") : name);
  const std::string extension = PFPathExtension(name);
  // For "Notes.pdf" the extension has 3 characters, so the stem is the first 9 - 3 - 1 = 5,
  // "Notes", and the second attempt is "Notes 2.pdf".
  const std::string stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string candidate =
        attempt == 1 ? name : stem + " " + std::to_string(attempt) + (extension.empty() ? "" : "." + extension);
    const std::string path = PFPathByAppendingComponent(destination_, candidate);
    // link() never replaces an existing item.
    if (::link(stagingPath_.c_str(), path.c_str()) == 0) {
      ::unlink(stagingPath_.c_str());
      // An empty path tells cleanUp() and the destructor that no staging file is left.
      stagingPath_.clear();
      fileURLs_.push_back(PFURL::fileURLWithPath(path));
      return true;
    }
    // Only a taken name is worth another attempt; any other error would come back for each
    // candidate.
    if (errno != EEXIST) return PFSetError(error, PFFileError(errno, path));
  }
  // Reached when all 999 candidates are taken.
  return PFSetError(error, PFFileError(EEXIST, destination_));
}

// For files of 0 and 100 bytes total_ is 101: the empty one counts 1, and halfway through the
// second the count is 1 + 50 = 51.
void LSKDownloadResourcesOperation::updateProgress() {
  const std::uint64_t current = resources_.empty() || index_ >= resources_.size() ? 0 : received_;
  setCompletedUnitCount(static_cast<std::int64_t>(std::min(total_, doneBefore_ + current)));
}

// Ends the operation after cleaning up, so whoever hears of the failure finds the files already
// gone. Once the operation has finished it does nothing, which lets late callbacks call it freely.
void LSKDownloadResourcesOperation::fail(PFErrorRef error) {
  if (isFinished()) return;
  cleanUp(true);
  endOperationWithError(error ? error : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
}

// Runs at most once. Descriptor, path and client are reset as they are released, so the destructor
// does not release them again.
void LSKDownloadResourcesOperation::cleanUp(bool removePlaced) {
  if (cleanedUp_) return;
  cleanedUp_ = true;
  if (staging_ >= 0) ::close(staging_);
  staging_ = -1;
  if (!stagingPath_.empty()) ::unlink(stagingPath_.c_str());
  stagingPath_.clear();
  if (client_) client_->invalidate();
  client_.reset();
  if (removePlaced) {
    // Files from earlier resources go too: a download is delivered whole or not at all.
    for (const auto& URL : fileURLs_) ::unlink(URL.path().c_str());
    fileURLs_.clear();
  }
}

// Moves to the main thread, where the rest of the state is used. An operation that is not
// executing yet is left to main().
void LSKDownloadResourcesOperation::didCancel() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<LSKDownloadResourcesOperation>()] {
    if (!self->isFinished() && self->isExecuting()) self->fail(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

// Lets go of the client however the operation ends; after cleanUp() it is already null and nothing
// happens.
void LSKDownloadResourcesOperation::operationWillFinish() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<LSKDownloadResourcesOperation>()] {
    if (self->client_) self->client_->invalidate();
    self->client_.reset();
  });
}
