/*
 * Serves a fixed set of files in chunks to peers whose own certificate is on the trusted list.
 * run() opens the files, gives each a random token, starts listening and publishes one URL per
 * file. An accepted connection waits in securing_ until its handshake ends, then becomes a session
 * of server_, whose chunk requests come back to answerChunkRequest(). downloads_ remembers per
 * session how far each file has got, and hosted_ counts the completed downloads. The operation
 * ends once every file has reached its limit, or on an error or cancel, and stop() then releases
 * listener, connections and descriptors.
 */
#include "platform/lessonarykit/resources/LSKHostResourcesOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTPeerTrust.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKHostedResourceChunkRequest.h"
#include "platform/lessonarykit/requests/LSKHostedResourceChunkResultObject.h"
#include "platform/lessonarykit/transport/LSKIPAddressProviding.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/keychain/LSKTrustEvaluationPolicies.h"

namespace {
const PFLogger& hostResourcesLogger() {
  static const PFLogger logger("com.vorel.lessonary", "Resource Hosting");
  return logger;
}

// Holds an accepted connection while it is secured and hands the outcome to
// the server; a peer that chains to none of the trusted certificates is
// refused, never asked about.
class LSKHostedConnectionSecurer : public KXTTransportDelegate,
                                   public KXTRemoteTransportDelegate,
                                   public std::enable_shared_from_this<LSKHostedConnectionSecurer> {
 public:
  // A weak owner lets the operation go away while a handshake is still pending.
  explicit LSKHostedConnectionSecurer(std::weak_ptr<LSKHostResourcesOperation> owner) : owner_(std::move(owner)) {}
  // Keeps only the watcher itself alive; the transport is held by the owner's securing_ list. The
  // delegates have to be in place before resume(), or an early outcome would be lost.
  void watch(std::shared_ptr<KXTRemoteTransport> transport) {
    self_ = shared_from_this();
    transport->setDelegate(self_);
    transport->setRemoteTransportDelegate(self_);
    transport->resume();
  }
  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>& transport) override {
    // The returned reference keeps this object alive to the end of the method, since letGo() has
    // given up the one in self_.
    auto keep = letGo(transport);
    if (auto owner = owner_.lock()) owner->connectionDidSecure(transport);
  }
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>& transport, const PFErrorRef&) override {
    auto keep = letGo(transport);
    if (auto owner = owner_.lock()) owner->connectionDidFail(transport);
    transport->invalidate();
  }
  // Answers no without consulting anybody. The delegates are already detached, so the refusal does
  // not come back as an interruption and the owner hears of the failure once.
  void transportEncounteredTrustDecisionWhileTryingToSecure(const std::shared_ptr<KXTRemoteTransport>& transport,
                                                            const KXTPeerTrustRef&) override {
    auto keep = letGo(transport);
    auto held = transport;
    held->respondWithDecisionToAllowUntrustedConnection(false);
    if (auto owner = owner_.lock()) owner->connectionDidFail(held);
  }

 private:
  // Breaks the self reference made in watch() and detaches the delegates, so that one handshake
  // reports one outcome.
  std::shared_ptr<LSKHostedConnectionSecurer> letGo(const std::shared_ptr<KXTRemoteTransport>& transport) {
    transport->setDelegate({});
    transport->setRemoteTransportDelegate({});
    return std::exchange(self_, nullptr);
  }
  std::weak_ptr<LSKHostResourcesOperation> owner_;
  std::shared_ptr<LSKHostedConnectionSecurer> self_;
};

// One chunk request, answered on the main thread from the hosted file.
class LSKHostedResourceChunkOperation : public KXTTaskOperation {
 public:
  LSKHostedResourceChunkOperation(std::shared_ptr<KXTTaskRequest> request, std::weak_ptr<LSKHostResourcesOperation> host)
      : KXTTaskOperation(std::move(request)), host_(std::move(host)) {}
  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override {
    kxt_performBlockOnMainRunLoop([self = sharedAs<LSKHostedResourceChunkOperation>()] { self->answer(); });
  }

