#pragma once
// A transport over a socket byte stream (Unix-domain, TCP or TLS). Each
// frame is a 4-byte big-endian length and that many bytes; a length above
// limits().maximumFrameSize ends the connection with error 302.
//
// The bounds of KXTConnectionLimits that concern bytes live here, so every
// kind of stream has them:
// - a frame's buffer grows as its bytes arrive (never by the length a peer
//   announces), within the bytes allowed per connection and in all; going
//   over ends the connection with 302, and the memory is given back when a
//   large frame has been delivered and when the connection ends;
// - a frame must be whole within frameTimeout of its first byte (302);
// - reading pauses while more than maximumQueuedWriteBytes wait to be
//   written, and while the holder pauses it;
// - one read delivers a bounded number of frames, then the loop serves
//   others before this connection's next frames.
//
// Frames sent in one turn of the main loop are gathered and written
// together once the turn's other handlers have run (or, behind a write
// under way, when it ends); a close in that turn writes them first.
//
// A transport made from a connection to secure (KXTRemoteConnection) runs
// the TLS handshake when resumed or first opened, within handshakeTimeout,
// and carries frames only once the peer is trusted or, after the trust
// decision, allowed (then isUntrusted()). Frames sent before are kept until
// then. Its delegates hear the outcome (KXTRemoteTransportDelegate.h). A
// plain transport counts as connected from the start.

#include <sys/types.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/kestrix/KXTByteStream.h"
#include "platform/kestrix/KXTPeerTrust.h"
#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"
#include "platform/kestrix/KXTRemoteTransportDelegate.h"
#include "platform/kestrix/KXTTransport.h"

class KXTRemoteConnection;
namespace kxt_detail {
class SecuringStream;
}

class KXTRemoteTransport : public KXTTransport {
 public:
  using ConnectCompletion = std::function<void(std::shared_ptr<KXTRemoteTransport> transport, PFErrorRef error)>;

  // A plain transport over `stream`.
  KXTRemoteTransport(std::unique_ptr<KXTByteStream> stream, std::string name);
  // A transport that secures `stream` first.
  KXTRemoteTransport(std::unique_ptr<kxt_detail::SecuringStream> stream, std::string name);
  ~KXTRemoteTransport() override;

  // Carries frames over a raw connection, which it takes the socket of:
  // over TLS when the connection was given a side to secure it as, else
  // plain. A connection that was closed, or whose identity or certificates
  // cannot be used, gives a transport that has ended (it reports the end
  // when resumed or opened).
  static std::shared_ptr<KXTRemoteTransport> transportWithConnection(
      const std::shared_ptr<KXTRemoteConnection>& connection);

  // A connected pair of in-process transports (not remote: no socket, no peer
  // to check).
  static void createRemoteTransportPairWithTransportAndTransport(std::shared_ptr<KXTTransport>* first,
                                                                 std::shared_ptr<KXTTransport>* second);

  // Connects to a listening Unix-domain socket; the completion runs on the
  // main loop on a later turn, with a transport (knowing the listener's user
  // id) or an error.
  static void connectToUnixSocketAtPath(const std::string& path, ConnectCompletion completion);
  // Connects over TCP to a numeric address or host name.
  static void connectToHostPort(const std::string& host, unsigned short port,
                                std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
                                ConnectCompletion completion);

  std::string name() const override { return name_; }
  // The peer's address for a TCP connection, else the name.
  const std::string& IPAddress() const { return IPAddress_.empty() ? name_ : IPAddress_; }
  void setIPAddress(std::string address) { IPAddress_ = std::move(address); }
  // The peer's user id (SO_PEERCRED) for a Unix-domain connection, accepted
  // or made.
  std::optional<uid_t> peerUserID() const { return peerUserID_; }
  void setPeerUserID(std::optional<uid_t> uid) { peerUserID_ = uid; }

  // --- Securing and its outcome (main thread) ---
  std::shared_ptr<KXTTransportDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KXTTransportDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<KXTRemoteTransportDelegate> remoteTransportDelegate() const { return remoteDelegate_.lock(); }
  void setRemoteTransportDelegate(std::weak_ptr<KXTRemoteTransportDelegate> delegate) {
    remoteDelegate_ = std::move(delegate);
  }
  // Starts securing (a plain transport reports transportDidConnect on a
  // later turn) and lifts a suspension. Every open() does the same.
  void resume();
  // Reads nothing more from the peer until resume() or the next open();
  // a handshake under way goes on.
  void suspend();
  bool isSuspended() const { return suspended_; }
  // Closes for good; the delegates hear nothing more.
  void invalidate();

