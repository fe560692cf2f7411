/*
 * Holds one Link per accepted transport and moves it along by client callbacks. acceptTransport
 * records the link and connects its client; clientDidConnect then picks the invitation, the remote
 * question or joinClass. Joining fetches the properties, builds the device record from the result
 * and only then subscribes, after which change notifications update that record. Callbacks find
 * their link by comparing client or operation pointers, so a link must be stored before its work
 * starts. Tests read progress from the links while running the main loop.
 */
#pragma once
// A small teacher for the simulated devices' tests: the task client end of
// each device connection, doing what the daemon's connection manager does
// when a device connects (its hello user info, the fetch of every property,
// the property subscription, keeping the record current from the change
// notifications), the invitation exchange of an inviting connection, and
// for a connection through the relay the student's answer first (the
// remote-connection question), the class handshake only once accepted.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"
#include "platform/lessonarykit/values/LSKCourseInvitation.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"
#include "platform/lessonarykit/requests/LSKInviteToCourseRequest.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionRequest.h"
#include "platform/lessonarykit/requests/LSKRemoteConnectionResultObject.h"
#include "platform/lessonarykit/transport/LSKTaskUserInfoKeys.h"

class LSKTestTeacher : public PFObject, public KXTTaskClientDelegate, public KXTTaskOperationNotificationDelegate {
 public:
  // What a test can observe of one connection. The flags are only ever set, never cleared, so
  // connected and subscribed stay true after an interruption and interrupted must be checked
  // separately.
  struct Link {
    std::shared_ptr<KXTTaskClient> client;
    bool inviting = false;
    bool connected = false;
    bool interrupted = false;
    PFErrorRef fetchError;
    // Stays null until the property fetch succeeds, so a non-null device means the fetch has
    // returned its values.
    std::shared_ptr<LSKDevice> device;
    bool subscribed = false;
    std::shared_ptr<KXTRemoteTaskOperation> subscription;
    std::vector<std::string> notificationNames;
    // Invitation exchange.
    std::shared_ptr<KXTRemoteTaskOperation> invitation;
    // One entry per PIN attempt, right or wrong, in the order received.
    std::vector<PFValue::Dictionary> answers;
    // Relay: the remote-connection question and the student's answer.
    bool remote = false;
    std::shared_ptr<KXTRemoteTaskOperation> question;
    // Empty until the question finishes with a result; a question that ends without one leaves it
    // empty.
    std::optional<std::int64_t> remoteAnswer;
  };

  // The teacher must be owned by a shared_ptr, because it hands shared and weak references to
  // itself to clients, operations and callbacks.
  explicit LSKTestTeacher(FWFControlSessionIdentifierRef session) : session_(std::move(session)) {}