 private:
  // Checks that the host still exists and runs, since it may have ended between the arrival of the
  // request and this call. The host does the work; this operation only carries its result or error
  // back to the peer.
  void answer() {
    if (isFinished()) return;
    auto host = host_.lock();
    auto request = std::dynamic_pointer_cast<LSKHostedResourceChunkRequest>(this->request());
    if (!host || !request || host->isFinished())
      return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
    PFErrorRef error;
    auto result = host->answerChunkRequest(*request, session(), &error);
    if (!result) return endOperationWithError(error);
    endOperationWithResultObject(result);
  }
  std::weak_ptr<LSKHostResourcesOperation> host_;
};

// Marks a request that is understood but not permitted, as opposed to one with wrong parameters.
PFErrorRef hostedResourceRefused(const std::string& reason) {
  return KXTErrorWithCodeAndUserInfo(KXTErrorRequestRefused, {{PFLocalizedFailureReasonErrorKey, PFValue(reason)}});
}
}  // namespace

LSKHostResourcesOperation::LSKHostResourcesOperation(std::shared_ptr<LSKHostResourcesConfiguration> configuration)
    : configuration_(std::move(configuration)) {}

// Closes what stop() has not: that method sets each descriptor to -1, so none is closed twice.
LSKHostResourcesOperation::~LSKHostResourcesOperation() {
  for (auto& hosted : hosted_)
    if (hosted.descriptor >= 0) ::close(hosted.descriptor);
}

// The index follows the order of the configuration's URLs. Outside the range, and before the files
// are opened, the answer is 0.
std::uint64_t LSKHostResourcesOperation::completedDownloadCountAtIndex(std::size_t index) const {
  return index < hosted_.size() ? hosted_[index].completedDownloads : 0;
}

void LSKHostResourcesOperation::main() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<LSKHostResourcesOperation>()] { self->run(); });
}

