#pragma once
// The server end of one client's connection. Main thread. Ending the session
// (invalidate, or a lost connection) cancels every operation it runs.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTransport.h"

class KXTTaskServer;
namespace kxt_detail {
struct Message;
}

class KXTTaskSession : public PFObject {
 public:
  KXTTaskSession(std::weak_ptr<KXTTaskServer> server, KXTTransportRef transport);
  ~KXTTaskSession() override;

  const PFUUID& sessionUUID() const { return sessionUUID_; }
  // What the client sent when it connected.
  const PFValue::Dictionary& userInfo() const { return userInfo_; }
  const KXTTransportRef& transport() const { return transport_; }
  bool isValid() const { return !invalidated_; }

  // A session-level notification to the client.
  void postNotificationWithName(const std::string& name, const PFValue::Dictionary& userInfo = {});
  void invalidate();

  // The operations running for this session.
  std::vector<std::shared_ptr<KXTTaskOperation>> operations() const;

  std::string description() const override;

 private:
  friend class KXTTaskServer;
  friend class KXTTaskOperation;
  void start();
  void handleFrame(PFData frame);
  void handleMessage(kxt_detail::Message& message);
  void handleRequest(kxt_detail::Message& message);
  void handleEnd(PFErrorRef error);
  void endWithError(PFErrorRef error, bool closeTransport);
  void sendTaskError(const PFUUID& task, const PFErrorRef& error);
  void operationDidEnd(const std::shared_ptr<KXTTaskOperation>& operation);
  void operationDidProgress(const std::shared_ptr<KXTTaskOperation>& operation);
  void sendTaskNotification(const PFUUID& task, const std::string& name, const PFValue::Dictionary& userInfo);

  std::weak_ptr<KXTTaskServer> server_;
  KXTTransportRef transport_;
  std::uint64_t attachment_ = 0;
  PFUUID sessionUUID_;
  PFValue::Dictionary userInfo_;
  bool greeted_ = false;
  bool ended_ = false;
  bool invalidated_ = false;
  std::map<PFUUID, std::shared_ptr<KXTTaskOperation>> operations_;
};
