/*
 * Reads and writes provider descriptions, and runs the client side of the connection to one
 * provider. Connecting passes through the socket, a check of the peer's user and a hello;
 * finishConnecting() or disconnect() then settles the attempt and completes all waiting callers
 * with one result. Updates need that connection, and their answers go into the shared data store.
 * attempt_ numbers the connection attempts, so that a callback left over from an earlier one can
 * tell that it is stale.
 */
#include "platform/gradekit/GKTContextProviderService.h"

#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/gradekit/GKTContextProviderMessages.h"
#include "platform/gradekit/GKTDataStore.h"
#include "platform/gradekit/GKTError.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskClient.h"

namespace {
// Compared with size(), which counts bytes and not characters: 600 characters of two bytes each
// make 1200 and are refused.
constexpr std::size_t kMaximumFieldBytes = 1024;

const PFLogger& contextProviderServiceLogger() {
  static const PFLogger log("Gradekit", "ContextProviders");
  return log;
}

PFErrorRef invalidDescription(const std::string& reason) {
  return GKTErrorWithCodeAndUserInfo(GKTErrorInvalidProviderDescription, {{PFLocalizedFailureReasonErrorKey, reason}});
}

// The cause goes in as the underlying error; without one, that key is left out.
PFErrorRef unavailable(const std::string& path, PFErrorRef underlying) {
  PFValue::Dictionary userInfo{{PFFilePathErrorKey, path}};
  if (underlying) userInfo[PFUnderlyingErrorKey] = PFErrorValue(underlying);
  return GKTErrorWithCodeAndUserInfo(GKTErrorProviderUnavailable, std::move(userInfo));
}

// Runs each completion on a later turn, as the header promises.
void complete(std::vector<GKTContextProviderService::Completion> completions, PFErrorRef error) {
  if (completions.empty()) return;
  // The list is moved into the block, so a completion that connects again adds to the service's
  // own list and not to the one being walked. Empty completions are skipped.
  PFRunLoop::main().performBlock([completions = std::move(completions), error] {
    for (const auto& completion : completions)
      if (completion) completion(error);
  });
}
}  // namespace

