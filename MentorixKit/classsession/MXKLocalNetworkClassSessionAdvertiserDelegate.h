#pragma once
// What the local-network advertiser tells the class-session hub, on the main
// loop.

#include <memory>

#include "platform/foundation/PFError.h"

class KXTRemoteConnection;
class MXKLocalNetworkClassSessionAdvertiser;

class MXKLocalNetworkClassSessionAdvertiserDelegate {
 public:
  virtual ~MXKLocalNetworkClassSessionAdvertiserDelegate() = default;
  // A device connected to a published service. The connection is raw (not
  // yet secured) and carries the teacher's socket options; the hub owns it.
  virtual void sessionAdvertiserDidAcceptConnection(MXKLocalNetworkClassSessionAdvertiser& advertiser,
                                                    const std::shared_ptr<KXTRemoteConnection>& connection) = 0;
  // A service could not be published (an error of the network-services
  // domain). It is not retried; devices cannot find the class by it.
  virtual void sessionAdvertiserFailedToStartWithError(MXKLocalNetworkClassSessionAdvertiser& advertiser,
                                                       const PFErrorRef& error) = 0;
};
