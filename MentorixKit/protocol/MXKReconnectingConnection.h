#pragma once
// Keeps a task client connected to a daemon: a three-state machine
// ("Connecting", "Connected", "Not Connected") fetches a transport and
// connects the client over it, and tries again a fixed delay after every
// loss or failed attempt. The proxies to the teacher and the student daemon
// each own one; they forward their task client's connect, disconnect and
// invalidate to it. Main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

class KXTStateMachine;
class KXTTaskClient;

class MXKReconnectingConnection : public std::enable_shared_from_this<MXKReconnectingConnection> {
 public:
  struct Configuration {
    // The state machine's name in the logs.
    std::string name;
    double reconnectDelay = 1.0;
    // Fetches one transport; the completion may run later, and runs once.
    std::function<void(LSKTransportProviding::Completion)> fetchTransport;
    // No transport came (the connection then waits and tries again).
    std::function<void(const PFErrorRef& error)> transportFetchDidFail;
    // Entering and leaving "Connected"; may be empty.
    std::function<void()> didConnect;
    std::function<void()> didDisconnect;
  };

  MXKReconnectingConnection(std::shared_ptr<KXTTaskClient> client, Configuration configuration);
  ~MXKReconnectingConnection();
  MXKReconnectingConnection(const MXKReconnectingConnection&) = delete;
  MXKReconnectingConnection& operator=(const MXKReconnectingConnection&) = delete;

  // Starts connecting. Once `owner` has gone, no event moves the machine.
  void start(std::weak_ptr<PFObject> owner);
  std::string currentStateName() const;

  // The task client's delegate events.
  void clientDidConnect();
  void clientDidDisconnect();
  void clientDidInvalidate();

 private:
  void connect();
  void prepareForReconnect();

  std::shared_ptr<KXTTaskClient> client_;
  Configuration configuration_;
  std::shared_ptr<KXTStateMachine> stateMachine_;
  PFCancelableRef reconnectTimer_;
};
