/*
 * Provides both ends of a device connection for tests, without a real device. The fixture makes
 * managers that report to one recording owner, and a scripted device joins a manager through an
 * in-process transport pair. The device's task server turns each incoming request into an
 * operation whose body runs on a later turn of the main loop, and that body reads the device's
 * public fields at that time. Tests therefore set fields such as the welcome before serving, may
 * change the answers later, and wait on the loop for the recorded events.
 */
#pragma once
// What the class-session connection tests share: the installed primitives, a
// recording owner of device connection managers, and a scripted device (a
// task server answering the few requests a test needs with what the test
// says, including what no well-behaved device would send).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTTaskServerDelegate.h"
#include "platform/kestrix/KXTTaskSession.h"
#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"
#include "platform/lessonarykit/transport/LSKTaskUserInfoKeys.h"

namespace mxk_test {

// The UUID is fixed, so sessions from separate calls differ only by the group passed in.
inline FWFControlSessionIdentifierRef makeSession(std::uint16_t group = 7) {
  return std::make_shared<FWFControlSessionIdentifier>(*PFUUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                                       group, 0x7F000001u);
}

// Records what a manager reports, and accepts every identified device
// unless told otherwise.
class RecordingConnectionOwner : public PFObject, public MXKDeviceConnectionManagerDelegate {
 public:
  // Looked at when a device connects, so a test that wants to decide for itself clears it before
  // connecting.
  bool acceptsDevices = true;
  std::vector<std::string> events;
  // Gains one entry with each "interrupt" event, so the first error belongs to the first
  // interruption.
  std::vector<PFErrorRef> errors;
  std::shared_ptr<KXTTaskClient> failingClient;
  std::optional<std::string> failingIdentifier;

  // Counts exact matches: with connect, accept, update, update recorded, "update" gives 2 and an
  // event that did not occur gives 0.
  std::size_t count(const std::string& event) const {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
  }
  void connectionManagerDidConnect(const MXKDeviceConnectionManagerRef& manager) override {
    // Recorded before accepting, so "connect" stays ahead of "accept" even if the acceptance is
    // reported within the call.
    events.push_back("connect");
    if (acceptsDevices) manager->accept();
  }
  void connectionManagerDidUpdateDevice(const MXKDeviceConnectionManagerRef&) override { events.push_back("update"); }
  void connectionManagerDidAccept(const MXKDeviceConnectionManagerRef&) override { events.push_back("accept"); }
  void connectionManagerDidReject(const MXKDeviceConnectionManagerRef&) override { events.push_back("reject"); }
  void connectionManagerDidInterruptWithError(const MXKDeviceConnectionManagerRef&, const PFErrorRef& error) override {
    events.push_back("interrupt");
    errors.push_back(error);
  }
  void connectionManagerDidDisconnect(const MXKDeviceConnectionManagerRef&) override { events.push_back("disconnect"); }
  void connectionManagerDidInvalidate(const MXKDeviceConnectionManagerRef&) override { events.push_back("invalidate"); }
  void connectionManagerDidFindFailingClientWithIdentifier(const MXKDeviceConnectionManagerRef&,
                                                           const std::shared_ptr<KXTTaskClient>& client,
                                                           const std::optional<std::string>& identifier) override {
    // The client and identifier of the latest report replace those of an earlier one; the event
    // list still shows how many there were.
    events.push_back("failing client");
    failingClient = client;
    failingIdentifier = identifier;
  }
};

// A task of the scripted device: runs its body on a later turn; ends when
// the body (or the test) says.
class ScriptedOperation : public KXTTaskOperation {
 public:
  using Body = std::function<void(ScriptedOperation&)>;
  // The body may be null, which makes an operation that starts and then stays open.
  ScriptedOperation(std::shared_ptr<KXTTaskRequest> request, Body body)
      : KXTTaskOperation(std::move(request)), body_(std::move(body)) {}

 protected:
  void main() override {
    // The queued block holds a strong reference, so the operation can't be destroyed before its
    // turn comes.
    auto self = sharedAs<ScriptedOperation>();
    PFRunLoop::main().performBlock([self] {
      // Returning from the body does not end the operation. It goes on executing until someone
      // calls one of its end methods or cancels it, which is what lets tests hold a task.
      if (self->body_) self->body_(*self);
    });
  }

 private:
  Body body_;
};

// A device that answers the property fetch with `properties` (as they are,
// unchecked), holds every subscription open, and answers other requests
// with `answer` (success without result when none).
class ScriptedDevice : public PFObject, public KXTTaskServerDelegate {
 public:
  PFValue::Dictionary properties;
  // When set, it wins over the properties: the fetch ends with this error and no result is built.
  PFErrorRef fetchError;
  // The fetch waits for releaseFetch().
  bool holdsFetch = false;
  // Has room for one fetch; a second one held before the release would take its place.
  std::shared_ptr<ScriptedOperation> heldFetch;
  // A body set here has to end the operation or keep hold of it for later, as nothing else ends
  // it. It is looked up when the operation runs, so it can be replaced between requests.
  std::function<void(ScriptedOperation&)> answer;
  // Handed to the server at the start of serve() and serveOverRelay(); a later change does not
  // reach a teacher already connected.
  PFValue::Dictionary welcome;
  // Filled as requests arrive, before their operations run, so held and unanswered requests are
  // listed too.
  std::vector<std::string> requestClasses;
  // Weak, so that the list does not itself keep subscriptions alive after the server has let them
  // go.
  std::vector<std::weak_ptr<ScriptedOperation>> subscriptions;

