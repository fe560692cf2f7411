#pragma once
// The stand-in app's desktop workspace: it opens and reveals nothing but
// records what it was asked to open and reveal.

#include <vector>

#include "MentorixKit/core/primitives/MXKNoOpWorkspacePrimitives.h"

class LSAWorkspace : public MXKNoOpWorkspacePrimitives {
 public:
  void openURLCompletion(const PFURL& url, std::function<void(PFErrorRef)> completion) override {
    opened_.push_back(url);
    MXKNoOpWorkspacePrimitives::openURLCompletion(url, std::move(completion));
  }
  void revealURLInFilescope(const PFURL& url) override { revealed_.push_back(url); }
  bool supportsRevealingArbitraryFileURLsInFilescope() override { return true; }

  const std::vector<PFURL>& opened() const { return opened_; }
  const std::vector<PFURL>& revealed() const { return revealed_; }

 private:
  std::vector<PFURL> opened_;
  std::vector<PFURL> revealed_;
};
