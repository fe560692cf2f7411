#pragma once
// Downloads hosted resources (LSKHostResourcesOperation's URLs) over mutual
// TLS, one after another, into a folder, and ends with their local file
// URLs (resourceFileURLs) in the order of the resources.
//
// - It presents `clientIdentity` and trusts only servers that chain to
//   `trustedCertificates`; any other server is refused in the handshake.
// - Each file is written to a hidden staging file in the folder (mode 0600)
//   and put in place under its sanitised file name, never replacing an
//   item: a taken name gets " 2", " 3"... before its extension.
// - A server that sends more than it announced, or a size other than the
//   resource's, fails the download; so does a file above
//   kMaximumResourceSize, and resources above maximumTotalBytes() together
//   (refused before anything is fetched; the bytes written are counted
//   against it as they come too). On failure or cancel nothing of it is left.
// - Progress counts bytes (at least one unit per resource).
// Main thread; cancel() from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTOperation.h"

class KXTRemoteTransport;
class KXTTaskClient;
class LSKCertificate;
class LSKIdentity;
class LSKResource;

class LSKDownloadResourcesOperation : public KXTOperation {
 public:
  static constexpr std::uint64_t kMaximumResourceSize = 4ull * 1024 * 1024 * 1024;
  static constexpr std::size_t kMaximumResourceCount = 64;
  // All the resources of one download together, unless set otherwise.
  static constexpr std::uint64_t kDefaultMaximumTotalBytes = 4ull * 1024 * 1024 * 1024;

  LSKDownloadResourcesOperation(std::vector<std::shared_ptr<LSKResource>> resources,
                                std::shared_ptr<LSKIdentity> clientIdentity,
                                std::vector<std::shared_ptr<LSKCertificate>> trustedCertificates,
                                std::string destinationDirectory);
  ~LSKDownloadResourcesOperation() override;

  // Before it starts.
  void setMaximumTotalBytes(std::uint64_t bytes) { maximumTotalBytes_ = bytes; }
  std::uint64_t maximumTotalBytes() const { return maximumTotalBytes_; }

  // The downloaded files, once it has succeeded.
  const std::vector<PFURL>& resourceFileURLs() const { return fileURLs_; }

  // The token and file name of a hosted resource's URL; nothing for a URL
  // of another kind.
  struct HostedAddress {
    std::string host;
    unsigned short port = 0;
    std::string token;
    std::string fileName;
  };
  static std::optional<HostedAddress> hostedAddressOfURL(const PFURL& URL);

  bool startsOnMainThread() const override { return true; }

  // Used by the connection watcher.
  void transportDidSecure(const std::shared_ptr<KXTRemoteTransport>& transport);
  void transportDidFail(const PFErrorRef& error);

 protected:
  void main() override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void nextResource();
  void requestChunk();
  void chunkDidFinish(const std::shared_ptr<KXTOperation>& operation);
  [[nodiscard]] bool placeFile(PFErrorRef* error);
  void fail(PFErrorRef error);
  void cleanUp(bool removePlaced);
  void updateProgress();

  std::vector<std::shared_ptr<LSKResource>> resources_;
  std::shared_ptr<LSKIdentity> identity_;
  std::vector<std::shared_ptr<LSKCertificate>> trusted_;
  std::string destination_;
  std::vector<PFURL> fileURLs_;
  // The resource being downloaded.
  std::size_t index_ = 0;
  std::optional<HostedAddress> address_;
  std::shared_ptr<KXTTaskClient> client_;
  std::string stagingPath_;
  int staging_ = -1;
  std::uint64_t received_ = 0;
  std::optional<std::uint64_t> announcedSize_;
  std::uint64_t doneBefore_ = 0;  // bytes of the resources already placed
  std::uint64_t total_ = 0;
  std::uint64_t maximumTotalBytes_ = kDefaultMaximumTotalBytes;
  std::uint64_t written_ = 0;  // bytes of every resource so far
  bool cleanedUp_ = false;
};