// The order matters: files are opened before listening so that the first peer finds them ready,
// and URLs are built after listening because they contain the port.
void LSKHostResourcesOperation::run() {
  if (isFinished()) return;
  if (isCanceled()) return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  if (!configuration_ || !configuration_->serverIdentity() || configuration_->resourceURLs().empty())
    return endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorMissingCredentials));
  // These fingerprints are what connectionDidSecure() and answerChunkRequest() compare a peer
  // with. With no certificates the set is empty and no peer gets through.
  for (const auto& certificate : configuration_->trustedCertificates())
    if (certificate) allowedFingerprints_.insert(certificate->fingerprint());

  // Every file is opened now: a regular file this process may read, reached
  // without following a symbolic link at its last component.
  for (const auto& URL : configuration_->resourceURLs()) {
    if (!URL.isFileURL()) {
      return endOperationWithError(LSKErrorWithCodeAndUserInfo(
          LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, PFValue("resourceURLs")}}));
    }
    const std::string path = URL.path();
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer, which the check
    // below then rejects.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return endOperationWithError(PFFileError(errno, path));
    struct stat status {};
    // The open descriptor is examined rather than the path, so the file checked is the very file
    // served later, even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(descriptor);
      return endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorUnableToOpenItem,
                                                               {{kLSKItemNameErrorKey, PFValue(PFLastPathComponent(path))}}));
    }
    // 16 random bytes give a token of 32 hex digits. It stands for the file in requests, so a peer
    // never names a path.
    auto token = PFSecureRandomBytes(16);
    if (!token.ok()) {
      ::close(descriptor);
      return endOperationWithError(token.error());
    }
    Hosted hosted;
    hosted.fileURL = URL;
    hosted.descriptor = descriptor;
    // The size is fixed at this moment: bytes appended later are not served, and a file that
    // shrinks fails its download.
    hosted.size = static_cast<std::uint64_t>(status.st_size);
    hosted.token = PFHexEncode(token.value());
    // The entry is not in the list yet, so the current size is the index it is about to get: 0 for
    // the first file. The token is also read here before the entry is moved away.
    indexByToken_[hosted.token] = hosted_.size();
    hosted_.push_back(std::move(hosted));
  }

  std::string address = "127.0.0.1";
  if (configuration_->IPAddressProvider())
    if (auto known = configuration_->IPAddressProvider()->IPAddress(); known && !known->empty()) address = *known;
  // Server and delegate exist before the listener does, so a connection accepted at once has
  // something to be handed to.
  server_ = std::make_shared<KXTTaskServer>();
  server_->setDelegate(weakAs<LSKHostResourcesOperation>());
  PFErrorRef error;
  // The operation owns the listener, so a strong capture in its callback would keep both alive
  // forever.
  auto weak = weakAs<LSKHostResourcesOperation>();
  // Port 0 lets the system choose a free port, which is read back from the listener for the URLs.
  listener_ = KXTTCPListener::listenForConnectionsOnAddressPort(
      address, 0, std::make_shared<KXTRemoteConnectionSocketOptions>(),
      [weak](std::shared_ptr<KXTRemoteConnection> connection) {
        if (auto self = weak.lock()) self->acceptConnection(connection);
      },
      &error);
  if (!listener_) return endOperationWithError(error);

  // A colon in the address means IPv6, which needs brackets to keep it apart from the port:
  // "fe80::1" with port 50123 gives "[fe80::1]:50123".
  const bool v6 = address.find(':') != std::string::npos;
  const std::string authority = (v6 ? "[" + address + "]" : address) + ":" + std::to_string(listener_->port());
  for (auto& hosted : hosted_) {
    const std::string name = PFLastPathComponent(hosted.fileURL.path());
    // The name is encoded so that a space or a slash-like character cannot break the path. It is
    // only a suggestion for the receiver; requests are matched by token.
    auto URL = PFURL::URLWithString(std::string(LSKHostedResourceURLScheme) + "://" + authority + "/" + hosted.token +
                                    "/" + PFURL::percentEncode(name));
    if (!URL) {
      stop();
      return endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter,
                                                               {{kLSKInvalidParameterErrorKey, PFValue("resourceURLs")}}));
    }
    auto resource = std::make_shared<LSKResource>(*URL);
    resource->setFileName(name);
    // The downloading side compares this with the size in each chunk and fails if they differ, so
    // both have to come from the same stored value.
    resource->setFileSize(static_cast<std::int64_t>(hosted.size));
    hosted.resource = resource;
    published_.push_back(resource);
  }
  hostResourcesLogger().info("Hosting %{public}@ resources on %{public}@", std::to_string(hosted_.size()), authority);
  // Told last, when the listener is up and the whole list is filled, so the URLs can be used right
  // away.
  if (auto delegate = this->delegate()) delegate->hostResourcesOperationDidPublishResources(*this, published_);
}

// Connections still in their handshake count towards the limit together with the finished
// sessions; otherwise peers that never complete one could pile up without bound.
void LSKHostResourcesOperation::acceptConnection(const std::shared_ptr<KXTRemoteConnection>& connection) {
  if (stopped_ || isFinished() ||
      securing_.size() + (server_ ? server_->clientSessions().size() : 0) >= kMaximumConnections) {
    connection->close();
    return;
  }
  std::vector<KXTTLSCertificateRef> trusted;
  for (const auto& certificate : configuration_->trustedCertificates())
    if (certificate) trusted.push_back(certificate);
  // Policies and certificates have to be set before the transport starts the handshake in watch().
  connection->setTrustPolicies(LSKTrustEvaluationPolicies::defaultPoliciesForClientEvaluation());
  connection->secureUsingServerIdentityTrustedCertificates(configuration_->serverIdentity(), std::move(trusted));
  auto transport = KXTRemoteTransport::transportWithConnection(connection);
  // Added before watch(), so that an outcome reported straight away finds the entry it has to
  // remove. The list is also what keeps the transport alive during the handshake.
  securing_.push_back(transport);
  std::make_shared<LSKHostedConnectionSecurer>(weakAs<LSKHostResourcesOperation>())->watch(transport);
}

