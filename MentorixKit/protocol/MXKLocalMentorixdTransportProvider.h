#pragma once
// Transports to the teacher daemon of this very process: each fetch makes a
// connected in-process pair and hands one end to the daemon (made if
// needed) as an admin transport. It never fails.
//
// The daemon sits above this module, so it hands over how an admin transport
// reaches it at start-up (MXKDaemon::acceptInProcessClients); fetching
// before that is a programming error.

#include <functional>
#include <memory>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

class KXTTransport;

class MXKLocalMentorixdTransportProvider : public PFObject, public LSKTransportProviding {
 public:
  using AdminTransportConnector = std::function<void(const std::shared_ptr<KXTTransport>& daemonEnd)>;
  static void setAdminTransportConnector(AdminTransportConnector connector);

  void fetchTransportWithCompletion(Completion completion) override;
};