// Fills a local description and returns it only when every check has passed, so a caller never
// sees one half read. Keys other than the five are ignored.
std::optional<GKTContextProviderDescription> GKTContextProviderDescription::descriptionWithData(const PFData& data,
                                                                                                PFErrorRef* error) {
  // The limits bound the parsing itself, before any field is looked at. Five fields of at most
  // 1024 bytes come to 5120, far below the 65536 allowed here.
  PFPropertyListLimits limits;
  limits.maxBytes = 64 * 1024;
  limits.maxDepth = 4;
  auto plist = PFPropertyList::propertyListWithData(data, nullptr, limits);
  if (!plist) {
    PFSetError(error, invalidDescription("The description is not a property list."));
    return std::nullopt;
  }
  const auto* dictionary = plist->dictionaryValue();
  if (!dictionary) {
    PFSetError(error, invalidDescription("The description is not a dictionary."));
    return std::nullopt;
  }
  GKTContextProviderDescription description;
  // A missing optional key leaves its field empty and succeeds. A key that is present must hold a
  // usable string even when it is optional, though an optional one may be empty. The failing paths
  // rely on PFSetError returning false.
  const auto read = [&](const char* key, bool required, std::string* out) -> bool {
    auto it = dictionary->find(key);
    if (it == dictionary->end()) {
      if (!required) return true;
      return PFSetError(error, invalidDescription(PFFormat("The description lacks \"%@\".", key)));
    }
    // The cast to unsigned char below matters for text beyond ASCII: where char is signed, the
    // byte 0xC3 is -61, which would be less than 0x20 and pass for a control character.
    const auto* text = it->second.stringValue();
    // Control characters (NUL among them) have no place in a name and could
    // not be written back.
    const bool control = text && std::any_of(text->begin(), text->end(),
                                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if (!text || control || (required && text->empty()) || text->size() > kMaximumFieldBytes)
      return PFSetError(error, invalidDescription(PFFormat("The description's \"%@\" is not a usable string.", key)));
    *out = *text;
    return true;
  };
  // The chain stops at the first field that fails, so the error names that one.
  if (!read("extensionIdentifier", true, &description.extensionIdentifier) ||
      !read("appIdentifier", true, &description.appIdentifier) || !read("appName", false, &description.appName) ||
      !read("localizedAppName", false, &description.localizedAppName) ||
      !read("socketName", true, &description.socketName))
    return std::nullopt;
  // The socket must be a file of the sockets folder, not a path elsewhere.
  if (PFSanitizedPathComponent(description.socketName) != description.socketName) {
    PFSetError(error, invalidDescription("The description's \"socketName\" is not one file name."));
    return std::nullopt;
  }
  return description;
}

// Writes all five keys, empty ones included. Nothing is checked here: an empty required field is
// encoded too and is refused only when descriptionWithData reads the bytes back.
std::optional<PFData> GKTContextProviderDescription::data() const {
  PFValue::Dictionary dictionary{{"extensionIdentifier", extensionIdentifier},
                                 {"appIdentifier", appIdentifier},
                                 {"appName", appName},
                                 {"localizedAppName", localizedAppName},
                                 {"socketName", socketName}};
  auto encoded = PFPropertyList::dataWithPropertyList(PFValue(std::move(dictionary)), PFPropertyListFormat::Binary);
  if (!encoded) return std::nullopt;
  return encoded.value();
}

std::string GKTContextProviderService::descriptionsDirectory() {
  return PFPathByAppendingComponent(
      PFPathByAppendingComponent(PFFileManager::defaultManager().libraryDirectory(), "Gradekit"), "ContextProviders");
}

std::string GKTContextProviderService::socketsDirectory() {
  return PFPathByAppendingComponent(PFPathByAppendingComponent(PFHomeDirectory(), "run"), "gradekit");
}

GKTContextProviderService::GKTContextProviderService(GKTContextProviderDescription description)
    : description_(std::move(description)) {}

GKTContextProviderService::~GKTContextProviderService() {
  if (!client_) return;
  // The client lives on the main thread; the last holder may not.
  if (PFIsMainThread()) {
    client_->invalidate();
    return;
  }
  // The block takes the client along, because the service itself no longer exists when it runs.
  PFRunLoop::main().performBlock([client = std::move(client_)] { client->invalidate(); });
}

std::string GKTContextProviderService::socketPath() const {
  return PFPathByAppendingComponent(socketsDirectory(), description_.socketName);
}

// Both parts are needed: connected_ says that the hello was answered, and the client tells whether
// the connection still stands.
bool GKTContextProviderService::isConnected() const { return connected_ && client_ && client_->isConnected(); }

// A call made while an attempt is under way joins it, and its own timeout is not used. If the
// first call allows 5 seconds and a second one comes 2 seconds later asking for 1, both wait for
// up to 3 more.
void GKTContextProviderService::connectWithTimeoutCompletionHandler(double timeout, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  if (isConnected()) return complete({std::move(completion)}, nullptr);
  connectCompletions_.push_back(std::move(completion));
  if (connecting_) return;
  connecting_ = true;
  connected_ = false;
  // Callbacks compare this number with attempt_. If attempt 1 is ended by disconnect(), attempt_
  // becomes 2 and the next connect makes it 3, so a late callback of attempt 1 does not touch the
  // new one.
  const auto attempt = ++attempt_;
  std::weak_ptr<GKTContextProviderService> weak = sharedAs<GKTContextProviderService>();
  // One timer covers the whole attempt, socket and hello together.
  connectTimer_ = PFRunLoop::main().scheduleTimer(timeout, [weak, attempt] {
    auto self = weak.lock();
    if (!self || self->attempt_ != attempt || !self->connecting_) return;
    contextProviderServiceLogger().debug("%{public}@: did not answer in time", self->description_.extensionIdentifier);
    self->finishConnecting(GKTErrorWithCodeAndUserInfo(GKTErrorProviderTimedOut,
                                                       {{"extensionIdentifier", self->description_.extensionIdentifier}}));
  });
  const std::string path = socketPath();
  // The path must fit into sun_path with its terminating NUL, hence >= and not >. Where the array
  // has 108 bytes, as on Linux, the longest path accepted is 107.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return finishConnecting(unavailable(path, PFError::posixError(ENAMETOOLONG)));
  KXTRemoteTransport::connectToUnixSocketAtPath(
      path, [weak, attempt](std::shared_ptr<KXTRemoteTransport> transport, PFErrorRef error) {
        auto self = weak.lock();
        // The attempt was settled while the socket was being opened. The transport has no other
        // owner in this service, so it is closed here.
        if (!self || self->attempt_ != attempt || !self->connecting_) {
          if (transport) transport->close();
          return;
        }
        self->didConnectTransport(transport, error);
      });
}

void GKTContextProviderService::didConnectTransport(const std::shared_ptr<KXTRemoteTransport>& transport,
                                                    PFErrorRef error) {
  const std::string path = socketPath();
  if (!transport) return finishConnecting(unavailable(path, error));
  // Only a provider of this user may publish into this user's store.
  const auto peer = transport->peerUserID();
  // A peer whose user can't be told is refused like a foreign one and logged as -1. The check
  // comes before the client is made, so nothing is sent to a refused peer.
  if (!peer || *peer != ::geteuid()) {
    contextProviderServiceLogger().error("Refusing the context provider socket at %{public}@: it is served by user %ld", path,
                   peer ? static_cast<long>(*peer) : -1L);
    transport->close();
    return finishConnecting(unavailable(path, PFError::posixError(EPERM)));
  }
  client_ = std::make_shared<KXTTaskClient>();
  client_->connectWithTransport(transport);
  const auto attempt = attempt_;
  std::weak_ptr<GKTContextProviderService> weak = sharedAs<GKTContextProviderService>();
  // An open socket shows only that something listens, so connected_ stays false until the hello is
  // answered. With the default timeouts the connect timer, at 5 seconds, ends the attempt well
  // before the hello's own 30.
  startRequest(std::make_shared<GKTContextProviderHelloRequest>(), kRequestTimeout,
               [weak, attempt](std::shared_ptr<PFObject>, PFErrorRef error) {
                 auto self = weak.lock();
                 if (!self || self->attempt_ != attempt || !self->connecting_) return;
                 self->finishConnecting(error ? unavailable(self->socketPath(), error) : nullptr);
               });
}

// Settles the attempt, with a null error meaning success. connecting_ is cleared before the client
// is invalidated, so a hello that fails because of that finds the attempt over and does not come
// back here.
void GKTContextProviderService::finishConnecting(PFErrorRef error) {
  connecting_ = false;
  connectTimer_.reset();
  connected_ = error == nullptr;
  if (error && client_) {
    client_->invalidate();
    client_.reset();
  }
  // The exchange empties the member list, so no completion can be run again by a later attempt.
  complete(std::exchange(connectCompletions_, {}), error);
}

// Needs client_ to be set. The timer and the finish handler share one flag, and whichever comes
// first sets it and calls done; the other then does nothing.
void GKTContextProviderService::startRequest(const std::shared_ptr<KXTTaskRequest>& request, double timeout,
                                             std::function<void(std::shared_ptr<PFObject>, PFErrorRef)> done) {
  auto operation = client_->prepareTaskOperationForRequest(request);
  auto finished = std::make_shared<bool>(false);
  auto timer = PFRunLoop::main().scheduleTimer(timeout, [weakOperation = std::weak_ptr(operation), finished, done] {
    if (*finished) return;
    *finished = true;
    // The flag is set before the cancel because a cancelled operation finishes too, and its
    // handler would otherwise call done a second time.
    if (auto op = weakOperation.lock()) op->cancel();
    done(nullptr, GKTErrorWithCodeAndUserInfo(GKTErrorProviderTimedOut));
  });
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [finished, done, timer](const std::shared_ptr<KXTOperation>& op) {
        timer->cancel();
        if (*finished) return;
        *finished = true;
        done(op->resultObject(), op->error());
      },
      KXTOperationEventFinished);
  // Queued only after the handler is attached, so that even a request that finishes at once is
  // noticed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

// The path is kept beside the request, because the answer must replace the contexts below the same
// path that was asked for.
void GKTContextProviderService::updateDescendantsOfContextPathCompletion(std::vector<std::string> path,
                                                                        Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  if (!isConnected()) return complete({std::move(completion)}, GKTErrorWithCodeAndUserInfo(GKTErrorNotConnected));
  std::weak_ptr<GKTContextProviderService> weak = sharedAs<GKTContextProviderService>();
  auto request = std::make_shared<GKTUpdateDescendantsRequest>(path);
  startRequest(request, kRequestTimeout,
               [weak, path, completion = std::move(completion)](std::shared_ptr<PFObject> result, PFErrorRef error) {
                 auto self = weak.lock();
                 // The service may be released while the provider works. The answer is then not
                 // stored, as the app identifier is read from the service, but the caller still
                 // gets its completion.
                 if (!error && !self) error = GKTErrorWithCodeAndUserInfo(GKTErrorNotConnected);
                 if (!error) {
                   // A missing result and one of another class both give null here, and the store
                   // is left as it was.
                   auto answer = std::dynamic_pointer_cast<GKTUpdateDescendantsResultObject>(result);
                   if (!answer) {
                     error = GKTErrorWithCodeAndUserInfo(GKTErrorInvalidProviderAnswer);
                   } else {
                     // A failure is told through `error`, logged and completed below.
                     (void)GKTDataStore::shared()->replaceContextsOfAppBelowPath(self->appIdentifier(), path,
                                                                               answer->contexts(), &error);
                   }
                 }
                 if (error)
                   contextProviderServiceLogger().error("%{public}@: update of descendants failed: %{public}@",
                                  self ? self->extensionIdentifier() : std::string(), PFVerboseDescription(error));
                 complete({completion}, error);
               });
}

// Raising attempt_ first makes the pending timer, socket and hello callbacks stale. Updates under
// way do not look at attempt_; they end through their own operation or timeout.
void GKTContextProviderService::disconnect() {
  PF_ASSERT_MAIN_THREAD();
  ++attempt_;
  connected_ = false;
  connectTimer_.reset();
  if (client_) {
    client_->invalidate();
    client_.reset();
  }
  // Callers still waiting to connect are answered here, since the stale callbacks no longer reach
  // finishConnecting().
  if (connecting_) {
    connecting_ = false;
    complete(std::exchange(connectCompletions_, {}), GKTErrorWithCodeAndUserInfo(GKTErrorNotConnected));
  }
}

std::string GKTContextProviderService::description() const {
  return PFFormat("<%@: %p { extensionIdentifier = %@, appIdentifier = %@ }>", className(),
                  static_cast<const void*>(this), description_.extensionIdentifier, description_.appIdentifier);
}
