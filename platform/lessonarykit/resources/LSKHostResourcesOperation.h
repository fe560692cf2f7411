#pragma once
// The file server of hosted resources: serves the configured files to
// devices over mutual TLS until every file has been downloaded as often as
// allowed (it then ends successfully) or it is cancelled (404).
//
// - Only regular files that this process may read are hosted; each is
//   opened once when the server starts (symbolic links are not followed)
//   and served from that descriptor, so a file swapped afterwards is never
//   what a device gets. A file that cannot be hosted fails the operation.
// - A peer is served only when it presents one of the trusted certificates;
//   one that chains to none is refused during the handshake.
// - Each resource is published under a URL "lsk-resource://<address>:<port>/
//   <token>/<file name>", the token random and unguessable; devices fetch
//   it in chunks (LSKHostedResourceChunkRequest).
// - A download starts with its first chunk and finishes with its last; a
//   connection that ends in between finishes it with an error. Once a file
//   has had its allowed downloads, new ones are refused (KXT 403).
// Main thread; cancel() from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTTaskServerDelegate.h"
#include "platform/lessonarykit/resources/LSKHostResourcesConfiguration.h"
#include "platform/lessonarykit/resources/LSKHostResourcesOperationDelegate.h"

class KXTRemoteConnection;
class KXTRemoteTransport;
class KXTTCPListener;
class KXTTaskServer;
class LSKHostedResourceChunkRequest;
class LSKResource;

inline constexpr const char* LSKHostedResourceURLScheme = "lsk-resource";

class LSKHostResourcesOperation : public KXTOperation, public KXTTaskServerDelegate {
 public:
  // Connections served at once; more are closed as they arrive.
  static constexpr std::size_t kMaximumConnections = 64;

  explicit LSKHostResourcesOperation(std::shared_ptr<LSKHostResourcesConfiguration> configuration);
  ~LSKHostResourcesOperation() override;

  const std::shared_ptr<LSKHostResourcesConfiguration>& configuration() const { return configuration_; }
  std::shared_ptr<LSKHostResourcesOperationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LSKHostResourcesOperationDelegate> delegate) { delegate_ = std::move(delegate); }

  // The resources as published; empty until the server listens.
  const std::vector<std::shared_ptr<LSKResource>>& publishedResources() const { return published_; }
  // Completed downloads of the resource at `index` (in the configuration's order).
  std::uint64_t completedDownloadCountAtIndex(std::size_t index) const;

  bool startsOnMainThread() const override { return true; }

  // KXTTaskServerDelegate
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(
      const std::shared_ptr<KXTTaskServer>& server, const std::shared_ptr<KXTTaskSession>& session,
      const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) override;
  void serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>& server,
                                           const std::shared_ptr<KXTTaskSession>& session,
                                           const std::shared_ptr<KXTTaskOperation>& operation) override;
  void serverClientSessionDidInvalidate(const std::shared_ptr<KXTTaskServer>& server,
                                        const std::shared_ptr<KXTTaskSession>& session) override;

  // Used by the connection securer: a transport whose handshake passed.
  void connectionDidSecure(const std::shared_ptr<KXTRemoteTransport>& transport);
  void connectionDidFail(const std::shared_ptr<KXTRemoteTransport>& transport);

  // Serves one chunk (the chunk task): the answer, or an error.
  std::shared_ptr<PFObject> answerChunkRequest(const LSKHostedResourceChunkRequest& request,
                                               const std::shared_ptr<KXTTaskSession>& session, PFErrorRef* error);

 protected:
  void main() override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  struct Hosted {
    PFURL fileURL;
    int descriptor = -1;
    std::uint64_t size = 0;
    std::string token;
    std::uint64_t completedDownloads = 0;
    std::shared_ptr<LSKResource> resource;
  };
  struct Download {
    std::size_t index = 0;
    std::uint64_t nextOffset = 0;
  };
  void run();
  void acceptConnection(const std::shared_ptr<KXTRemoteConnection>& connection);
  void stop();
  void endIfExhausted();
  std::string connectionName(const KXTTaskSession& session) const;

  std::shared_ptr<LSKHostResourcesConfiguration> configuration_;
  std::weak_ptr<LSKHostResourcesOperationDelegate> delegate_;
  std::vector<Hosted> hosted_;
  std::map<std::string, std::size_t> indexByToken_;
  std::set<std::string> allowedFingerprints_;
  std::vector<std::shared_ptr<LSKResource>> published_;
  std::shared_ptr<KXTTCPListener> listener_;
  std::shared_ptr<KXTTaskServer> server_;
  std::vector<std::shared_ptr<KXTRemoteTransport>> securing_;
  // Downloads under way, per session and resource token.
  std::map<const KXTTaskSession*, std::map<std::string, Download>> downloads_;
  bool stopped_ = false;
};
