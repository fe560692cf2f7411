#include "platform/kestrix/KXTRemoteTransport.h"

#include "platform/kestrix/detail/KXTAsioStream.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTConnectionLimits.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/detail/KXTConnectionCount.h"
#include "platform/kestrix/detail/KXTSecuringStream.h"

namespace {
// The room a read starts with (an idle connection holds none), and the
// least room a read is given.
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kMinimumRead = 4 * 1024;
constexpr std::size_t kMaxBatchBytes = 256 * 1024;
// Frames handed over per read before other connections get their turn.
constexpr int kFramesPerTurn = 16;

std::atomic<std::size_t> openConnections{0};
std::atomic<std::size_t> openLocalConnections{0};
std::atomic<std::size_t> bufferedBytes{0};
std::mutex waitersMutex;
std::vector<std::function<void()>> connectionEndWaiters;

PFErrorRef frameError(std::string text) {
  return KXTErrorWithCodeAndUserInfo(KXTErrorMessageFailed, {{PFLocalizedDescriptionKey, std::move(text)}});
}

std::size_t frameLengthAt(const std::uint8_t* p) {
  return (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
}

}  // namespace

void kxt_detail::connectionDidOpen(bool local) {
  ++openConnections;
  if (local) ++openLocalConnections;
}

std::size_t kxt_detail::localConnectionCount() { return openLocalConnections.load(); }

void kxt_detail::connectionDidEnd(bool local) {
  --openConnections;
  if (local) --openLocalConnections;
  std::vector<std::function<void()>> waiters;
  {
    std::lock_guard lock(waitersMutex);
    waiters.swap(connectionEndWaiters);
  }
  for (auto& waiter : waiters) PFRunLoop::main().performBlock(std::move(waiter));
}

namespace {
// The local listeners' connections that have not spoken yet, in the order
// they were accepted, with their sockets; entries that spoke or ended are
// dropped as they are met.
struct SilentLocalConnection {
  std::weak_ptr<KXTRemoteTransport> transport;
  const KXTRemoteTransport* identity;
  int descriptor;  // the transport's own while it is connected
  // A read of bytes known to be waiting is under way: they have left the
  // socket, and are not handed over until its completion runs.
  bool bytesBeingRead = false;
};
std::deque<SilentLocalConnection>& silentLocalConnections() {
  static auto* connections = new std::deque<SilentLocalConnection>();  // never destroyed: used at exit
  return *connections;
}
// Whether the entry still stands for an open connection that has not spoken
// (its socket is then still the transport's own).
bool isStillSilent(const SilentLocalConnection& entry, std::shared_ptr<KXTRemoteTransport>* held) {
  *held = entry.transport.lock();
  return *held && (*held)->isConnected();
}
}  // namespace

void kxt_detail::noteAcceptedLocalConnection(const std::shared_ptr<KXTRemoteTransport>& transport, int descriptor) {
  PF_ASSERT_MAIN_THREAD();
  if (!transport || !transport->isConnected()) return;
  auto& silent = silentLocalConnections();
  silent.push_back({transport, transport.get(), descriptor});
  // Bounded by what the budget lets be open: the rest is met here.
  if (silent.size() > 2 * KXTConnectionLimits::processLimits().maximumLocalConnections + 16)
    std::erase_if(silent, [](const SilentLocalConnection& entry) {
      std::shared_ptr<KXTRemoteTransport> held;
      return !isStillSilent(entry, &held);
    });
}

void kxt_detail::localConnectionIsReadingBytes(const KXTRemoteTransport* transport, bool reading) {
  // As below: only connections that have not spoken are listed.
  for (auto& entry : silentLocalConnections())
    if (entry.identity == transport && entry.transport.lock().get() == transport) {
      entry.bytesBeingRead = reading;
      return;
    }
}

void kxt_detail::localConnectionDidSpeak(const KXTRemoteTransport* transport) {
  // At most the budget's worth of entries (see above); the address alone
  // could be an ended transport's.
  auto& silent = silentLocalConnections();
  for (auto it = silent.begin(); it != silent.end(); ++it)
    if (it->identity == transport && it->transport.lock().get() == transport) {
      silent.erase(it);
      return;
    }
}

kxt_detail::SilentConnectionClosing kxt_detail::closeOldestSilentLocalConnection() {
  PF_ASSERT_MAIN_THREAD();
  auto& silent = silentLocalConnections();
  bool pending = false;
  for (auto it = silent.begin(); it != silent.end();) {
    std::shared_ptr<KXTRemoteTransport> transport;
    if (!isStillSilent(*it, &transport)) {
      it = silent.erase(it);
      continue;
    }
    // Its first frame may be in the socket already, not read yet: it has
    // spoken as far as the peer can tell. (One that is not being read can
    // never be heard, and goes like a silent one.)
    int waiting = 0;
    if (!transport->isSuspended() && !transport->isReadingPausedByHolder() &&
        (it->bytesBeingRead || (::ioctl(it->descriptor, FIONREAD, &waiting) == 0 && waiting > 0))) {
      pending = true;
      ++it;
      continue;
    }
    const int descriptor = it->descriptor;
    silent.erase(it);
    // The transport reads the end and ends as for a peer that hung up.
    ::shutdown(descriptor, SHUT_RDWR);
    return SilentConnectionClosing::Closed;
  }
  return pending ? SilentConnectionClosing::Pending : SilentConnectionClosing::None;
}

std::size_t KXTRemoteTransport::openConnectionCount() { return openConnections.load(); }
std::size_t KXTRemoteTransport::bufferedByteCount() { return bufferedBytes.load(); }

void KXTRemoteTransport::performAfterNextConnectionEnds(std::function<void()> block) {
  std::lock_guard lock(waitersMutex);
  connectionEndWaiters.push_back(std::move(block));
}

KXTRemoteTransport::KXTRemoteTransport(std::unique_ptr<KXTByteStream> stream, std::string name)
    : stream_(std::move(stream)), name_(std::move(name)) {
  local_ = dynamic_cast<kxt_detail::UnixStream*>(stream_.get()) != nullptr;
  if (stream_)
    kxt_detail::connectionDidOpen(local_);
  else
    streamClosed_ = true;
}

KXTRemoteTransport::KXTRemoteTransport(std::unique_ptr<kxt_detail::SecuringStream> stream, std::string name)
    : name_(std::move(name)) {
  securing_ = stream.get();
  stream_ = std::move(stream);
  secureState_ = SecureState::NotStarted;
  if (stream_)
    kxt_detail::connectionDidOpen();
  else
    streamClosed_ = true;
}

KXTRemoteTransport::~KXTRemoteTransport() {
  closeConnection();
  resizeReadBuffer(0);
}

void KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(std::shared_ptr<KXTTransport>* first,
                                                                            std::shared_ptr<KXTTransport>* second) {
  std::shared_ptr<KXTInProcessTransport> a, b;
  KXTInProcessTransport::makePair(&a, &b);
  if (first) *first = a;
  if (second) *second = b;
}

void KXTRemoteTransport::holderDidOpen() {
  if (stream_) resume();
}

void KXTRemoteTransport::startReading() {
  if (!stream_) return deliverEnd(pendingEnd_ ? pendingEnd_ : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
  readRequested_ = true;
  if (isConnected()) beginReading();
}

void KXTRemoteTransport::beginReading() { readMore(); }

bool KXTRemoteTransport::mayDeliver() const {
  return !streamClosed_ && secureState_ == SecureState::Connected && !suspended_ && !isReadingPausedByHolder() &&
         queuedBytes_ <= limits().maximumQueuedWriteBytes;
}

// --- Securing ---------------------------------------------------------------

void KXTRemoteTransport::resume() {
  PF_ASSERT_MAIN_THREAD();
  const bool wasSuspended = suspended_;
  suspended_ = false;
  auto self = sharedAs<KXTRemoteTransport>();
  if (!stream_) {
    // Ended before it began (a closed connection, an unusable identity).
    if (connectReported_) return;
    connectReported_ = true;
    PFErrorRef error = pendingEnd_ ? pendingEnd_ : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost);
    PFRunLoop::main().performBlock([self, error] {
      if (auto delegate = self->delegate()) delegate->transportDidInterruptWithError(self, error);
    });
    return;
  }
  if (streamClosed_) return;
  if (secureState_ == SecureState::NotStarted) return startSecuring();
  if (secureState_ == SecureState::Connected && !connectReported_) {
    connectReported_ = true;
    PFRunLoop::main().performBlock([self] {
      if (self->isConnected())
        if (auto delegate = self->delegate()) delegate->transportDidConnect(self);
    });
  }
  if (wasSuspended && readRequested_ && isConnected()) readingResumed();
}

void KXTRemoteTransport::suspend() {
  PF_ASSERT_MAIN_THREAD();
  suspended_ = true;
}

void KXTRemoteTransport::invalidate() {
  PF_ASSERT_MAIN_THREAD();
  delegate_.reset();
  remoteDelegate_.reset();
  close();
}

void KXTRemoteTransport::startSecuring() {
  secureState_ = SecureState::Handshaking;
  std::weak_ptr<KXTRemoteTransport> weak = weakAs<KXTRemoteTransport>();
  const double seconds = limits().handshakeTimeout;
  handshakeTimer_ = PFRunLoop::main().scheduleTimer(seconds, [weak, seconds] {
    auto self = weak.lock();
    if (!self || self->streamClosed_ || self->secureState_ != SecureState::Handshaking) return;
    self->secureState_ = SecureState::Failed;
    self->fail(KXTErrorWithCodeAndUserInfo(
        KXTErrorSecureConnectionFailed,
        {{PFLocalizedFailureReasonErrorKey, PFFormat("The TLS handshake did not finish within %g seconds.", seconds)}}));
  });
  securing_->asyncHandshake([weak](PFErrorRef error, KXTPeerTrustRef trust) {
    if (auto self = weak.lock()) self->handshakeDidEnd(std::move(error), std::move(trust));
  });
}

void KXTRemoteTransport::handshakeDidEnd(PFErrorRef error, KXTPeerTrustRef trust) {
  handshakeTimer_.reset();
  if (streamClosed_ || secureState_ != SecureState::Handshaking) return;
  auto self = sharedAs<KXTRemoteTransport>();
  if (error) {
    secureState_ = SecureState::Failed;
    return fail(std::move(error));
  }
  peerTrust_ = std::move(trust);
  if (peerTrust_->chainsToTrustedCertificate()) return becomeConnected();
  secureState_ = SecureState::AwaitingDecision;
  auto remote = remoteTransportDelegate();
  if (!remote) {
    secureState_ = SecureState::Failed;
    return fail(KXTErrorWithCodeAndUserInfo(
        KXTErrorPeerNotTrusted,
        {{PFLocalizedFailureReasonErrorKey, "The peer's certificate chains to none of the trusted certificates."}}));
  }
  remote->transportEncounteredTrustDecisionWhileTryingToSecure(self, peerTrust_);
}

void KXTRemoteTransport::respondWithDecisionToAllowUntrustedConnection(bool allow) {
  PF_ASSERT_MAIN_THREAD();
  if (secureState_ != SecureState::AwaitingDecision || streamClosed_) return;
  if (allow) {
    untrusted_ = true;
    return becomeConnected();
  }
  auto self = shared_from_this();
  secureState_ = SecureState::Failed;
  deliverEnd(KXTErrorWithCodeAndUserInfo(KXTErrorPeerNotTrusted,
                                         {{PFLocalizedFailureReasonErrorKey, "The untrusted peer was refused."}}));
  closeConnection();
}

void KXTRemoteTransport::becomeConnected() {
  auto self = sharedAs<KXTRemoteTransport>();
  secureState_ = SecureState::Connected;
  connectReported_ = true;
  if (auto delegate = this->delegate()) delegate->transportDidConnect(self);
  if (streamClosed_) return;
  if (readRequested_) beginReading();
  flushWrites();
}

std::string KXTRemoteTransport::description() const {
  const char* state = streamClosed_                                      ? "closed"
                      : secureState_ == SecureState::NotStarted          ? "not secured yet"
                      : secureState_ == SecureState::Handshaking         ? "securing"
                      : secureState_ == SecureState::AwaitingDecision    ? "awaiting trust decision"
                      : secureState_ == SecureState::Failed              ? "failed"
                      : !securing_                                       ? "plain"
                      : untrusted_                                       ? "secured, untrusted peer"
                                                                         : "secured";
  return PFFormat("<%@: %p { name = %@, %@ }>", className(), static_cast<const void*>(this), name(), state);
}

bool KXTRemoteTransport::resizeReadBuffer(std::size_t size) {
  const std::size_t old = readBuffer_.size();
  if (size > old) {
    if (size > limits().maximumBufferedBytesPerConnection) return false;
    const std::size_t total = bufferedBytes.fetch_add(size - old) + (size - old);
    if (total > limits().maximumBufferedBytesTotal) {
      bufferedBytes -= size - old;
      return false;
    }
    // Exactly the size asked for: reserve() does not round up.
    ReadBuffer grown;
    grown.reserve(size);
    grown.assign(readBuffer_.begin() + readStart_, readBuffer_.begin() + readFill_);
    grown.resize(size);
    readFill_ -= readStart_;
    readStart_ = 0;
    readBuffer_.swap(grown);
  } else if (size < old) {
    ReadBuffer shrunk;
    if (size > 0) {
      shrunk.reserve(size);
      shrunk.assign(readBuffer_.begin() + readStart_, readBuffer_.begin() + readFill_);
      shrunk.resize(size);
    }
    readFill_ = size > 0 ? readFill_ - readStart_ : 0;
    readStart_ = 0;
    readBuffer_.swap(shrunk);
    bufferedBytes -= old - size;
  }
  return true;
}

// Room for the next read: the unread tail moves to the front, and the buffer
// grows only when the bytes that arrived fill it, towards the end of the
// frame being read and never past it.
bool KXTRemoteTransport::makeRoomToRead() {
  if (readStart_ > 0 && readStart_ == readFill_) readStart_ = readFill_ = 0;
  if (readBuffer_.size() - readFill_ >= kMinimumRead) return true;
  if (readStart_ > 0) {
    std::copy(readBuffer_.begin() + readStart_, readBuffer_.begin() + readFill_, readBuffer_.begin());
    readFill_ -= readStart_;
    readStart_ = 0;
    if (readBuffer_.size() - readFill_ >= kMinimumRead) return true;
  }
  std::size_t wanted = std::max(readBuffer_.size() * 2, readBuffer_.size() + kReadChunk);
  if (readFill_ >= 4) wanted = std::min(wanted, std::max(4 + frameLengthAt(readBuffer_.data()), readFill_ + kMinimumRead));
  if (resizeReadBuffer(wanted)) return true;
  fail(frameError(PFFormat("The connection buffers more than it may (%zu bytes of a frame).", readFill_)));
  return false;
}

void KXTRemoteTransport::readMore() {
  // Inside a delivery the outer consumeBuffer() reads on when it is done.
  if (reading_ || continuationPosted_ || consuming_ || !mayDeliver()) return;
  auto self = sharedAs<KXTRemoteTransport>();
  // Between frames a connection (most of a class, most of the time) holds
  // no read buffer: it waits until bytes come, then reads them straight
  // into a buffer of its own.
  if (readStart_ == readFill_ && !readable_) {
    resizeReadBuffer(0);
    reading_ = true;
    stream_->asyncWaitUntilReadable([self] {
      self->reading_ = false;
      if (self->streamClosed_) return;
      self->readable_ = true;
      self->readMore();
    });
    return;
  }
  const bool bytesAreWaiting = readable_;
  readable_ = false;
  if (readBuffer_.empty() && !resizeReadBuffer(kReadChunk))
    return fail(frameError("There is no room to buffer another connection."));
  if (!makeRoomToRead()) return;
  reading_ = true;
  const bool markedReading = local_ && bytesAreWaiting;
  if (markedReading) kxt_detail::localConnectionIsReadingBytes(this, true);
  stream_->asyncReadSome(readBuffer_.data() + readFill_, readBuffer_.size() - readFill_,
                         [self, markedReading](PFErrorRef error, std::size_t bytes) {
                           self->reading_ = false;
                           if (markedReading) kxt_detail::localConnectionIsReadingBytes(self.get(), false);
                           if (self->streamClosed_) return;
                           if (error) return self->fail(KXTErrorWithCodeAndUserInfo(
                                          KXTErrorConnectionLost, {{PFUnderlyingErrorKey, PFErrorValue(error)}}));
                           if (bytes == 0) {
                             if (self->readFill_ > self->readStart_) return self->fail(frameError("The connection ended inside a frame."));
                             return self->fail(nullptr);
                           }
                           self->readFill_ += bytes;
                           self->consumeBuffer();
                           self->readMore();
                         });
}

void KXTRemoteTransport::consumeBuffer() {
  // A holder that resumes reading from inside its handler: the loop below
  // goes on with the frames after the current one.
  if (consuming_) return;
  auto self = shared_from_this();  // a handler may drop the last other reference
  bool completed = false;
  consuming_ = true;
  int delivered = 0;
  while (mayDeliver() && readFill_ - readStart_ >= 4) {
    const std::uint8_t* p = readBuffer_.data() + readStart_;
    const std::size_t length = frameLengthAt(p);
    if (length > limits().maximumFrameSize) {
      consuming_ = false;
      return fail(frameError(PFFormat("A frame of %zu bytes is larger than the maximum of %zu bytes.", length,
                                      limits().maximumFrameSize)));
    }
    if (readFill_ - readStart_ < 4 + length) break;
    if (delivered == kFramesPerTurn) {
      // The rest after the other connections' turn.
      continuationPosted_ = true;
      std::weak_ptr<KXTRemoteTransport> weak = std::static_pointer_cast<KXTRemoteTransport>(self);
      PFRunLoop::main().performBlock([weak] {
        auto transport = weak.lock();
        if (!transport) return;
        transport->continuationPosted_ = false;
        transport->consumeBuffer();
        transport->readMore();
      });
      break;
    }
    readStart_ += 4 + length;
    completed = true;
    ++delivered;
    if (local_) kxt_detail::localConnectionDidSpeak(this);
    deliverFrameInPlace(FrameView(p + 4, length));
  }
  consuming_ = false;
  if (streamClosed_) {
    resizeReadBuffer(0);  // held back while the frame was in use
    return;
  }
  // A large frame's room goes back once it has been handed over.
  if (readStart_ == readFill_ && readBuffer_.size() > kReadChunk) resizeReadBuffer(kReadChunk);
  watchPartialFrame(completed);
}

// A frame that has begun must end within frameTimeout; the clock starts
// again with each frame.
void KXTRemoteTransport::watchPartialFrame(bool frameCompleted) {
  if (readFill_ == readStart_) {
    frameTimer_.reset();
    frameTimerArmed_ = false;
    return;
  }
  if (frameTimerArmed_ && !frameCompleted) return;
  frameTimerArmed_ = true;
  std::weak_ptr<KXTRemoteTransport> weak = weakAs<KXTRemoteTransport>();
  const double seconds = limits().frameTimeout;
  frameTimer_ = PFRunLoop::main().scheduleTimer(seconds, [weak, seconds] {
    auto self = weak.lock();
    if (!self) return;
    self->frameTimerArmed_ = false;
    if (self->streamClosed_ || self->readFill_ == self->readStart_) return;
    // A frame that is whole but waits for the holder has not stalled.
    if (self->readFill_ - self->readStart_ >= 4 &&
        self->readFill_ - self->readStart_ >= 4 + frameLengthAt(self->readBuffer_.data() + self->readStart_))
      return;
    self->fail(frameError(PFFormat("A frame did not arrive whole within %g seconds.", seconds)));
  });
}

void KXTRemoteTransport::readingResumed() {
  if (streamClosed_) return;
  consumeBuffer();
  readMore();
}

void KXTRemoteTransport::writeFrame(PFData frame) {
  queuedBytes_ += frame.size() + 4;
  queued_.push_back(std::move(frame));
  flushAtEndOfTurn();
}

void KXTRemoteTransport::writeFrames(std::vector<PFData> frames) {
  for (auto& frame : frames) {
    queuedBytes_ += frame.size() + 4;
    queued_.push_back(std::move(frame));
  }
  flushAtEndOfTurn();
}

// A request, its notifications, its progress and its result are mostly sent
// in one turn of the loop: gathered until the turn's other handlers have
// run, they leave in one write (one TLS record, one system call) instead of
// one each. The frames themselves stay as they were sent. One posted block
// flushes every connection that gathered frames in the turn.
//
// The gathering is never destroyed: a connection whose owner goes during
// the process's exit (a proxy held by a static, cancelling its tasks) still
// sends its last frames here after the exit handlers ran. The main loop
// turns no more then, so those frames are dropped, as the peer sees the
// connection close anyway.
void KXTRemoteTransport::flushAtEndOfTurn() {
  if (flushPending_ || streamClosed_) return;
  flushPending_ = true;
  static auto& gathering = *new std::vector<std::weak_ptr<KXTRemoteTransport>>;
  gathering.push_back(weakAs<KXTRemoteTransport>());
  if (gathering.size() > 1) return;
  PFRunLoop::main().performBlock([] {
    // Flushing may send more frames on other connections (a drained handler):
    // they wait for the next turn's block.
    std::vector<std::weak_ptr<KXTRemoteTransport>> now;
    now.swap(gathering);
    for (auto& weak : now)
      if (auto transport = weak.lock()) {
        transport->flushPending_ = false;
        transport->flushWrites();
      }
    if (gathering.empty()) {  // keeps the room for the next turn
      now.clear();
      gathering.swap(now);
    }
  });
}

void KXTRemoteTransport::closeConnectionAfterSending() {
  closeWhenSent_ = true;
  flushWrites();
}

void KXTRemoteTransport::flushWrites() {
  if (writeInFlight_ || streamClosed_ || secureState_ != SecureState::Connected) return;
  if (queued_.empty()) {
    if (closeWhenSent_) closeConnection();
    return;
  }
  writing_.clear();
  std::size_t bytes = 0;
  std::size_t taken = 0;
  while (taken < queued_.size() && (taken == 0 || bytes + queued_[taken].size() <= kMaxBatchBytes)) {
    bytes += queued_[taken].size() + 4;
    writing_.push_back(std::move(queued_[taken]));
    ++taken;
  }
  queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(taken));
  writeInFlight_ = true;
  auto self = sharedAs<KXTRemoteTransport>();
  stream_->asyncWriteAll(framedBuffers(), [self, bytes](PFErrorRef error) {
    self->writeInFlight_ = false;
    if (self->streamClosed_) return;
    if (error)
      return self->fail(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost, {{PFUnderlyingErrorKey, PFErrorValue(error)}}));
    const bool wasOver = self->queuedBytes_ > self->limits().maximumQueuedWriteBytes;
    self->queuedBytes_ -= bytes;
    self->writing_.clear();
    self->flushWrites();
    // The peer reads again: so may we.
    if (wasOver && self->mayDeliver()) self->readingResumed();
    if (self->queuedBytes_ == 0 && self->writesDrainedHandler_) self->writesDrainedHandler_();
  });
}

