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

#include <sys/types.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/kestrix/KXTByteStream.h"
#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"
#include "platform/kestrix/KXTTransport.h"

class KXTRemoteConnection;

class KXTRemoteTransport : public KXTTransport {
 public:
  using ConnectCompletion = std::function<void(std::shared_ptr<KXTRemoteTransport> transport, PFErrorRef error)>;

  KXTRemoteTransport(std::unique_ptr<KXTByteStream> stream, std::string name);
  ~KXTRemoteTransport() override;

  // Carries frames over a raw connection, which it takes the socket of. A
  // connection that was closed gives a transport that is closed at once
  // (it reports its end when opened).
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

  // Socket transports whose stream is open, in this process.
  static std::size_t openConnectionCount();
  // Runs `block` once on the main loop after the next socket transport ends.
  static void performAfterNextConnectionEnds(std::function<void()> block);
  // Bytes held for incoming frames by all socket transports together.
  static std::size_t bufferedByteCount();
  // Bytes waiting to be written to the peer.
  std::size_t queuedWriteByteCount() const { return queuedBytes_; }

 protected:
  void startReading() override;
  void writeFrame(PFData frame) override;
  void closeConnection() override;
  void closeConnectionAfterSending() override;
  void readingResumed() override;

 private:
  bool mayDeliver() const;
  void readMore();
  bool makeRoomToRead();
  bool resizeReadBuffer(std::size_t size);
  void consumeBuffer();
  void watchPartialFrame(bool frameCompleted);
  void flushWrites();
  void fail(PFErrorRef error);

  std::unique_ptr<KXTByteStream> stream_;
  std::string name_;
  std::string IPAddress_;
  std::optional<uid_t> peerUserID_;
  bool streamClosed_ = false;

  std::vector<std::uint8_t> readBuffer_;
  std::size_t readFill_ = 0;
  std::size_t readStart_ = 0;
  bool reading_ = false;
  bool continuationPosted_ = false;
  PFCancelableRef frameTimer_;
  bool frameTimerArmed_ = false;

  std::deque<PFData> queued_;
  std::vector<PFData> writing_;
  std::vector<std::array<std::uint8_t, 4>> headers_;
  std::size_t queuedBytes_ = 0;
  bool writeInFlight_ = false;
  bool closeWhenSent_ = false;
};
