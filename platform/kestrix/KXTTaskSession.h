#pragma once
// The server end of one client's connection. Main thread. Ending the session
// (invalidate, or a lost connection) cancels every operation it runs.
//
// Protocol states:
//   awaiting hello --hello--> greeted (welcome sent) --end--> ended --> invalidated
// - Awaiting hello: the only message accepted is the hello; any other ends
//   the session with 302. A hello that has not arrived within the transport's
//   helloTimeout ends it too (302 naming "KXTHelloMessage").
// - Greeted: requests start operations (through the server's delegate),
//   cancels and task notifications reach them, and each operation's
//   progress, notifications and end (result or error) go back under its task
//   identifier. A result or error that cannot be sent (larger than the frame
//   limit) is replaced by error 302 naming the message; when not even that
//   can be sent, the connection ends (the client's tasks end with 503). The
//   client always hears how its task ended. At maximumTasksInFlightPerSession operations,
//   reading pauses until one ends. A goodbye or a fault ends the session.
// - Ended: operations are cancelled, the delegate hears of the interruption
//   (with the error) and the session is invalidated, by the delegate or
//   right after it.

#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/PFCancelable.h"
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
  void handleFrame(KXTTransport::FrameView frame);
  void handleMessage(kxt_detail::Message& message);
  void handleRequest(kxt_detail::Message& message);
  void handleEnd(PFErrorRef error);
  enum class Closing { CloseTransport, TransportEnded };
  void endWithError(PFErrorRef error, Closing closing);
  void helloTimedOut();
  void sendTaskError(const PFUUID& task, const PFErrorRef& error);
  void sendTaskResult(const std::shared_ptr<KXTTaskOperation>& operation);
  void resumeReadingWhenBelowBound();
  void operationDidEnd(const std::shared_ptr<KXTTaskOperation>& operation);
  void operationDidProgress(const std::shared_ptr<KXTTaskOperation>& operation);
  void sendTaskNotification(const PFUUID& task, const std::string& name, const PFValue::Dictionary& userInfo);
  // Every frame to the client goes through here: a progress frame held back
  // goes first, in the same write.
  bool sendFrame(PFData frame);
  void sendHeldProgress();
  std::pair<std::int64_t, std::int64_t> progressToldFor(const PFUUID& task) const;

  std::weak_ptr<KXTTaskServer> server_;
  KXTTransportRef transport_;
  std::uint64_t attachment_ = 0;
  PFUUID sessionUUID_;
  PFValue::Dictionary userInfo_;
  bool greeted_ = false;
  bool ended_ = false;
  bool invalidated_ = false;
  PFCancelableRef helloTimer_;
  std::map<PFUUID, std::shared_ptr<KXTTaskOperation>> operations_;
  // A progress frame waits for the rest of the turn: an operation that sets
  // its total and then its count sends one frame, and one that ends at once
  // sends it with its end (see operationDidProgress).
  struct HeldProgress {
    PFUUID task;
    std::int64_t total = 0;
    std::int64_t completed = 0;
  };
  std::optional<HeldProgress> heldProgress_;
  bool heldProgressFlushPosted_ = false;
  bool resumePosted_ = false;  // one resume per turn, however many tasks end in it
  // The counts each running operation's client has been sent (none: 0 of 0,
  // where a client's operation starts).
  std::map<PFUUID, std::pair<std::int64_t, std::int64_t>> progressTold_;
};