// Second half of the admission. A chain that leads to a trusted certificate is not enough here:
// the peer's own leaf certificate has to be one of those listed.
void LSKHostResourcesOperation::connectionDidSecure(const std::shared_ptr<KXTRemoteTransport>& transport) {
  std::erase(securing_, transport);
  const auto& trust = transport->peerTrust();
  // The operation may have stopped during the handshake, so that is checked again before the
  // server gets the transport.
  if (stopped_ || isFinished() || !trust || !allowedFingerprints_.contains(trust->leafCertificateFingerprint())) {
    transport->invalidate();
    return;
  }
  server_->connectWithClientTransport(transport);
}

// Dropping the entry frees its place under the connection limit; the caller closes or refuses the
// transport itself.
void LSKHostResourcesOperation::connectionDidFail(const std::shared_ptr<KXTRemoteTransport>& transport) {
  std::erase(securing_, transport);
}

// Chunk requests are the only kind accepted; any other gets an error and no operation.
std::shared_ptr<KXTTaskOperation> LSKHostResourcesOperation::serverClientSessionOperationForRequest(
    const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
    const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!std::dynamic_pointer_cast<LSKHostedResourceChunkRequest>(request)) {
    PFSetError(error, hostedResourceRefused("The file server only serves hosted resources."));
    return nullptr;
  }
  // The request's operation refers back weakly, so an unanswered one does not prolong the life of
  // the host.
  return std::make_shared<LSKHostedResourceChunkOperation>(request, weakAs<LSKHostResourcesOperation>());
}

void LSKHostResourcesOperation::serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>&,
                                                                    const std::shared_ptr<KXTTaskSession>&,
                                                                    const std::shared_ptr<KXTTaskOperation>& operation) {
  // Started at once without a queue: each answer is a single bounded read.
  operation->start();
}

std::string LSKHostResourcesOperation::connectionName(const KXTTaskSession& session) const {
  return session.transport() ? session.transport()->name() : std::string("(null)");
}