  bool isSecure() const { return securing_ != nullptr; }
  // Frames may flow: plain, or secured and the peer trusted or allowed.
  bool isConnected() const { return secureState_ == SecureState::Connected && !streamClosed_; }
  // The peer's certificates, once the handshake has judged them; nothing
  // for a plain transport.
  const KXTPeerTrustRef& peerTrust() const { return peerTrust_; }
  bool isAwaitingTrustDecision() const { return secureState_ == SecureState::AwaitingDecision; }
  // The answer to transportEncounteredTrustDecisionWhileTryingToSecure:
  // YES connects the untrusted peer (isUntrusted() from then on), NO closes
  // the transport (a holder hears the end with error 505; the delegates
  // hear nothing). Ignored when no decision is pending.
  void respondWithDecisionToAllowUntrustedConnection(bool allow);
  // The peer chains to none of the trusted certificates and was allowed:
  // only code that serves unknown devices (invitations) may serve it.
  bool isUntrusted() const { return untrusted_; }

  std::string description() const override;

  // Socket transports whose stream is open, in this process.
  static std::size_t openConnectionCount();
  // Runs `block` once on the main loop after the next socket transport ends.
  static void performAfterNextConnectionEnds(std::function<void()> block);
  // Bytes held for incoming frames by all socket transports together.
  static std::size_t bufferedByteCount();
  // Bytes waiting to be written to the peer.
  std::size_t queuedWriteByteCount() const { return queuedBytes_; }
  // Runs each time everything queued has been written (main loop), for an
  // owner that forwards another connection's frames here and paused it.
  void setWritesDrainedHandler(std::function<void()> handler) { writesDrainedHandler_ = std::move(handler); }

 protected:
  void startReading() override;
  void writeFrame(PFData frame) override;
  void writeFrames(std::vector<PFData> frames) override;
  void closeConnection() override;
  void closeConnectionAfterSending() override;
  void readingResumed() override;
  void holderDidOpen() override;

 private:
  enum class SecureState { NotStarted, Handshaking, AwaitingDecision, Connected, Failed };
  void startSecuring();
  void handshakeDidEnd(PFErrorRef error, KXTPeerTrustRef trust);
  void becomeConnected();
  void beginReading();
  bool mayDeliver() const;
  void readMore();
  bool makeRoomToRead();
  bool resizeReadBuffer(std::size_t size);
  void consumeBuffer();
  void watchPartialFrame(bool frameCompleted);
  void flushAtEndOfTurn();
  void flushWrites();
  std::vector<KXTByteStream::Buffer> framedBuffers();
  void writeGatheredFramesBeforeClosing();
  void fail(PFErrorRef error);

  std::unique_ptr<KXTByteStream> stream_;
  kxt_detail::SecuringStream* securing_ = nullptr;  // stream_ when it must be secured
  SecureState secureState_ = SecureState::Connected;
  bool suspended_ = false;
  bool readRequested_ = false;  // opened: read once connected
  bool connectReported_ = false;
  bool untrusted_ = false;
  KXTPeerTrustRef peerTrust_;
  PFErrorRef pendingEnd_;  // why a transport ended before it was resumed or opened
  PFCancelableRef handshakeTimer_;
  std::weak_ptr<KXTTransportDelegate> delegate_;
  std::weak_ptr<KXTRemoteTransportDelegate> remoteDelegate_;
  std::string name_;
  std::string IPAddress_;
  std::optional<uid_t> peerUserID_;
  bool streamClosed_ = false;
  // A Unix-domain connection: counted in the local listeners' own budget.
  bool local_ = false;

  // Room that reads fill: taken for each burst of frames, so never zeroed first.
  template <class T>
  struct UnzeroedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = UnzeroedAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Arguments>
    void construct(U* p, Arguments&&... arguments) {
      ::new (static_cast<void*>(p)) U(std::forward<Arguments>(arguments)...);
    }
  };
  using ReadBuffer = std::vector<std::uint8_t, UnzeroedAllocator<std::uint8_t>>;
  ReadBuffer readBuffer_;
  std::size_t readFill_ = 0;
  std::size_t readStart_ = 0;
  bool reading_ = false;
  bool readable_ = false;  // the stream said bytes are waiting
  bool continuationPosted_ = false;
  // A frame is being handed over in place: the read buffer must neither
  // move nor shrink until the holder's call returns.
  bool consuming_ = false;
  PFCancelableRef frameTimer_;
  bool frameTimerArmed_ = false;

  // A vector, not a deque: a deque takes its first block when made, and a
  // class holds hundreds of connections that mostly have nothing queued.
  std::vector<PFData> queued_;
  std::vector<PFData> writing_;
  std::vector<std::array<std::uint8_t, 4>> headers_;
  std::size_t queuedBytes_ = 0;
  bool writeInFlight_ = false;
  bool flushPending_ = false;  // frames gathered this turn, flushed at its end
  bool closeWhenSent_ = false;
  std::function<void()> writesDrainedHandler_;
};
