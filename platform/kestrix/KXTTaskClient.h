#pragma once
// The client end of a task connection. Main thread.
//
// States: not connected -> connecting (hello sent with userInfo) -> connected
// (the server answered) -> interrupted (the connection ended by itself: the
// operations in flight end with 503 and the delegate hears
// clientDidInterruptWithError) -> not connected again after disconnect(), or
// connecting again after connectWithTransport. invalidate() is final.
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
  void cancelRemoteOperation(const PFUUID& task);
  void postTaskNotification(const PFUUID& task, const std::string& name, const PFValue::Dictionary& userInfo);

  void attach(const KXTTransportRef& transport);
  void sendHello();
  void handleFrame(const KXTTransport* transport, PFData frame);
  void handleMessage(kxt_detail::Message& message);
  void handleEnd(const KXTTransport* transport, PFErrorRef error);
  void interrupt(PFErrorRef error, bool closeTransport);
  void dropTransport(bool graceful, const PFErrorRef& goodbye);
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
