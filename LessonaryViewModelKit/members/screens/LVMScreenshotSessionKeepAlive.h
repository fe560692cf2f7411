#pragma once
// Keeps one extra screenshot stream open for every member of a provider
// while the member grid shows screens: each asks for a 0 x 0 picture and
// ignores its frames, so the member's stream manager stays active and keeps
// the last screenshot for a thumbnail that comes back into view (it is
// handed over at once, marked stale). A rebuild keeps the streams of members
// that stay and opens streams only for new ones. Main thread.

#include <map>
#include <memory>

#include "MentorixKit/client/MXKScreenshotStreamDelegate.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class LVMClassMemberViewModelProviding;
class MXKClassMember;
class MXKScreenshotStream;

class LVMScreenshotSessionKeepAlive : public PFObject, public MXKScreenshotStreamDelegate {
 public:
  ~LVMScreenshotSessionKeepAlive() override;

  void startSendingKeepAlives();
  void stopSendingKeepAlives();
  bool isSendingKeepAlives() const { return sending_; }

  const std::shared_ptr<LVMClassMemberViewModelProviding>& classMemberViewModelProvider() const { return provider_; }
  void setClassMemberViewModelProvider(std::shared_ptr<LVMClassMemberViewModelProviding> provider);

  // The members that have a keep-alive stream now.
  std::size_t streamCount() const { return streams_.size(); }
  const std::shared_ptr<MXKScreenshotStream>* streamForClassMember(const MXKClassMember& member) const;

  void screenshotStreamDidGenerateScreenshotIsStale(MXKScreenshotStream&, const std::shared_ptr<MXKImage>&,
                                                    bool) override {}
  std::string description() const override;

 private:
  void rebuild();

  std::shared_ptr<LVMClassMemberViewModelProviding> provider_;
  bool sending_ = false;
  std::map<std::shared_ptr<MXKClassMember>, std::shared_ptr<MXKScreenshotStream>> streams_;
  PFCancelableRef providerObservation_;
};
