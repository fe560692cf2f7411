#pragma once
// The client end of a task connection. Main thread.
//
// States and what moves between them:
//   not connected --connectWithTransport: hello sent--> connecting
//   connecting --welcome--> connected (clientDidConnect)
//   connecting/connected --end, goodbye or a bad message--> interrupted
//   interrupted/connected --disconnect()--> not connected (clientDidDisconnect)
//   any --connectWithTransport--> connecting (the old transport dropped)
//   any --invalidate()--> invalidated (final; clientDidInvalidate)
// - Connecting: requests may already be sent; the server reads them after
//   the hello. A connection that ends before the welcome is reported as 502.
// - Connected: each request goes out under its own task identifier; progress,
//   task notifications and the end (result or error) come back under it. A
//   result is decoded with the one class the request allows.
// - Interrupted: the operations in flight end with 503 and the delegate hears
//   clientDidInterruptWithError; the client keeps its transport (so owners can
//   compare it) until told to disconnect or to connect again.
// Operations prepared while there is no connection fail with 503 when they
// start; they do not wait for one.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/kestrix/KXTTransport.h"

namespace kxt_detail {
struct Message;
}

class KXTTaskClient : public PFObject {
 public:
  enum class State { NotConnected, Connecting, Connected, Interrupted, Invalidated };

  KXTTaskClient() = default;
  ~KXTTaskClient() override;

  std::shared_ptr<KXTTaskClientDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KXTTaskClientDelegate> delegate) { delegate_ = std::move(delegate); }

  // Sent to the server with every connect.
  const PFValue::Dictionary& userInfo() const { return userInfo_; }
  void setUserInfo(PFValue::Dictionary userInfo) { userInfo_ = std::move(userInfo); }
  // What the server sent back when it accepted the connection.
  const PFValue::Dictionary& serverUserInfo() const { return serverUserInfo_; }

  // Starts a connection over `transport` (dropping the current one, whose
  // operations end with 503).
  void connectWithTransport(const KXTTransportRef& transport);
  // Takes over the connection of `other`, which is left without one.
  void connectWithTransportFromTaskClient(const std::shared_ptr<KXTTaskClient>& other);
  void disconnect();
  void invalidate();
  // Like invalidate(), and tells the server why before closing.
  void invalidateWithError(const PFErrorRef& error);

  // The transport of the current (or interrupted) connection.
  const KXTTransportRef& transport() const { return transport_; }
  State state() const { return state_; }
  bool isConnected() const { return state_ == State::Connected; }

  // A remote task for `request`, not started. Any state.
  std::shared_ptr<KXTRemoteTaskOperation> prepareTaskOperationForRequest(const std::shared_ptr<KXTTaskRequest>& request);

  std::string description() const override;

 private:
  friend class KXTRemoteTaskOperation;
  void startRemoteOperation(const std::shared_ptr<KXTRemoteTaskOperation>& operation);
  // Tells the far side; with `awaitingEnd` the operation stays in flight for
  // the far side's end. True when that end is now awaited.
  bool cancelRemoteOperation(const PFUUID& task, bool awaitingEnd = false);
  void postTaskNotification(const PFUUID& task, const std::string& name, const PFValue::Dictionary& userInfo);

  void attach(const KXTTransportRef& transport);
  void sendHello();
  void handleFrame(const KXTTransport* transport, KXTTransport::FrameView frame);
  void handleMessage(kxt_detail::Message& message);
  void handleWelcome(kxt_detail::Message& message);
  void handleSessionNotification(kxt_detail::Message& message);
  void handleTaskMessage(kxt_detail::Message& message);
  void handleProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation, kxt_detail::Message& message);
  void handleTaskNotification(const std::shared_ptr<KXTRemoteTaskOperation>& operation, kxt_detail::Message& message);
  void handleTaskError(const std::shared_ptr<KXTRemoteTaskOperation>& operation, kxt_detail::Message& message);
  void handleTaskResult(const std::shared_ptr<KXTRemoteTaskOperation>& operation, kxt_detail::Message& message);
  void handleGoodbye(kxt_detail::Message& message);
  void handleEnd(const KXTTransport* transport, PFErrorRef error);
  enum class Closing { CloseTransport, TransportEnded };
  void interrupt(PFErrorRef error, Closing closing);
  void dropTransport(const PFErrorRef& goodbye);
  std::shared_ptr<KXTTaskClient> sharedSelf();
  void failOperations(const PFErrorRef& error);
  void postDelegateCall(std::function<void(const std::shared_ptr<KXTTaskClientDelegate>&, const std::shared_ptr<KXTTaskClient>&)> call);

  std::weak_ptr<KXTTaskClientDelegate> delegate_;
  PFValue::Dictionary userInfo_;
  PFValue::Dictionary serverUserInfo_;
  KXTTransportRef transport_;
  std::uint64_t attachment_ = 0;
  State state_ = State::NotConnected;
  std::map<PFUUID, std::shared_ptr<KXTRemoteTaskOperation>> inFlight_;
};
