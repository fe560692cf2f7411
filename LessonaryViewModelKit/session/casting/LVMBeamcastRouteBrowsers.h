#pragma once
// Live sets of the casting receivers a device can reach, by polling it.
// MXKBeamcastRouteBrowser: `routes` is nothing while not browsing and a set
// (an empty one right after the start) while browsing, observable under
// "routes". The student browser asks one student device to look for its
// receivers again, 1.0 s after each answer, and follows what the device then
// reports in its member's "pickableBeamcastRoutes"; the teacher-computer
// browser asks this computer's student daemon for its receivers every 0.5 s.
// A failing request is ignored (student) or logged (teacher computer), and
// polling goes on; at most one request is in flight. Main thread.

#include <memory>
#include <optional>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/session/casting/LVMCastingOperation.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/values/MXKBeamcastRoute.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class KXTRemoteTaskOperation;
class LSKRequestPerformingProtocol;
class MXKMentorixDaemonProxy;

using LVMBeamcastRoutes = std::vector<std::shared_ptr<MXKBeamcastRoute>>;

// The routes of a device's "availableBeamcastRoutes" value as it arrives
// from the device: the dictionaries of an array; anything else is skipped,
// and a value that is no array (the null placeholder) gives none.
LVMBeamcastRoutes lvm_beamcastRoutesFromPropertyValue(const PFValue& value);

// A request for one device property through `performer`, not started.
std::shared_ptr<KXTRemoteTaskOperation> lvm_fetchDevicePropertyOperation(LSKRequestPerformingProtocol& performer,
                                                                         const std::string& key);

// Whether the two hold the same routes (by value), in any order.
bool lvm_isSameRouteSet(const LVMBeamcastRoutes& a, const LVMBeamcastRoutes& b);

class MXKBeamcastRouteBrowser : public PFObservable {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual void startBrowsingForBeamcastRoutes() = 0;
  virtual void stopBrowsingForBeamcastRoutes() = 0;
  virtual const std::optional<LVMBeamcastRoutes>& routes() const = 0;
};

// The routes a browser keeps, announced under "routes" when the set changes.
class LVMBeamcastRouteBrowserBase : public PFObject, public MXKBeamcastRouteBrowser {
 public:
  const std::optional<LVMBeamcastRoutes>& routes() const override { return routes_; }
  bool isBrowsing() const { return browsing_; }
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 protected:
  void setRoutes(std::optional<LVMBeamcastRoutes> routes);
  void setBrowsing(bool browsing) { browsing_ = browsing; }

 private:
  std::optional<LVMBeamcastRoutes> routes_;
  bool browsing_ = false;
  LVMObservableKeys keys_{*this, observableKeys()};
};

class LVMConcreteStudentBeamcastRouteBrowser : public LVMBeamcastRouteBrowserBase {
 public:
  // Member and proxy are required; the frequency is >= 0 (seconds).
  LVMConcreteStudentBeamcastRouteBrowser(MXKClassMemberRef classMember, double updateFrequency,
                                         std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  ~LVMConcreteStudentBeamcastRouteBrowser() override;

  void startBrowsingForBeamcastRoutes() override;
  void stopBrowsingForBeamcastRoutes() override;
  const MXKClassMemberRef& classMember() const { return classMember_; }

 private:
  void sendUpdateRequest();
  void updateRequestDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void updateRoutes();

  MXKClassMemberRef classMember_;
  double updateFrequency_;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  PFCancelableRef routesObservation_;
  PFCancelableRef pollTimer_;
  std::shared_ptr<KXTRemoteTaskOperation> inFlightOperation_;
};

// Reads this computer's receivers: asks its student daemon to look for them
// again, then reads them from its device properties. Ends with an
// LVMBeamcastRouteSet.
class LVMFetchBeamcastRoutesOperation : public LVMCastingOperation {
 public:
  explicit LVMFetchBeamcastRoutesOperation(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  std::string className() const override { return "LVMFetchBeamcastRoutesOperation"; }

 protected:
  void begin() override;
  void dropChildren() override;

 private:
  void updateDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<KXTOperation> updateOperation_;
  std::shared_ptr<KXTOperation> fetchOperation_;
};

class LVMBeamcastRouteSet : public PFObject {
 public:
  explicit LVMBeamcastRouteSet(LVMBeamcastRoutes routes) : routes_(std::move(routes)) {}
  const LVMBeamcastRoutes& routes() const { return routes_; }

 private:
  LVMBeamcastRoutes routes_;
};

class LVMConcreteMentorixBeamcastRouteBrowser : public LVMBeamcastRouteBrowserBase {
 public:
  // Over this computer's student daemon (MXKStudentDaemonProxy::sharedProxy).
  explicit LVMConcreteMentorixBeamcastRouteBrowser(double updateFrequency);
  LVMConcreteMentorixBeamcastRouteBrowser(double updateFrequency,
                                          std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  ~LVMConcreteMentorixBeamcastRouteBrowser() override;

  // Off the main thread both go to the main thread and return at once.
  void startBrowsingForBeamcastRoutes() override;
  void stopBrowsingForBeamcastRoutes() override;
  void fetchBeamcastRoutes();

 private:
  void scheduleTick();
  void fetchDidFinish(const std::shared_ptr<KXTOperation>& operation);

  double updateFrequency_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  PFCancelableRef timer_;
  std::shared_ptr<LVMFetchBeamcastRoutesOperation> fetchOperation_;
};
