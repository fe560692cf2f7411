#pragma once
// The teacher's side of one device that is invited into a course during a
// PIN invitation session: sends the invitation over the device's connection,
// turns the device's answer into an MXKCourseInvitationResponse for the
// delegate, tells the device how enrolment ended and checks that the device
// is still there. Main thread.
//
// The answer carries student data and a picture: only its keys are logged,
// and only as private.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/classsession/MXKCourseInvitationResponse.h"
#include "MentorixKit/classsession/MXKInvitationConnectionManagerDelegate.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/kestrix/KXTTransport.h"
#include "platform/lessonarykit/values/LSKCourseInvitation.h"

class MXKInvitationConnectionManager : public PFObject,
                                       public KXTTaskClientDelegate,
                                       public KXTTaskOperationNotificationDelegate {
 public:
  using ClientProvider = std::function<std::shared_ptr<KXTTaskClient>()>;

  // A new task client connected over `transport`.
  static std::shared_ptr<MXKInvitationConnectionManager> managerWithTransport(
      const KXTTransportRef& transport, std::shared_ptr<LSKCourseInvitation> invitation,
      std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate);
  // A new task client that takes over the connection of `failingClient`
  // (one whose property fetch the device refused): the device hears a new
  // hello that marks the connection as inviting.
  static std::shared_ptr<MXKInvitationConnectionManager> managerTakingOverTaskClient(
      const std::shared_ptr<KXTTaskClient>& failingClient, std::shared_ptr<LSKCourseInvitation> invitation,
      std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate);
  // A task client that is connected already. Its hello went out before the
  // inviting marker was added: only for a client that sent one itself.
  static std::shared_ptr<MXKInvitationConnectionManager> managerWithTaskClient(
      std::shared_ptr<KXTTaskClient> client, std::shared_ptr<LSKCourseInvitation> invitation,
      std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate);
  // Takes the client from `provider`, becomes its delegate, adds the inviting
  // marker, platform and app version and the transport's capability to its
  // user info, and sends the invitation.
  static std::shared_ptr<MXKInvitationConnectionManager> managerWithClientProvider(
      const ClientProvider& provider, std::shared_ptr<LSKCourseInvitation> invitation,
      std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate);

  // Tells the device enrolment is complete.
  void sendEnrollmentCompleteNotification();
  void sendInvalidPinNotification();
  // Tells the device the invitation ended without it in the class (its
  // answer was sound, but the class could not take it).
  void sendEnrollmentFailedNotification();
  // An empty request: the device's refusal (KXT 403) proves it is there.
  void sendOnlineStatusCheck();
  void invalidate();

  std::shared_ptr<MXKInvitationConnectionManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::optional<std::string>& studentIdentifier() const { return studentIdentifier_; }
  const std::shared_ptr<KXTTaskClient>& client() const { return client_; }
  const std::shared_ptr<KXTRemoteTaskOperation>& inviteOperation() const { return inviteOperation_; }
  const std::shared_ptr<LSKCourseInvitation>& invitation() const { return invitation_; }
  const MXKCourseInvitationResponseRef& response() const { return response_; }
  bool sentEnrollmentCompleteNotification() const { return sentEnrollmentCompleteNotification_; }
  std::string description() const override;

  // KXTTaskClientDelegate
  void clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>& client,
                                                    const std::string& name,
                                                    const PFValue::Dictionary& userInfo) override;
  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef& error) override;
  void clientDidInvalidate(const std::shared_ptr<KXTTaskClient>& client) override;
  // KXTTaskOperationNotificationDelegate: the device's answer.
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

  MXKInvitationConnectionManager(std::shared_ptr<LSKCourseInvitation> invitation,
                                 std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate);

 private:
  std::shared_ptr<MXKInvitationConnectionManager> self() {
    return sharedAs<MXKInvitationConnectionManager>();
  }
  static std::shared_ptr<MXKInvitationConnectionManager> make(
      const ClientProvider& provider, const KXTTransportRef& transport,
      const std::function<void(KXTTaskClient&)>& connect, std::shared_ptr<LSKCourseInvitation> invitation,
      std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate);
  void inviteClientToCourse();
  void postFailure(const char* reason);
  void inviteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void emptyOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  bool sentEnrollmentCompleteNotification_ = false;
  std::weak_ptr<MXKInvitationConnectionManagerDelegate> delegate_;
  std::optional<std::string> studentIdentifier_;
  std::shared_ptr<KXTTaskClient> client_;
  std::shared_ptr<KXTRemoteTaskOperation> inviteOperation_;
  std::shared_ptr<LSKCourseInvitation> invitation_;
  MXKCourseInvitationResponseRef response_;
};

using MXKInvitationConnectionManagerRef = std::shared_ptr<MXKInvitationConnectionManager>;
