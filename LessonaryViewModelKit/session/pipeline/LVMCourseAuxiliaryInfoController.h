#pragma once
// The daemon's stored display settings of one course (its auxiliary info:
// the member grid's display mode and zoom), fetched at creation, on every
// connection of the daemon proxy, when its notifications resume and when
// the daemon says some course's info changed. "auxiliaryInfo" is observable
// and keeps its value when a fetch fails. It also makes (not starts) the
// operations that store a new display mode or zoom. Main thread.

#include <cstdint>
#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObservable.h"

class KXTRemoteTaskOperation;
class MXKZoomableCollectionViewState;

class LVMCourseAuxiliaryInfoController : public MXKRemoteObjectController, public PFObservable {
 public:
  static std::shared_ptr<LVMCourseAuxiliaryInfoController> initWithCourseIdentifierDaemonProxy(
      FWFControlGroupIdentifierRef courseIdentifier, std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  LVMCourseAuxiliaryInfoController(FWFControlGroupIdentifierRef courseIdentifier,
                                   std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  std::string className() const override { return "LVMCourseAuxiliaryInfoController"; }

  const std::shared_ptr<MXKCourseAuxiliaryInfo>& auxiliaryInfo() const { return auxiliaryInfo_; }
  const FWFControlGroupIdentifierRef& courseIdenfitier() const { return courseIdentifier_; }

  std::shared_ptr<KXTRemoteTaskOperation> operationToUpdateDisplayMode(std::uint64_t displayMode) const;
  std::shared_ptr<KXTRemoteTaskOperation> operationToUpdateZoomState(
      const std::shared_ptr<const MXKZoomableCollectionViewState>& zoomState) const;

  void fetchAuxiliaryInfo();
  void daemonProxyDidConnect() override { fetchAuxiliaryInfo(); }
  void daemonProxyDidResumeNotifications() override { fetchAuxiliaryInfo(); }

  // Observable keys: observableKeys() in the .cpp; the info is stored and
  // announced by each fetch that ends well.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;

 private:
  void start();

  FWFControlGroupIdentifierRef courseIdentifier_;
  std::shared_ptr<MXKCourseAuxiliaryInfo> auxiliaryInfo_;
  PFCancelableRef changeObservation_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
