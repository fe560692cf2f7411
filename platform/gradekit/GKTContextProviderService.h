#pragma once
// One context provider service: the part of an app that publishes its
// contexts. Apps register a service by writing its description, a property
// list, into `descriptionsDirectory()`; the provider listens on a Unix-domain
// socket of that folder's sibling `socketsDirectory()` and answers over the
// task framework (GKTContextProviderHost is that side).
//
// Description keys (strings): "extensionIdentifier", "appIdentifier" and
// "socketName" (one file name) are required; "appName" and
// "localizedAppName" are optional. Each is at most 1024 bytes, without
// control characters.
//
// Main thread. Completions come on a later turn of the main loop, once. A
// connection is accepted only from a provider of this process's user; a
// provider that does not answer in time fails the call (error 2).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"

class KXTTaskClient;
class KXTRemoteTaskOperation;

struct GKTContextProviderDescription {
  std::string extensionIdentifier;
  std::string appIdentifier;
  std::string appName;
  std::string localizedAppName;
  std::string socketName;

  bool operator==(const GKTContextProviderDescription&) const = default;

  // Reads a description file's bytes; every malformed one is an error (4).
  static std::optional<GKTContextProviderDescription> descriptionWithData(const PFData& data, PFErrorRef* error);
  // The file's bytes (a binary property list); nothing for values no
  // property list can hold.
  std::optional<PFData> data() const;
};

class GKTContextProviderService : public PFObject {
 public:
  using Completion = std::function<void(PFErrorRef error)>;

  static constexpr double kConnectTimeout = 5.0;
  static constexpr double kRequestTimeout = 30.0;

  // `$LESSONARY_HOME/Library/Gradekit/ContextProviders` and `$LESSONARY_HOME/run/gradekit`.
  static std::string descriptionsDirectory();
  static std::string socketsDirectory();

  explicit GKTContextProviderService(GKTContextProviderDescription description);
  ~GKTContextProviderService() override;

  const GKTContextProviderDescription& providerDescription() const { return description_; }
  const std::string& extensionIdentifier() const { return description_.extensionIdentifier; }
  const std::string& appIdentifier() const { return description_.appIdentifier; }
  const std::string& appName() const { return description_.appName; }
  const std::string& localizedAppName() const { return description_.localizedAppName; }
  std::string socketPath() const;

  // Connects and waits for the provider's hello. Connected already: success.
  void connectWithCompletionHandler(Completion completion) { connectWithTimeoutCompletionHandler(kConnectTimeout, std::move(completion)); }
  void connectWithTimeoutCompletionHandler(double timeout, Completion completion);
  bool isConnected() const;
  // Asks the provider for the context at `path` and its descendants and puts
  // them into the shared data store. Not connected: error 5.
  void updateDescendantsOfContextPathCompletion(std::vector<std::string> path, Completion completion);
  // Ends the connection; calls in flight fail.
  void disconnect();

  std::string description() const override;

 private:
  void finishConnecting(PFErrorRef error);
  void didConnectTransport(const std::shared_ptr<class KXTRemoteTransport>& transport, PFErrorRef error);
  void startRequest(const std::shared_ptr<class KXTTaskRequest>& request, double timeout,
                    std::function<void(std::shared_ptr<PFObject> result, PFErrorRef error)> done);

  GKTContextProviderDescription description_;
  std::shared_ptr<KXTTaskClient> client_;
  bool connecting_ = false;
  bool connected_ = false;
  std::uint64_t attempt_ = 0;
  std::vector<Completion> connectCompletions_;
  PFCancelableRef connectTimer_;
};

using GKTContextProviderServiceRef = std::shared_ptr<GKTContextProviderService>;
