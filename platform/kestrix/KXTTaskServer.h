#pragma once
// The server of task sessions: each connected client transport becomes a
// session; requests become operations through the delegate. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskServerDelegate.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/kestrix/KXTTransport.h"

class KXTTaskServer : public PFObject {
 public:
  KXTTaskServer() = default;
  ~KXTTaskServer() override;

  std::shared_ptr<KXTTaskServerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KXTTaskServerDelegate> delegate) { delegate_ = std::move(delegate); }

  // Sent to each client when it connects.
  const PFValue::Dictionary& userInfo() const { return userInfo_; }
  void setUserInfo(PFValue::Dictionary userInfo) { userInfo_ = std::move(userInfo); }

  // A new session on `transport`. After invalidate() the transport is closed.
  std::shared_ptr<KXTTaskSession> connectWithClientTransport(const KXTTransportRef& transport);
  // The live sessions, in the order they connected.
  const std::vector<std::shared_ptr<KXTTaskSession>>& clientSessions() const { return sessions_; }
  // A session-level notification to every session.
  void postNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo = {});
  // Ends every session; no new ones are accepted.
  void invalidate();
  bool isValid() const { return !invalidated_; }

 private:
  friend class KXTTaskSession;
  void sessionDidEnd(const std::shared_ptr<KXTTaskSession>& session);

  std::weak_ptr<KXTTaskServerDelegate> delegate_;
  PFValue::Dictionary userInfo_;
  std::vector<std::shared_ptr<KXTTaskSession>> sessions_;
  bool invalidated_ = false;
};
