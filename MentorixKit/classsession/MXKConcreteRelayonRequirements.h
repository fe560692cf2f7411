#pragma once
// The relay requirements of the running daemon: the relay primitives given at
// creation (and the task-framework primitives made from them), the course
// catalog controller (students, remote-learning support, the teacher's
// identifier and directory account), the class-session hub (the active
// session and its token) and the internet reachability.
//
// What is observable follows its source: "mentorixVorelID" the directory
// controller's "vorelID", "mentorixIdentifier" the catalog's teacher
// identifier (re-read at each "MXKCoursesDidChangeNotificationName"),
// "isNetworkReachable" the reachability object, and "classSessionIdentifier"
// the hub, which announces a new active session through
// classSessionIdentifierDidChange. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/classsession/MXKRelayonRequirements.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTNetworkReachability.h"

class MXKCourseCatalogController;

// What the requirements read from the class-session hub.
class MXKRelayonClassSessionProviding {
 public:
  virtual ~MXKRelayonClassSessionProviding() = default;
  virtual FWFControlSessionIdentifierRef activeSessionIdentifier() const = 0;
  virtual std::optional<std::string> sessionToken() const = 0;
};

class MXKConcreteRelayonRequirements : public PFObject,
                                       public MXKRelayonRequirements,
                                       public KXTNetworkReachabilityDelegate {
 public:
  // initWithRelayonPrimitives:RelayonAddressTranslator:lessonaryManager:courseCatalogController:
  static std::shared_ptr<MXKConcreteRelayonRequirements> requirementsWithRelayonPrimitives(
      std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives, std::shared_ptr<LSKRelayonAddressTranslator> translator,
      std::weak_ptr<MXKRelayonClassSessionProviding> lessonaryManager,
      std::shared_ptr<MXKCourseCatalogController> courseCatalogController);
  MXKConcreteRelayonRequirements(std::shared_ptr<LSKRelayonPrimitives> relayonPrimitives,
                                 std::shared_ptr<LSKRelayonAddressTranslator> translator,
                                 std::weak_ptr<MXKRelayonClassSessionProviding> lessonaryManager,
                                 std::shared_ptr<MXKCourseCatalogController> courseCatalogController);
  ~MXKConcreteRelayonRequirements() override;

  std::shared_ptr<LSKRelayonPrimitives> lskRelayonPrimitives() const override { return lskRelayonPrimitives_; }
  std::shared_ptr<LSKRelayonAddressTranslator> lskRelayonAddressTranslator() const override { return translator_; }
  std::shared_ptr<KXTRelayonPrimitives> kxtRelayonPrimitives() const override { return kxtRelayonPrimitives_; }
  std::shared_ptr<KXTNetworkPowerPrimitives> kxtNetworkPowerPrimitives() const override { return networkPower_; }
  std::shared_ptr<const MXKStudentProviding> studentProvider() const override;
  std::optional<std::string> mentorixVorelID() const override;
  std::optional<std::string> mentorixIdentifier() const override { return mentorixIdentifier_; }
  std::optional<std::string> sessionToken() const override;
  FWFControlSessionIdentifierRef classSessionIdentifier() const override;
  bool isNetworkReachable() const override { return networkReachable_; }
  bool supportsRemoteLearning() const override;

  // The hub's active session changed.
  void classSessionIdentifierDidChange();
  void reachabilityDidChange(const std::shared_ptr<KXTNetworkReachability>& reachability) override;
  void courseCatalogCoursesDidChange();
  // The values last announced, so observers see a change's old value.
  PFValue valueForKey(std::string_view key) const override;

 private:
  void start();
  void observeDirectoryAccount();

  bool networkReachable_ = false;
  std::shared_ptr<KXTRelayonPrimitives> kxtRelayonPrimitives_;
  std::shared_ptr<KXTNetworkPowerPrimitives> networkPower_;
  std::shared_ptr<LSKRelayonPrimitives> lskRelayonPrimitives_;
  std::shared_ptr<LSKRelayonAddressTranslator> translator_;
  std::optional<std::string> mentorixIdentifier_;
  std::weak_ptr<MXKRelayonClassSessionProviding> lessonaryManager_;
  std::shared_ptr<MXKCourseCatalogController> courseCatalogController_;
  std::shared_ptr<KXTNetworkReachability> reachability_;
  PFCancelableRef coursesObservation_;
  PFCancelableRef directoryObservation_;
  std::shared_ptr<const PFObject> observedDirectory_;
  std::optional<std::string> lastVorelID_;
  FWFControlSessionIdentifierRef announcedSession_;
};
