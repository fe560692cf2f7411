#pragma once
// The provider's side of a context provider service, for the process (or
// test) that publishes an app's contexts: it listens on the service's socket,
// answers the hello and the updates through a GKTContextProviding, and
// registers the service by writing its description (removed again by
// invalidate()). Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/gradekit/GKTContext.h"
#include "platform/gradekit/GKTContextProviderService.h"
#include "platform/kestrix/KXTTaskServerDelegate.h"

class KXTTaskServer;
class KXTUnixSocketListener;

// What a provider answers; each reply is called once, on the main thread.
class GKTContextProviding {
 public:
  using HelloReply = std::function<void(PFErrorRef error)>;
  using UpdateReply = std::function<void(std::vector<GKTContextRef> contexts, PFErrorRef error)>;
  virtual ~GKTContextProviding() = default;
  // The default answers at once.
  virtual void answerHello(HelloReply reply) { reply(nullptr); }
  // The context at `path` (optional) and its descendants, each with its
  // identifier path; see GKTDataStore::replaceContextsOfAppBelowPath.
  virtual void updateDescendantsOfContextPath(const std::vector<std::string>& path, UpdateReply reply) = 0;
};

class GKTContextProviderHost : public PFObject, public KXTTaskServerDelegate {
 public:
  // Listens at the description's socket in the sockets folder and writes the
  // description into the descriptions folder (as "<socketName>.plist").
  static std::shared_ptr<GKTContextProviderHost> hostWithDescription(GKTContextProviderDescription description,
                                                                     std::shared_ptr<GKTContextProviding> provider,
                                                                     PFErrorRef* error);
  GKTContextProviderHost(GKTContextProviderDescription description, std::shared_ptr<GKTContextProviding> provider);
  ~GKTContextProviderHost() override;

  const GKTContextProviderDescription& providerDescription() const { return description_; }
  std::string descriptionPath() const;
  // Stops answering, removes the description and the socket.
  void invalidate();

  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(
      const std::shared_ptr<KXTTaskServer>& server, const std::shared_ptr<KXTTaskSession>& session,
      const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) override;

 private:
  GKTContextProviderDescription description_;
  std::shared_ptr<GKTContextProviding> provider_;
  std::shared_ptr<KXTTaskServer> server_;
  std::shared_ptr<KXTUnixSocketListener> listener_;
  bool registered_ = false;
};