  // The UUID is fixed, so sessions made with the same group are built from the same values. The
  // course comes from the session, so a different group is the way to get a different course.
  static FWFControlSessionIdentifierRef makeSession(std::uint16_t group = 7) {
    return std::make_shared<FWFControlSessionIdentifier>(
        *PFUUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), group, 0x7F000001u);
  }
  const FWFControlSessionIdentifierRef& session() const { return session_; }
  FWFControlGroupIdentifierRef course() const { return session_->groupIdentifier(); }

  // The PIN this teacher shows; the invitation it sends.
  std::string PIN = "0427";
  // Read when an inviting client connects, so it has to be set before that connection starts.
  std::shared_ptr<LSKCourseInvitation> invitation;

  void acceptTransport(const KXTTransportRef& transport, bool inviting = false, bool remote = false) {
    auto link = std::make_shared<Link>();
    link->client = std::make_shared<KXTTaskClient>();
    link->inviting = inviting;
    link->remote = remote;
    PFValue::Dictionary info{{LSKTaskClientMentorixPlatformUserInfoKey, PFValue(2)},
                             {LSKTaskClientMentorixLessonaryAppVersionUserInfoKey, PFValue("1.0")},
                             {LSKTaskClientMentorixIdentifierUserInfoKey, PFValue("teacher-1")}};
    // An inviting connection is told nothing of the session: it gets neither the identifier nor
    // the token. A relay connection gets both, even though its student has still to answer.
    if (inviting) {
      info["isInviting"] = PFValue(true);
    } else {
      info[LSKTaskClientSessionIdentifierUserInfoKey] = PFValue(session_->stringValue());
      info[LSKTaskClientSessionTokenUserInfoKey] = PFValue("token-1");
    }
    link->client->setUserInfo(std::move(info));
    link->client->setDelegate(sharedAs<LSKTestTeacher>());
    // Stored before connecting, because clientDidConnect looks the link up and does nothing for a
    // client it cannot find.
    links.push_back(link);
    link->client->connectWithTransport(transport);
  }

  // Runs `request` over a link's client and waits (bounded) for its end.
  std::shared_ptr<KXTRemoteTaskOperation> perform(const std::shared_ptr<Link>& link,
                                                  const std::shared_ptr<KXTTaskRequest>& request,
                                                  const std::function<bool()>& alsoWaitFor = nullptr) {
    auto operation = link->client->prepareTaskOperationForRequest(request);
    queue()->addOperation(operation);
    // alsoWaitFor is consulted only once the operation has finished. The operation is returned
    // even when the wait gives up, so callers check its state themselves.
    PFRunMainLoopUntil([&] { return operation->isFinished() && (!alsoWaitFor || alsoWaitFor()); });
    return operation;
  }

  std::size_t subscribedCount() const {
    std::size_t count = 0;
    // Counts links that ever subscribed, including ones since interrupted.
    for (const auto& link : links) count += link->subscribed ? 1 : 0;
    return count;
  }

  std::vector<std::shared_ptr<Link>> links;

  // KXTTaskClientDelegate
  void clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) override {
    auto link = linkOf(client);
    if (!link) return;
    link->connected = true;
    // Inviting wins over remote if both are set, and an inviting link never goes on to joinClass.
    if (link->inviting) return invite(link);
    if (link->remote) return ask(link);
    joinClass(link);
  }
  // What the connection manager does once a device may be in the class:
  // fetch every property, then subscribe to their changes.
  void joinClass(const std::shared_ptr<Link>& link) {
    auto fetch = link->client->prepareTaskOperationForRequest(
        std::make_shared<LSKFetchDevicePropertiesRequest>(LSKDevice::allPropertyKeys()));
    // The link owns the subscription, and the subscription holds its handler; a strong reference
    // in that handler would keep all of them alive in a cycle.
    std::weak_ptr<Link> weak = link;
    fetch->addTargetSelectorForOperationEvents(
        nullptr,
        [weak](const std::shared_ptr<KXTOperation>& op) {
          auto link = weak.lock();
          if (!link) return;
          // A failed fetch ends the sequence: the error is kept, the device stays null and no
          // subscription is made.
          if (op->error()) {
            link->fetchError = op->error();
            return;
          }
          auto result = std::dynamic_pointer_cast<LSKFetchDevicePropertiesResultObject>(op->resultObject());
          if (!result) return;
          // The record exists before the subscription is queued, so the changes it brings have
          // something to update.
          link->device = std::make_shared<LSKDevice>();
          // Like a real teacher, a value the record refuses is left out.
          for (const auto& [key, value] : result->valuesByPropertyKey())
            (void)link->device->setValueForPropertyKey(value, key);
          auto request = std::make_shared<LSKDevicePropertyNotificationSubscriptionRequest>();
          request->setPropertyKeys(LSKDevice::allPropertyKeys());
          link->subscription = link->client->prepareTaskOperationForRequest(request);
          link->subscription->addTargetSelectorForOperationEvents(
              nullptr, [weak](const std::shared_ptr<KXTOperation>&) {
                // Marked on the started event, since the subscription does not finish while the
                // device stays connected and waiting for its end would hang.
                if (auto link = weak.lock()) link->subscribed = true;
              },
              KXTOperationEventStarted);
          queue()->addOperation(link->subscription);
        },
        KXTOperationEventFinished);
    queue()->addOperation(fetch);
  }
  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef&) override {
    if (auto link = linkOf(client)) link->interrupted = true;
  }
  void clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>& client, const std::string& name,
                                                    const PFValue::Dictionary& userInfo) override {
    auto link = linkOf(client);
    if (!link) return;
    // The name is kept even when the values are not used, as with a change that arrives before the
    // record exists.
    link->notificationNames.push_back(name);
    if (name == LSKDevicePropertiesDidChangeNotificationName && link->device) {
      for (const auto& [key, value] : userInfo) (void)link->device->setValueForPropertyKey(value, key);  // as above
    }
  }

  // KXTTaskOperationNotificationDelegate: the device's answer to an invitation.
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override {
    if (name != LSKInviteToCourseDidAcceptNotificationName) return;
    for (const auto& link : links) {
      // Matching on the operation ties the answer to its own link when several invitations run at
      // once.
      if (link->invitation != operation) continue;
      link->answers.push_back(userInfo);
      const PFValue info(userInfo);
      const std::string* pin = info[LSKInviteToCoursePinUserInfoKey].stringValue();
      // The PIN is compared as text, so with "0427" an answer of "427" fails. A missing PIN, or
      // one that is not a string, counts as wrong too.
      if (pin && *pin == PIN) {
        operation->postNotificationWithName(LSKInviteToCourseDidSucceedNotificationName);
      } else {
        operation->postNotificationWithName(LSKInviteToCourseDidFailNotificationName,
                                            {{LSKInviteToCourseReasonUserInfoKey, PFValue(LSKInviteToCourseFailureReasonInvalidPin)}});
      }
    }
  }

 private:
  // The teacher's own queue: a subscription per device runs for as long as
  // the device is connected, more than the shared queue runs at once.
  static const std::shared_ptr<PFOperationQueue>& queue() {
    // Built on first use and shared by every teacher in the process. With 30 devices, 30
    // subscriptions stay running and a new fetch still starts at once.
    static const std::shared_ptr<PFOperationQueue> q = [] {
      auto made = std::make_shared<PFOperationQueue>();
      made->setMaxConcurrentOperationCount(100000);
      return made;
    }();
    return q;
  }
  void ask(const std::shared_ptr<Link>& link) {
    auto request = std::make_shared<LSKRemoteConnectionRequest>();
    request->setNotificationDuration(40.0);
    link->question = link->client->prepareTaskOperationForRequest(request);
    std::weak_ptr<Link> weak = link;
    // Unlike the handlers in joinClass, this one calls back into the teacher, so it must also
    // check that the teacher still exists.
    std::weak_ptr<LSKTestTeacher> weakSelf = weakAs<LSKTestTeacher>();
    link->question->addTargetSelectorForOperationEvents(
        nullptr,
        [weak, weakSelf](const std::shared_ptr<KXTOperation>& op) {
          auto link = weak.lock();
          auto self = weakSelf.lock();
          auto result = std::dynamic_pointer_cast<LSKRemoteConnectionResultObject>(op->resultObject());
          if (!link || !self || !result) return;
          link->remoteAnswer = result->response();
          // Any other response is recorded and the link stays connected without a fetch, so its
          // device remains null.
          if (result->response() == LSKRemoteConnectionResultObject::Accepted) self->joinClass(link);
        },
        KXTOperationEventFinished);
    queue()->addOperation(link->question);
  }
  void invite(const std::shared_ptr<Link>& link) {
    auto request = std::make_shared<LSKInviteToCourseRequest>();
    request->setHandlesNotifications(true);
    request->setInvitation(invitation);
    link->invitation = link->client->prepareTaskOperationForRequest(request);
    // The delegate and link->invitation are both in place before the operation is queued;
    // otherwise an early answer could go unheard or match no link.
    link->invitation->setNotificationDelegate(sharedAs<LSKTestTeacher>());
    queue()->addOperation(link->invitation);
  }
  std::shared_ptr<Link> linkOf(const std::shared_ptr<KXTTaskClient>& client) const {
    for (const auto& link : links) {
      if (link->client == client) return link;
    }
    // Null means the client belongs to no link of this teacher, and the callbacks then ignore the
    // event.
    return nullptr;
  }

  FWFControlSessionIdentifierRef session_;
};