// Answers one chunk or sets an error and returns null. Peer, token and range are checked before
// any state is touched; then the session's progress decides whether this starts a download,
// continues one or is out of order. The reply carries the total file size each time, so the
// receiver can check it.
std::shared_ptr<PFObject> LSKHostResourcesOperation::answerChunkRequest(const LSKHostedResourceChunkRequest& request,
                                                                        const std::shared_ptr<KXTTaskSession>& session,
                                                                        PFErrorRef* error) {
  if (stopped_ || !session) return PFSetError(error, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost)), nullptr;
  // The session's peer was checked when it connected; it is checked again
  // here so that no other carrier can reach a file.
  auto transport = std::dynamic_pointer_cast<KXTRemoteTransport>(session->transport());
  if (!transport || !transport->peerTrust() ||
      !allowedFingerprints_.contains(transport->peerTrust()->leafCertificateFingerprint())) {
    PFSetError(error, hostedResourceRefused("The device may not download this resource."));
    return nullptr;
  }
  // A request without a token gets the same answer as one with an unknown token.
  auto found = request.resourceToken() ? indexByToken_.find(*request.resourceToken()) : indexByToken_.end();
  if (found == indexByToken_.end()) {
    PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorItemNotFound));
    return nullptr;
  }
  auto& hosted = hosted_[found->second];
  // Negative values are ruled out first so that the cast is sound. An offset equal to the size
  // passes, which an empty file needs: its only request is offset 0 of size 0.
  if (request.offset() < 0 || request.length() <= 0 ||
      static_cast<std::uint64_t>(request.offset()) > hosted.size) {
    PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter,
                                                  {{kLSKInvalidParameterErrorKey, PFValue("offset")}}));
    return nullptr;
  }
  // Keyed by the session's address, so the entry has to go when the session does;
  // serverClientSessionDidInvalidate() sees to that. Each session has its own progress, even for
  // the same file.
  auto& downloads = downloads_[session.get()];
  const std::string name = connectionName(*session);
  auto download = downloads.find(hosted.token);
  if (download == downloads.end()) {
    // A download begins at the start of the file; a session cannot pick one up in the middle, not
    // even after a lost connection.
    if (request.offset() != 0) {
      PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter,
                                                    {{kLSKInvalidParameterErrorKey, PFValue("offset")}}));
      return nullptr;
    }
    // The limit is looked at when a download begins, not for each later chunk.
    if (hosted.completedDownloads >= configuration_->effectiveMaximumAllowedDownloads()) {
      PFSetError(error, hostedResourceRefused("The resource has been downloaded as often as allowed."));
      return nullptr;
    }
    download = downloads.emplace(hosted.token, Download{found->second, 0}).first;
    hostResourcesLogger().info("%{public}@ started download - %{public}@", name, hosted.fileURL.path());
    if (auto delegate = this->delegate())
      delegate->hostResourcesOperationDownloadDidStartFileURL(*this, name, hosted.fileURL);
    // The delegate may have ended the operation just now. stop() then clears downloads_, which
    // leaves the references to the entry dangling and the descriptor closed, so nothing below may
    // run.
    if (isFinished() || stopped_) return PFSetError(error, KXTErrorWithCodeAndUserInfo(KXTErrorCancelled)), nullptr;
  } else if (static_cast<std::uint64_t>(request.offset()) != download->second.nextOffset) {
    // Chunks have to follow one another without gaps or repeats: after 0 to 99 only offset 100 is
    // accepted. Thus reaching the end means that the whole file was read out.
    PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter,
                                                  {{kLSKInvalidParameterErrorKey, PFValue("offset")}}));
    return nullptr;
  }

  // The smallest of three: what was asked, what a chunk may hold and what is left. At offset 90 of
  // a 100 byte file no more than 10 bytes are read, however many were requested.
  const std::uint64_t wanted = std::min<std::uint64_t>(
      {static_cast<std::uint64_t>(request.length()), static_cast<std::uint64_t>(LSKHostedResourceChunkRequest::kMaximumChunkLength),
       hosted.size - static_cast<std::uint64_t>(request.offset())});
  PFData bytes(wanted);
  std::size_t read = 0;
  // pread() takes its position as an argument and leaves the descriptor's own alone, so several
  // sessions can read one file at different places. Short reads are continued and interrupted ones
  // repeated.
  while (read < wanted) {
    const ssize_t got = ::pread(hosted.descriptor, bytes.data() + read, wanted - read,
                                static_cast<off_t>(request.offset() + static_cast<std::int64_t>(read)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The file shrank or cannot be read any more: this download fails.
      auto failure = got < 0 ? PFFileError(errno, hosted.fileURL.path())
                             : LSKErrorWithCodeAndUserInfo(LSKErrorUnableToOpenItem);
      // Removed before the delegate is told, so the loss of the session later does not report the
      // same download again.
      downloads.erase(download);
      if (auto delegate = this->delegate())
        delegate->hostResourcesOperationDownloadDidFinishFileURLError(*this, name, hosted.fileURL, failure);
      PFSetError(error, failure);
      return nullptr;
    }
    read += static_cast<std::size_t>(got);
  }
  auto result = std::make_shared<LSKHostedResourceChunkResultObject>();
  result->setData(std::move(bytes));
  result->setFileSize(static_cast<std::int64_t>(hosted.size));
  // The progress moves only after a full read. For an empty file it becomes 0, which already
  // equals the size, so the first chunk also completes the download.
  download->second.nextOffset = static_cast<std::uint64_t>(request.offset()) + wanted;
  if (download->second.nextOffset >= hosted.size) {
    downloads.erase(download);
    // Counted when the last chunk has been read, before the peer has received it.
    ++hosted.completedDownloads;
    hostResourcesLogger().info("%{public}@ finished download - %{public}@", name, hosted.fileURL.path());
    // Copied so that the delegate's argument does not depend on the entry in hosted_.
    const PFURL fileURL = hosted.fileURL;
    if (auto delegate = this->delegate())
      delegate->hostResourcesOperationDownloadDidFinishFileURLError(*this, name, fileURL, nullptr);
    // The last chunk is answered first; then the server may end.
    kxt_performBlockOnMainRunLoop([weak = weakAs<LSKHostResourcesOperation>()] {
      if (auto self = weak.lock()) self->endIfExhausted();
    });
  }
  return result;
}

