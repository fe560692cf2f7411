#pragma once
// The stand-in app's desktop workspace: it opens and reveals nothing but
// records what it was asked to open and reveal; an open succeeds (on a later
// turn of the main loop, as the desktop's opener answers). A test may name
// the applications that handle the URLs of a scheme.

#include <map>
#include <string>
#include <vector>

#include "MentorixKit/core/primitives/MXKNoOpWorkspacePrimitives.h"
#include "platform/foundation/PFRunLoop.h"

class LSAWorkspace : public MXKNoOpWorkspacePrimitives {
 public:
  struct Handlers {
    std::vector<PFURL> applications;
    std::optional<PFURL> defaultApplication;
  };

  void openURLCompletion(const PFURL& url, std::function<void(PFErrorRef)> completion) override {
    opened_.push_back(url);
    if (completion) PFDispatchMain([completion = std::move(completion)] { completion(nullptr); });
  }
  void openURLWithApplicationURLCompletion(const PFURL& url, const PFURL& applicationURL,
                                           std::function<void(PFErrorRef)> completion) override {
    openedWith_.emplace_back(url, applicationURL);
    if (completion) PFDispatchMain([completion = std::move(completion)] { completion(nullptr); });
  }
  void revealURLInFilescope(const PFURL& url) override { revealed_.push_back(url); }
  bool supportsRevealingArbitraryFileURLsInFilescope() override { return true; }
  bool supportsObtainingApplicationHandlingURL() override { return !handlersByScheme_.empty(); }
  std::vector<PFURL> URLsOfApplicationsHandlingURL(const PFURL& url) override {
    auto found = handlersByScheme_.find(url.scheme());
    return found == handlersByScheme_.end() ? std::vector<PFURL>{} : found->second.applications;
  }
  std::optional<PFURL> URLOfDefaultApplicationForURL(const PFURL& url) override {
    auto found = handlersByScheme_.find(url.scheme());
    return found == handlersByScheme_.end() ? std::nullopt : found->second.defaultApplication;
  }

  void setHandlersForScheme(const std::string& scheme, Handlers handlers) { handlersByScheme_[scheme] = std::move(handlers); }
  const std::vector<PFURL>& opened() const { return opened_; }
  const std::vector<PFURL>& revealed() const { return revealed_; }
  // Each URL opened with a chosen application, with that application.
  const std::vector<std::pair<PFURL, PFURL>>& openedWith() const { return openedWith_; }

 private:
  std::vector<PFURL> opened_;
  std::vector<PFURL> revealed_;
  std::vector<std::pair<PFURL, PFURL>> openedWith_;
  std::map<std::string, Handlers> handlersByScheme_;
};