void KXTRemoteTransport::fail(PFErrorRef error) {
  auto self = sharedAs<KXTRemoteTransport>();
  const bool wasOpen = !streamClosed_;
  deliverEnd(error);
  closeConnection();
  if (!wasOpen) return;
  if (auto delegate = this->delegate())
    delegate->transportDidInterruptWithError(self, error ? error : KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
}

// Frames sent in the turn that closes the connection were only gathered:
// they go out now, ahead of the end, as they would have had they been
// written at once. Nothing answers this write (the stream closes next), so
// it holds no reference to the transport, which may be going away.
void KXTRemoteTransport::writeGatheredFramesBeforeClosing() {
  if (queued_.empty() || writeInFlight_ || !stream_ || secureState_ != SecureState::Connected) return;
  writing_.swap(queued_);
  stream_->asyncWriteAll(framedBuffers(), [](PFErrorRef) {});
}

// The 4-byte length before each frame in writing_, each frame's bytes after it.
std::vector<KXTByteStream::Buffer> KXTRemoteTransport::framedBuffers() {
  headers_.resize(writing_.size());
  std::vector<KXTByteStream::Buffer> buffers;
  buffers.reserve(writing_.size() * 2);
  for (std::size_t i = 0; i < writing_.size(); ++i) {
    const auto n = static_cast<std::uint32_t>(writing_[i].size());
    headers_[i] = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    buffers.emplace_back(headers_[i].data(), 4);
    if (n) buffers.emplace_back(writing_[i].data(), n);
  }
  return buffers;
}

void KXTRemoteTransport::closeConnection() {
  if (streamClosed_) return;
  streamClosed_ = true;
  frameTimer_.reset();
  handshakeTimer_.reset();
  if (secureState_ != SecureState::Connected) secureState_ = SecureState::Failed;
  writeGatheredFramesBeforeClosing();
  queued_.clear();
  queuedBytes_ = 0;
  if (stream_) stream_->close();
  if (!consuming_) resizeReadBuffer(0);
  kxt_detail::connectionDidEnd(local_);
}
