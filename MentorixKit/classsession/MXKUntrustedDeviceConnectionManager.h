#pragma once
// The short connection of a student device whose certificate the teacher does
// not trust yet. It learns from the device who its user is and which
// identifier it uses for certificate exchange, asks its delegate (the hub)
// whether that student is expected and whether the course trades
// certificates over the relay, has the delegate fetch the student's
// certificates, and then ends the connection so that the device comes back
// trusted. It never becomes a device connection.
//
// Untrusted connections are bounded: at most kMaximumLiveManagers at once
// (the hub closes a transport it gets no manager for) and each at most
// kMaximumLifetime seconds, after which it ends with LessonaryKit error 32
// whatever it was waiting for. The manager keeps itself alive until its
// client reports invalidation. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/kestrix/KXTTransport.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

class MXKUntrustedDeviceConnectionManager;

class MXKUntrustedDeviceConnectionManagerDelegate {
 public:
  using Completion = std::function<void()>;
  virtual ~MXKUntrustedDeviceConnectionManagerDelegate() = default;
  virtual std::optional<std::string> untrustedDeviceConnectionManagerVorelIDForStudentIdentifier(
      MXKUntrustedDeviceConnectionManager& manager, const std::string& studentIdentifier) = 0;
  virtual bool untrustedDeviceConnectionManagerShouldExpectStudentWithIdentifier(
      MXKUntrustedDeviceConnectionManager& manager, const std::string& studentIdentifier) = 0;
  virtual bool untrustedDeviceConnectionManagerCourseShouldFetchCertificates(
      MXKUntrustedDeviceConnectionManager& manager, const FWFControlGroupIdentifierRef& courseIdentifier) = 0;
  virtual void untrustedDeviceConnectionManagerDidInvalidate(MXKUntrustedDeviceConnectionManager& manager) = 0;
  virtual void untrustedDeviceConnectionManagerFetchCertificatesForVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierTaskClientCompletion(
      MXKUntrustedDeviceConnectionManager& manager, const std::string& vorelID, const std::string& deviceIdentifier,
      const std::string& studentIdentifier, const FWFControlSessionIdentifierRef& classSessionIdentifier,
      const std::shared_ptr<KXTTaskClient>& taskClient, Completion completion) = 0;
};

class MXKUntrustedDeviceConnectionManager : public PFObject, public KXTTaskClientDelegate {
 public:
  static constexpr std::size_t kMaximumLiveManagers = 32;
  static constexpr double kMaximumLifetime = 120.0;
  static constexpr long kLifetimeErrorCode = 32;  // LessonaryKit: timed out

  // initWithSessionIdentifier:transport:delegate: — nothing (and the
  // transport closed) when kMaximumLiveManagers are alive already.
  static std::shared_ptr<MXKUntrustedDeviceConnectionManager> managerWithSessionIdentifierTransportDelegate(
      FWFControlSessionIdentifierRef sessionIdentifier, const KXTTransportRef& transport,
      std::weak_ptr<MXKUntrustedDeviceConnectionManagerDelegate> delegate,
      std::shared_ptr<LSKTimerPrimitives> timers = nullptr);
  // Managers alive now (made and not yet invalidated).
  static std::size_t liveManagerCount();

  MXKUntrustedDeviceConnectionManager(FWFControlSessionIdentifierRef sessionIdentifier,
                                      std::weak_ptr<MXKUntrustedDeviceConnectionManagerDelegate> delegate);
  ~MXKUntrustedDeviceConnectionManager() override;

  const std::shared_ptr<KXTTaskClient>& client() const { return mClient_; }
  const FWFControlSessionIdentifierRef& sessionIdentifier() const { return sessionIdentifier_; }
  const std::optional<std::string>& trustedExchangeIdentifier() const { return trustedExchangeIdentifier_; }
  std::shared_ptr<MXKUntrustedDeviceConnectionManagerDelegate> delegate() const { return delegate_.lock(); }
  // Why it ended (nothing for an ending without error).
  const PFErrorRef& invalidationError() const { return invalidationError_; }

  static std::vector<std::string> propertyKeysToFetch();
  void invalidate() { invalidateWithError(nullptr); }
  void invalidateWithError(const PFErrorRef& error);

  void clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef& error) override;
  void clientDidInvalidate(const std::shared_ptr<KXTTaskClient>& client) override;

  std::string description() const override;

 private:
  void fetchStudentProperties();
  void fetchStudentPropertiesOperationDidFinish(const KXTOperationRef& operation);
  void lifetimeDidEnd();

  std::shared_ptr<KXTTaskClient> mClient_;
  std::shared_ptr<MXKUntrustedDeviceConnectionManager> mStrongSelf_;
  FWFControlSessionIdentifierRef sessionIdentifier_;
  std::weak_ptr<MXKUntrustedDeviceConnectionManagerDelegate> delegate_;
  std::optional<std::string> trustedExchangeIdentifier_;
  LSKCancelableRef lifetimeTimer_;
  PFErrorRef invalidationError_;
  bool counted_ = false;
  bool invalidating_ = false;
  bool invalidated_ = false;
};
