#pragma once
// The endpoints on offer, observable under "endpoints": the displays of the
// teacher's computer (without the main display on the desktop build),
// listed again after each display reconfiguration and each move of the
// app's window while browsing; and the receivers of this computer that
// mirror a screen, sorted by name, followed through a teacher-computer route
// browser (0.5 s) that browses exactly while the provider does. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentEndpoints.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMConcreteMentorixBeamcastRouteBrowser;

class LVMSecondaryContentEndpointProviding : public PFObservable {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual void beginBrowsing() = 0;
  virtual void endBrowsing() = 0;
  virtual LVMSecondaryContentEndpointRef endpointForBeamcastRouteUID(const std::string& routeUID) = 0;
  virtual LVMSecondaryContentEndpointRef endpointForScreenIdentifier(const std::string& identifier) = 0;
  virtual const std::vector<LVMSecondaryContentEndpointRef>& endpoints() const = 0;
};

// The endpoints list, announced under "endpoints".
class LVMSecondaryContentEndpointProviderBase : public PFObject, public LVMSecondaryContentEndpointProviding {
 public:
  const std::vector<LVMSecondaryContentEndpointRef>& endpoints() const override { return endpoints_; }
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 protected:
  void setEndpoints(std::vector<LVMSecondaryContentEndpointRef> endpoints) {
    setValueAnnouncing("endpoints", endpoints_, std::move(endpoints));
  }

 private:
  std::vector<LVMSecondaryContentEndpointRef> endpoints_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

class LVMConcreteLocalSecondaryContentEndpointProvider : public LVMSecondaryContentEndpointProviderBase {
 public:
  static std::shared_ptr<LVMConcreteLocalSecondaryContentEndpointProvider> providerWithPrimitives(
      std::shared_ptr<MXKDisplayPrimitives> displayPrimitives);
  explicit LVMConcreteLocalSecondaryContentEndpointProvider(std::shared_ptr<MXKDisplayPrimitives> displayPrimitives);
  ~LVMConcreteLocalSecondaryContentEndpointProvider() override;

  void beginBrowsing() override;
  // Keeps the last endpoints.
  void endBrowsing() override;
  LVMSecondaryContentEndpointRef endpointForBeamcastRouteUID(const std::string&) override { return nullptr; }
  LVMSecondaryContentEndpointRef endpointForScreenIdentifier(const std::string& identifier) override;
  void updateDestinations();
  bool isBrowsing() const { return browsing_; }

 private:
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  bool browsing_ = false;
  std::shared_ptr<MXKCancelable> displayChangePublisher_;
  std::shared_ptr<MXKCancelable> mainAppWindowScreenChangePublisher_;
};

class LVMConcreteRemoteSecondaryContentEndpointProvider : public LVMSecondaryContentEndpointProviderBase {
 public:
  static std::shared_ptr<LVMConcreteRemoteSecondaryContentEndpointProvider> providerWithDisplayPrimitivesRequestPerformer(
      std::shared_ptr<MXKDisplayPrimitives> displayPrimitives, std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  LVMConcreteRemoteSecondaryContentEndpointProvider(std::shared_ptr<MXKDisplayPrimitives> displayPrimitives,
                                                    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);

  void beginBrowsing() override;
  void endBrowsing() override;
  // A new endpoint for any UID, named "Beamcast Destination" and taken to
  // need an on-screen code; the browser is not consulted.
  LVMSecondaryContentEndpointRef endpointForBeamcastRouteUID(const std::string& routeUID) override;
  LVMSecondaryContentEndpointRef endpointForScreenIdentifier(const std::string&) override { return nullptr; }
  void updateRoutes();
  const std::shared_ptr<LVMConcreteMentorixBeamcastRouteBrowser>& browser() const { return browser_; }

 private:
  std::shared_ptr<MXKDisplayPrimitives> displayPrimitives_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<LVMConcreteMentorixBeamcastRouteBrowser> browser_;
  PFCancelableRef routesObservation_;
};