  static std::shared_ptr<ScriptedDevice> make() {
    auto device = std::make_shared<ScriptedDevice>();
    // The delegate is a shared pointer to the device itself, which does not exist yet inside a
    // constructor. Devices therefore come from make(); one built directly would have a server
    // without a delegate.
    device->server_->setDelegate(std::static_pointer_cast<ScriptedDevice>(device->shared_from_this()));
    return device;
  }
  // Connects `manager` to this device over an in-process pair.
  void serve(const MXKDeviceConnectionManagerRef& manager) {
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    server_->setUserInfo(welcome);
    // The device's end is served first, so someone is listening when the manager sends its first
    // message.
    server_->connectWithClientTransport(deviceEnd);
    manager->connectWithTransport(teacherEnd);
  }
  // The same through a relay transport on the teacher's side.
  void serveOverRelay(const MXKDeviceConnectionManagerRef& manager) {
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    server_->setUserInfo(welcome);
    server_->connectWithClientTransport(deviceEnd);
    auto metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>("teacher@example.com", "relay-1", "", PFValue::Dictionary{});
    auto connection = std::make_shared<KXTRelayonServiceConnection>(metadata, teacherEnd);
    // Only the teacher's end is wrapped as a relay connection; the device's server still talks to
    // a plain in-process end.
    manager->connectWithTransport(std::make_shared<KXTRelayonServiceTransport>(connection));
  }
  std::size_t openSubscriptionCount() const {
    std::size_t open = 0;
    for (const auto& weak : subscriptions) {
      auto operation = weak.lock();
      // Released and ended operations don't count: of three subscriptions, one released and one
      // ended, the result is 1.
      if (operation && operation->isExecuting()) ++open;
    }
    return open;
  }
  void answerFetch(ScriptedOperation& operation) {
    if (fetchError) return operation.endOperationWithError(fetchError);
    auto result = std::make_shared<LSKFetchDevicePropertiesResultObject>();
    // Values a test gives may be wrong on purpose: the teacher side is to refuse them.
    for (const auto& [key, value] : properties) (void)result->setValueForPropertyKey(value, key);
    operation.endOperationWithResultObject(result);
  }
  void releaseFetch() {
    // Moving the pointer out empties the field, so a second call does nothing. The answer uses the
    // properties and error as they are now, not as they were when the fetch arrived.
    if (auto held = std::move(heldFetch)) answerFetch(*held);
  }
  // A session notification to every connected teacher.
  void post(const std::string& name, const PFValue::Dictionary& userInfo = {}) {
    server_->postNotificationWithName(name, userInfo);
  }
  void dropConnections() {
    // Walks a copy of the session list, since invalidating a session may change the server's own
    // list during the loop.
    for (const auto& session : std::vector<std::shared_ptr<KXTTaskSession>>(server_->clientSessions())) {
      session->invalidate();
    }
  }
  const std::shared_ptr<KXTTaskServer>& server() const { return server_; }

  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                         const std::shared_ptr<KXTTaskSession>&,
                                                                         const std::shared_ptr<KXTTaskRequest>& request,
                                                                         PFErrorRef*) override {
    requestClasses.push_back(request->className());
    if (std::dynamic_pointer_cast<LSKFetchDevicePropertiesRequest>(request)) {
      // The body captures a plain pointer to the device, so the test must keep the device until
      // queued operations have run.
      return std::make_shared<ScriptedOperation>(request, [this](ScriptedOperation& operation) {
        if (holdsFetch) {
          heldFetch = std::static_pointer_cast<ScriptedOperation>(operation.shared_from_this());
          return;
        }
        answerFetch(operation);
      });
    }
    if (std::dynamic_pointer_cast<LSKDevicePropertyNotificationSubscriptionRequest>(request)) {
      // The null body is what holds the subscription open: it executes and nobody ends it.
      auto operation = std::make_shared<ScriptedOperation>(request, nullptr);
      subscriptions.push_back(operation);
      return operation;
    }
    return std::make_shared<ScriptedOperation>(request, [this](ScriptedOperation& operation) {
      if (answer) return answer(operation);
      operation.endOperationWithResultObject(nullptr);
    });
  }
  void serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
                                           const std::shared_ptr<KXTTaskOperation>& operation) override {
    // Starts in the same call instead of going through a queue; the body still waits for a later
    // turn of the main loop.
    operation->start();
  }

 private:
  std::shared_ptr<KXTTaskServer> server_ = std::make_shared<KXTTaskServer>();
};

// Base fixture for tests that drive connection managers directly. gtest builds a new one for each
// test, so recorded events don't carry over.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }

  // Managers from one test share its session and owner, so with several of them the events land
  // mixed in one list. The manager returned is not connected yet.
  MXKDeviceConnectionManagerRef makeManager() {
    auto manager = MXKDeviceConnectionManager::managerWithSessionIdentifier(session, "token-1", "teacher-1");
    manager->setDelegate(owner);
    return manager;
  }
  bool waitFor(const std::function<bool()>& condition) { return PFRunMainLoopUntil(condition); }

  FWFControlSessionIdentifierRef session = makeSession();
  std::shared_ptr<RecordingConnectionOwner> owner = std::make_shared<RecordingConnectionOwner>();
};

}  // namespace mxk_test
