#pragma once
// Finds the context provider services of this computer: the descriptions in
// the descriptions folder whose provider answers. Each time it looks (at
// start, and after the descriptions or sockets folder changed) it asks every
// described provider for a hello; once each has answered or `kProbeTimeout`
// has passed, the services that answered, in file-name order, become
// `availableServices`, and the delegate hears of it when the list changed
// (always after the first look). A provider that never answers is left out
// and holds nobody up for longer than the probe time-out.
//
// Main thread; the delegate is called on the main loop, never inside start().

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/gradekit/GKTContextProviderService.h"

class GKTContextProviderServiceFinder;

class GKTContextProviderServiceFinderDelegate {
 public:
  virtual ~GKTContextProviderServiceFinderDelegate() = default;
  virtual void serviceFinderDidUpdateServices(const std::shared_ptr<GKTContextProviderServiceFinder>& finder) = 0;
};

class GKTContextProviderServiceFinder : public PFObject {
 public:
  static constexpr double kProbeTimeout = 1.0;

  explicit GKTContextProviderServiceFinder(std::weak_ptr<GKTContextProviderServiceFinderDelegate> delegate)
      : delegate_(std::move(delegate)) {}
  ~GKTContextProviderServiceFinder() override;

  void start();
  void stop();
  bool isRunning() const { return running_; }

  const std::vector<GKTContextProviderServiceRef>& availableServices() const { return availableServices_; }
  // Providers of the current look that have not answered yet.
  std::size_t outstandingProbeCount() const { return outstanding_; }

 private:
  void scheduleLook();
  void look();
  void probeDidFinish(std::uint64_t generation, std::size_t index, bool answered);
  void finishLook();

  std::weak_ptr<GKTContextProviderServiceFinderDelegate> delegate_;
  bool running_ = false;
  bool reported_ = false;
  bool lookScheduled_ = false;
  std::uint64_t generation_ = 0;
  std::vector<GKTContextProviderServiceRef> candidates_;
  std::vector<bool> answered_;
  std::size_t outstanding_ = 0;
  PFCancelableRef probeTimer_;
  std::vector<PFCancelableRef> watches_;
  std::vector<GKTContextProviderServiceRef> availableServices_;
};