// Reports every download the session left unfinished as failed. Completed ones were removed from
// the entry when their last chunk was read, so they are not reported here.
void LSKHostResourcesOperation::serverClientSessionDidInvalidate(const std::shared_ptr<KXTTaskServer>&,
                                                                 const std::shared_ptr<KXTTaskSession>& session) {
  auto found = downloads_.find(session.get());
  if (found == downloads_.end()) return;
  // Taken out of downloads_ before the delegate is called: a delegate that ends the operation
  // causes that map to be cleared, which would break the loop below.
  auto pending = std::move(found->second);
  downloads_.erase(found);
  const std::string name = connectionName(*session);
  for (const auto& [token, download] : pending) {
    // The entry stays valid even then, because stop() closes descriptors but does not shrink
    // hosted_.
    const auto& hosted = hosted_[download.index];
    auto failure = KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost);
    hostResourcesLogger().info("%{public}@ failed to download - %{public}@", name, hosted.fileURL.path());
    if (auto delegate = this->delegate())
      delegate->hostResourcesOperationDownloadDidFinishFileURLError(*this, name, hosted.fileURL, failure);
  }
}

// One file below its limit is enough to keep the server open. With a limit of 2 and counts of 2
// and 1 it goes on.
void LSKHostResourcesOperation::endIfExhausted() {
  if (isFinished() || stopped_) return;
  const auto limit = configuration_->effectiveMaximumAllowedDownloads();
  for (const auto& hosted : hosted_)
    if (hosted.completedDownloads < limit) return;
  hostResourcesLogger().info("Every hosted resource was downloaded as often as allowed");
  endOperationWithResultObject(nullptr);
}

// Only a running operation is ended here; one cancelled earlier is reported by run() when it
// starts.
void LSKHostResourcesOperation::didCancel() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<LSKHostResourcesOperation>()] {
    if (self->isExecuting() && !self->isFinished())
      self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

void LSKHostResourcesOperation::operationWillFinish() {
  // Ends on the main thread (run, a chunk, cancel); the server stops there.
  kxt_performBlockOnMainRunLoop([self = sharedAs<LSKHostResourcesOperation>()] { self->stop(); });
}

// Can be called repeatedly, and has to be: run() calls it itself on a bad URL and the end of the
// operation calls it again.
void LSKHostResourcesOperation::stop() {
  if (stopped_) return;
  // Set first, so that calls arriving during the teardown are turned away.
  stopped_ = true;
  if (listener_) listener_->invalidate();
  listener_.reset();
  // Moved into a local because connectionDidFail() erases from securing_, which must not change
  // the list while it is being walked.
  auto securing = std::move(securing_);
  for (auto& transport : securing) transport->invalidate();
  if (server_) {
    // Detached before the server is invalidated, so that this operation gets no more session calls
    // while it clears its own state.
    server_->setDelegate({});
    server_->invalidate();
  }
  downloads_.clear();
  // The entries themselves remain, so completedDownloadCountAtIndex() still answers after the end.
  // The -1 keeps the destructor from closing a number that may by then belong to another file.
  for (auto& hosted : hosted_) {
    if (hosted.descriptor >= 0) ::close(hosted.descriptor);
    hosted.descriptor = -1;
  }
}
