#pragma once
// Looks for services of one type in one domain through a discovery backend
// (the shared one unless given), and tells its delegate of each service that
// appears or goes. A service found is an LSKNetService of the same backend,
// ready to resolve; the same object is passed when it goes. Main-thread only.

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"
#include "platform/lessonarykit/discovery/LSKNetService.h"

class LSKNetServiceBrowser;

class LSKNetServiceBrowserDelegate {
 public:
  virtual ~LSKNetServiceBrowserDelegate() = default;
  virtual void netServiceBrowserWillSearch(LSKNetServiceBrowser&) {}
  virtual void netServiceBrowserDidFindService(LSKNetServiceBrowser&, const std::shared_ptr<LSKNetService>& /*service*/,
                                               bool /*moreComing*/) {}
  virtual void netServiceBrowserDidRemoveService(LSKNetServiceBrowser&, const std::shared_ptr<LSKNetService>& /*service*/,
                                                 bool /*moreComing*/) {}
  // The search has ended; the error dictionary as for LSKNetServiceDelegate.
  virtual void netServiceBrowserDidNotSearch(LSKNetServiceBrowser&, const PFValue::Dictionary& /*errorDictionary*/) {}
  virtual void netServiceBrowserDidStopSearch(LSKNetServiceBrowser&) {}
};

class LSKNetServiceBrowser : public PFObject {
 public:
  explicit LSKNetServiceBrowser(std::shared_ptr<LSKDiscoveryBackend> backend = nullptr);
  ~LSKNetServiceBrowser() override;

  void setDelegate(std::weak_ptr<LSKNetServiceBrowserDelegate> delegate) { delegate_ = std::move(delegate); }

  // One search at a time: a second one fails with LSKNetServicesActivityInProgress.
  void searchForServicesOfTypeInDomain(const std::string& type, const std::string& domain);
  void stop();
  bool isSearching() const { return search_ != nullptr; }

 private:
  std::weak_ptr<LSKNetServiceBrowserDelegate> delegate_;
  std::shared_ptr<LSKDiscoveryBackend> backend_;
  PFCancelableRef search_;
  std::map<LSKServiceIdentity, std::shared_ptr<LSKNetService>> services_;
};
