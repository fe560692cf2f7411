#pragma once
// A transport over a socket byte stream (Unix-domain or TCP). Each frame is
// a 4-byte big-endian length and that many bytes; a length above
// KXTMaximumFrameSize ends the connection with error 302.

#include <sys/types.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/kestrix/KXTByteStream.h"
#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"
#include "platform/kestrix/KXTTransport.h"

class KXTRemoteTransport : public KXTTransport {
 public:
  using ConnectCompletion = std::function<void(std::shared_ptr<KXTRemoteTransport> transport, PFErrorRef error)>;

  KXTRemoteTransport(std::unique_ptr<KXTByteStream> stream, std::string name);
  ~KXTRemoteTransport() override;

  // A connected pair of in-process transports (not remote: no socket, no peer
  // to check).
  static void createRemoteTransportPairWithTransportAndTransport(std::shared_ptr<KXTTransport>* first,
                                                                 std::shared_ptr<KXTTransport>* second);

  // Connects to a listening Unix-domain socket; the completion runs on the
  // main loop on a later turn, with a transport or an error.
  static void connectToUnixSocketAtPath(const std::string& path, ConnectCompletion completion);
  // Connects over TCP to a numeric address or host name.
  static void connectToHostPort(const std::string& host, unsigned short port,
                                std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
                                ConnectCompletion completion);

  std::string name() const override { return name_; }
  // The peer's address for a TCP connection, else the name.
  const std::string& IPAddress() const { return IPAddress_.empty() ? name_ : IPAddress_; }
  void setIPAddress(std::string address) { IPAddress_ = std::move(address); }
  // The peer's user id for an accepted Unix-domain connection.
  std::optional<uid_t> peerUserID() const { return peerUserID_; }
  void setPeerUserID(std::optional<uid_t> uid) { peerUserID_ = uid; }

 protected:
  void startReading() override;
  void writeFrame(PFData frame) override;
  void closeConnection() override;
  void closeConnectionAfterSending() override;

 private:
  void readMore();
  void consumeBuffer();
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

  std::deque<PFData> queued_;
  std::vector<PFData> writing_;
  std::vector<std::array<std::uint8_t, 4>> headers_;
  bool writeInFlight_ = false;
  bool closeWhenSent_ = false;
};
