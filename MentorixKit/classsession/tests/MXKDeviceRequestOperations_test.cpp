// The handlers of the requests that address devices, served the way the
// daemon serves them (a task server making the handler of each request and
// queueing it) for an app's task client, against the hub with scripted
// devices: what each request checks, how a device's progress, notifications,
// result and error come back, cancellation, browsing, fetching and
// disconnecting; and the batch of per-pair operations.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKBatchRemoteDevicePairTaskOperation.h"
#include "MentorixKit/classsession/MXKBrowseForNearbyDevicesOperation.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKDisconnectDeviceOperation.h"
#include "MentorixKit/classsession/MXKFetchDevicesOperation.h"
#include "MentorixKit/classsession/MXKRemoteDeviceRequestOperation.h"
#include "MentorixKit/classsession/MXKRemoteInviteOperation.h"
#include "MentorixKit/classsession/MXKStudentDevicePairRequestOperation.h"
#include "MentorixKit/classsession/tests/MXKLessonaryManagerTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/tests/MXKDaemonTestPrimitives.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"

// A device request whose task posts notifications to the teacher.
class NotifyingDeviceTestRequest : public KXTTaskRequest {
 public:
  NotifyingDeviceTestRequest() = default;
  // The request crosses two connections, app to daemon and hub to device, and the scripted device
  // recognises it by its class. It therefore has to be decodable, which this constructor and the
  // registration below provide.
  explicit NotifyingDeviceTestRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // Asks for the task's notifications to be passed on. The test below shows that this has an
  // effect through a pair request and none through a device request.
  bool handlesNotifications() const override { return true; }
};
PF_REGISTER_CLASS(NotifyingDeviceTestRequest, KXTTaskRequest);

namespace {

// The daemon's part for these requests: the handler of each, queued on the
// shared background queue.
class DeviceRequestServer : public PFObject, public KXTTaskServerDelegate {
 public:
  // Looked up by the request's class name with at(), which throws for a name that is not here, so
  // a test sending another class must add its row first.
  std::map<std::string, KXTTaskOperationClass> table{
      {"MXKStudentDevicePairRequest", KXTTaskOperationClass::of<MXKStudentDevicePairRequestOperation>()},
      {"MXKRemoteDeviceRequest", KXTTaskOperationClass::of<MXKRemoteDeviceRequestOperation>()},
      {"MXKFetchDevicesRequest", KXTTaskOperationClass::of<MXKFetchDevicesOperation>()},
      {"MXKDisconnectDeviceRequest", KXTTaskOperationClass::of<MXKDisconnectDeviceOperation>()},
      {"MXKBrowseForNearbyDevicesRequest", KXTTaskOperationClass::of<MXKBrowseForNearbyDevicesOperation>()},
  };
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                         const std::shared_ptr<KXTTaskSession>&,
                                                                         const std::shared_ptr<KXTTaskRequest>& request,
                                                                         PFErrorRef* error) override {
    const auto& row = table.at(request->className());
    // A refused request goes back with the validator's error and leaves no handler behind, so the
    // list of handlers counts accepted requests only.
    if (!row.validateRequest(request, error)) return nullptr;
    auto operation = row.makeWithRequest(request);
    // Kept in order of arrival, which is how tests find the daemon's side of a task: the first
    // request's handler is at index 0.
    handlers.push_back(operation);
    return operation;
  }
  void serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>&, const std::shared_ptr<KXTTaskSession>&,
                                           const std::shared_ptr<KXTTaskOperation>& operation) override {
    // Queued, not started here, so a handler may exist for a while before it executes. Tests that
    // depend on it running wait for isExecuting().
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  }
  // Strong references, so a handler can still be inspected, or cancelled once more, after it has
  // ended.
  std::vector<std::shared_ptr<KXTTaskOperation>> handlers;
};

// What the app hears of one of its tasks.
class HeardTaskNotifications : public KXTTaskOperationNotificationDelegate {
 public:
  std::vector<std::string> names;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>&,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override {
    // Joins the name and the step, if there is one: "DeviceTestStep" with step 3 becomes
    // "DeviceTestStep 3", and without a step the name stands alone. A step must be an integer, as
    // its value is dereferenced unchecked.
    names.push_back(name + (userInfo.count("step") ? " " + std::to_string(*PFValue(userInfo)["step"].integerValue()) : ""));
  }
};

// Puts an app client, a daemon server and a hub in one process. A request goes from the app
// through an in-process pair to the server, whose handler finds the hub through the installed
// provider and passes the remote request to a scripted device. The answer returns the same way,
// with the main loop driving it, so tests wait instead of blocking.
class DeviceRequestHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The primitives come first because the hub and everything made after it may use them.
    primitives = MXKTestPrimitives::install();
    parts = mxk_hub_test::makeHub(mxk_hub_test::withoutScreen());
    hub = parts.hub;
    // Handlers are made from a request alone, so the provider is their way to this test's hub. The
    // one it replaces is kept and put back in TearDown.
    previousProvider = mxk_installDaemonLessonaryManagerProvider([hub = hub] { return hub; });
    // The students exist before the course that lists them is added.
    for (const char* student : {"s-ivy", "s-jo"}) parts.addStudent(student);
    physics = parts.addCourse("Physics", {"s-ivy", "s-jo"});
    PFErrorRef error;
    // The course is active before a test connects its first device, since the devices' students
    // are looked up as members of the running class.
    ASSERT_TRUE(hub->setActiveCourseIdentifier(physics->courseIdentifier(), &error));
    server->setDelegate(daemon);
    std::shared_ptr<KXTInProcessTransport> serverEnd, clientEnd;
    KXTInProcessTransport::makePair(&serverEnd, &clientEnd);
    // The server's end is served before the client connects, so the client's opening message finds
    // a receiver.
    server->connectWithClientTransport(serverEnd);
    app->connectWithTransport(clientEnd);
    ASSERT_TRUE(waitFor([&] { return app->isConnected(); }));
  }
  void TearDown() override {
    PFErrorRef ignored;
    // Ends the class first, then the devices, the app and the server. The loop is drained before
    // the previous provider returns, so late callbacks still find this test's hub.
    EXPECT_TRUE(hub->setActiveCourseIdentifier(nullptr, &ignored));
    for (const auto& device : devices) device->dropConnections();
    app->invalidate();
    server->invalidate();
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    mxk_installDaemonLessonaryManagerProvider(previousProvider);
  }
  bool waitFor(const std::function<bool()>& condition) { return PFRunMainLoopUntil(condition); }
  std::shared_ptr<mxk_test::ScriptedDevice> connect(const std::string& identifier, const std::string& student) {
    // Adds a device for the given student to the hub's class and waits until the hub counts it as
    // online. Without the wait, a request sent at once could fail as if the device were
    // unreachable.
    auto device = mxk_hub_test::connectScriptedDevice(*hub, identifier, student, false, {});
    // The device's operations refer to it by plain pointer, so the fixture keeps it until the
    // sessions are dropped and the loop is drained.
    devices.push_back(device);
    EXPECT_TRUE(waitFor([&] { return hub->onlineConnectionManagerForDeviceIdentifier(identifier) != nullptr; }));
    return device;
  }
  // Returns with the task still under way, for tests that hold or cancel it.
  KXTRemoteTaskOperationRef start(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = app->prepareTaskOperationForRequest(std::move(request));
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  }
  // Runs the main loop until the task has finished, whether it succeeded or failed; callers look
  // at error() to tell which.
  KXTRemoteTaskOperationRef perform(std::shared_ptr<KXTTaskRequest> request) {
    auto operation = start(std::move(request));
    EXPECT_TRUE(waitFor([&] { return operation->isFinished(); }));
    return operation;
  }
  // Wraps the request meant for the device together with the student and device it is for. The
  // daemon sees the wrapper, the device only the inner request.
  static std::shared_ptr<MXKStudentDevicePairRequest> pairRequest(const std::string& student, const std::string& device,
                                                                  std::shared_ptr<KXTTaskRequest> remote) {
    auto request = std::make_shared<MXKStudentDevicePairRequest>();
    request->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>(student, device));
    request->setRemoteRequest(std::move(remote));
    return request;
  }
  // Addresses a device alone, whoever is using it.
  static std::shared_ptr<MXKRemoteDeviceRequest> deviceRequest(const std::string& device,
                                                               std::shared_ptr<KXTTaskRequest> remote) {
    auto request = std::make_shared<MXKRemoteDeviceRequest>();
    request->setDeviceIdentifier(device);
    request->setRemoteRequest(std::move(remote));
    return request;
  }
  // Counts what one device was sent, by class. The hub sends requests of its own to a device it
  // has accepted, so the total number of requests would say little.
  std::size_t count(const mxk_test::ScriptedDevice& device, const std::string& requestClass) const {
    return static_cast<std::size_t>(
        std::count(device.requestClasses.begin(), device.requestClasses.end(), requestClass));
  }

  std::shared_ptr<MXKTestPrimitives> primitives;
  mxk_hub_test::HubParts parts;
  std::shared_ptr<MXKLessonaryManager> hub;
  MXKLessonaryManagerProvider previousProvider;
  std::shared_ptr<MXKCourse> physics;
  std::shared_ptr<KXTTaskServer> server = std::make_shared<KXTTaskServer>();
  std::shared_ptr<DeviceRequestServer> daemon = std::make_shared<DeviceRequestServer>();
  std::shared_ptr<KXTTaskClient> app = std::make_shared<KXTTaskClient>();
  std::vector<std::shared_ptr<mxk_test::ScriptedDevice>> devices;
};

TEST(DeviceRequestValidationTest, EachHandlerNamesWhatIsWrongWithItsRequest) {
  auto pair = std::make_shared<MXKStudentDevicePairIdentifier>("s", "d");
  auto lock = std::make_shared<LSKLockRequest>();
  // Sets just the chosen fields and leaves the others unset, which is the state the validators
  // must notice.
  auto pairWithout = [&](bool withPair, bool withRemote) {
    auto request = std::make_shared<MXKStudentDevicePairRequest>();
    if (withPair) request->setStudentDevicePairIdentifier(pair);
    if (withRemote) request->setRemoteRequest(lock);
    return request;
  };
  auto deviceWithout = [&](bool withDevice, bool withRemote) {
    auto request = std::make_shared<MXKRemoteDeviceRequest>();
    if (withDevice) request->setDeviceIdentifier(std::string("d"));
    if (withRemote) request->setRemoteRequest(lock);
    return request;
  };
  auto invite = [](std::optional<std::string> account) {
    auto request = std::make_shared<MXKRemoteInviteRequest>();
    request->setStudentVorelID(std::move(account));
    return request;
  };
  // One call of a validator with the outcome it should have. The named field is compared literally
  // with the one in the error.
  struct Case {
    const char* what;
    KXTTaskOperationClass::Validator validate;
    std::shared_ptr<KXTTaskRequest> request;
    const char* refusedField;  // nullptr: accepted
  };
  // The row "no pair" lacks the remote request as well but expects the pair identifier to be
  // named, which fixes the order of the checks. The disconnect and invite rows expect names
  // without the "request." prefix, so the spelling differs between handlers and must be kept.
  const std::vector<Case> cases{
      {"pair: complete", &MXKStudentDevicePairRequestOperation::validateRequest, pairWithout(true, true), nullptr},
      {"pair: other class", &MXKStudentDevicePairRequestOperation::validateRequest, lock, "request"},
      {"pair: no pair", &MXKStudentDevicePairRequestOperation::validateRequest, pairWithout(false, false),
       "request.studentDevicePairIdentifier"},
      {"pair: no remote request", &MXKStudentDevicePairRequestOperation::validateRequest, pairWithout(true, false),
       "request.remoteRequest"},
      {"device: complete", &MXKRemoteDeviceRequestOperation::validateRequest, deviceWithout(true, true), nullptr},
      {"device: other class", &MXKRemoteDeviceRequestOperation::validateRequest, pairWithout(true, true), "request"},
      {"device: no identifier", &MXKRemoteDeviceRequestOperation::validateRequest, deviceWithout(false, true),
       "request.deviceIdentifier"},
      {"device: no remote request", &MXKRemoteDeviceRequestOperation::validateRequest, deviceWithout(true, false),
       "request.remoteRequest"},
      {"disconnect: no identifier", &MXKDisconnectDeviceOperation::validateRequest,
       std::make_shared<MXKDisconnectDeviceRequest>(), "deviceIdentifier"},
      {"disconnect: other class", &MXKDisconnectDeviceOperation::validateRequest, lock, "request"},
      {"fetch devices: no identifiers", &MXKFetchDevicesOperation::validateRequest,
       std::make_shared<MXKFetchDevicesRequest>(), nullptr},
      {"fetch devices: other class", &MXKFetchDevicesOperation::validateRequest, lock, "request"},
      {"browse", &MXKBrowseForNearbyDevicesOperation::validateRequest,
       std::make_shared<MXKBrowseForNearbyDevicesRequest>(), nullptr},
      {"browse: other class", &MXKBrowseForNearbyDevicesOperation::validateRequest, lock, "request"},
      {"invite: complete", &MXKRemoteInviteOperation::validateRequest, invite("ann@school.example"), nullptr},
      {"invite: no account", &MXKRemoteInviteOperation::validateRequest, invite(std::nullopt), "studentVorelID"},
      {"invite: other class", &MXKRemoteInviteOperation::validateRequest, lock, "request"},
  };
  for (const auto& c : cases) {
    PFErrorRef error;
    // A row without a refused field must validate to true, a row with one to false. The text after
    // the check tells which row failed.
    EXPECT_EQ(c.validate(c.request, &error), c.refusedField == nullptr) << c.what;
    if (!c.refusedField) {
      EXPECT_EQ(error, nullptr) << c.what;
      continue;
    }
    // Fatal on failure, because the lines below read the error's user info.
    ASSERT_TRUE(error && error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter)) << c.what;
    // Exactly one entry: the refusal names the first thing wrong and does not collect several.
    ASSERT_EQ(error->userInfo().size(), 1u) << c.what;
    EXPECT_EQ(*error->userInfo().at(kLSKInvalidParameterErrorKey).stringValue(), c.refusedField) << c.what;
  }
  // The task framework's own check comes first, and its error is passed on.
  PFErrorRef error;
  // With no request at all the error is the framework's KXTErrorInvalidParameter, not the
  // LSKErrorInvalidParameter that the rows above get.
  EXPECT_FALSE(MXKStudentDevicePairRequestOperation::validateRequest(nullptr, &error));
  EXPECT_TRUE(KXTIsErrorWithCode(error, KXTErrorInvalidParameter));
}

TEST_F(DeviceRequestHandlerTest, APairRequestCarriesTheDevicesProgressNotificationsAndResultAndADeviceRequestNoNotifications) {
  auto ivy = connect("device-1", "s-ivy");
  // The device works in steps the test releases.
  std::shared_ptr<mxk_test::ScriptedOperation> held;
  ivy->answer = [&](mxk_test::ScriptedOperation& operation) {
    // What the hub pushes to an accepted device is answered at once.
    if (!std::dynamic_pointer_cast<NotifyingDeviceTestRequest>(operation.request()))
      return operation.endOperationWithResultObject(nullptr);
    // The reference keeps the operation for the test, which posts once more and ends it below.
    // Until then the app's task can't finish.
    held = std::static_pointer_cast<mxk_test::ScriptedOperation>(operation.shared_from_this());
    operation.setTotalUnitCount(10);
    operation.setCompletedUnitCount(3);
    operation.postNotificationWithName("DeviceTestStep", {{"step", PFValue(3)}});
  };
  // Both passes use the same device and the same kind of inner request, so a difference in what
  // the app hears comes from the wrapper.
  for (bool byPair : {true, false}) {
    SCOPED_TRACE(byPair ? "by pair" : "by device");
    // Forgets the first pass's operation; otherwise the check that one is held would be met by the
    // old one.
    held.reset();
    auto heard = std::make_shared<HeardTaskNotifications>();
    auto remote = std::make_shared<NotifyingDeviceTestRequest>();
    auto operation = app->prepareTaskOperationForRequest(
        byPair ? std::static_pointer_cast<KXTTaskRequest>(pairRequest("s-ivy", "device-1", remote))
               : std::static_pointer_cast<KXTTaskRequest>(deviceRequest("device-1", remote)));
    // Set before the operation is queued, so that the first notification can't be missed. This is
    // why the test prepares and queues the task itself and does not use start().
    operation->setNotificationDelegate(heard);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    // The device reported 3 of 10 units, and the same numbers must come out at the app's end after
    // crossing both connections.
    ASSERT_TRUE(waitFor([&] { return operation->completedUnitCount() == 3; }));
    EXPECT_EQ(operation->totalUnitCount(), 10);
    ASSERT_TRUE(held);
    // Posted from outside the body and directly followed by the end, so it also checks that a
    // notification sent just before the result is not lost.
    held->postNotificationWithName("DeviceTestStep", {{"step", PFValue(4)}});
    held->endOperationWithResultObject(nullptr);
    ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
    EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
    if (byPair) {
      // Both steps, in the order posted: 3 from the operation's body and 4 from the test.
      EXPECT_EQ(heard->names, (std::vector<std::string>{"DeviceTestStep 3", "DeviceTestStep 4"}));
    } else {
      // Nothing was heard although the progress and the result did arrive, so it is the
      // notifications alone that a device request leaves out.
      EXPECT_TRUE(heard->names.empty());
    }
  }

  // The device's error comes back unchanged.
  ivy->answer = [](mxk_test::ScriptedOperation& operation) {
    // Declines lock requests only. The hub's own requests still succeed, so the connection is not
    // disturbed by the changed answer.
    if (!std::dynamic_pointer_cast<LSKLockRequest>(operation.request()))
      return operation.endOperationWithResultObject(nullptr);
    operation.endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorDeclinedByDevice));
  };
  auto declined = perform(pairRequest("s-ivy", "device-1", std::make_shared<LSKLockRequest>()));
  ASSERT_TRUE(declined->error());
  // Domain and code are still the device's own, not replaced by an error of the hub.
  EXPECT_TRUE(declined->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorDeclinedByDevice));
}

TEST_F(DeviceRequestHandlerTest, AnUnreachablePairOrDeviceFailsWithErrorFourAndNothingReachesAnyDevice) {
  auto ivy = connect("device-1", "s-ivy");
  // A student of another class on a connected device, and a device nobody knows.
  auto offline = perform(pairRequest("s-kim", "device-1", std::make_shared<LSKLockRequest>()));
  ASSERT_TRUE(offline->error());
  // Device-1 is online, but with s-ivy. Being connected is not enough; student and device must
  // match as a pair.
  EXPECT_TRUE(offline->error()->isErrorWithDomainCode(MXKErrorDomain, MXKErrorCodeStudentDevicePairOffline));
  EXPECT_EQ(offline->error()->localizedDescription(), "The student device pair is offline.");
  auto unknown = perform(deviceRequest("device-9", std::make_shared<LSKLockRequest>()));
  ASSERT_TRUE(unknown->error());
  // Without a student in the request the error comes from the LSK domain, while the pair request
  // above fails in the MXK domain.
  EXPECT_TRUE(unknown->error()->isErrorWithDomainCode(LSKErrorDomain, 4));
  // Looks for the lock request in particular, as the hub may have sent the device other requests
  // when it was accepted.
  EXPECT_EQ(count(*ivy, "LSKLockRequest"), 0u);
}

TEST_F(DeviceRequestHandlerTest, CancellingARequestCancelsTheDevicesTask) {
  auto ivy = connect("device-1", "s-ivy");
  // Weak, so the test does not keep the device's task alive. The last wait relies on this, taking
  // a released task as stopped.
  std::weak_ptr<mxk_test::ScriptedOperation> held;
  ivy->answer = [&](mxk_test::ScriptedOperation& operation) {
    if (!std::dynamic_pointer_cast<LSKLockRequest>(operation.request()))
      return operation.endOperationWithResultObject(nullptr);
    held = std::static_pointer_cast<mxk_test::ScriptedOperation>(operation.shared_from_this());
  };
  auto operation = start(pairRequest("s-ivy", "device-1", std::make_shared<LSKLockRequest>()));
  // Waits until the task has reached the device; cancelling sooner could end the request before
  // there was a device task to stop.
  ASSERT_TRUE(waitFor([&] { return held.lock() != nullptr; }));
  ASSERT_EQ(daemon->handlers.size(), 1u);
  // The handler's cancel (a session that ends does the same).
  daemon->handlers.front()->cancel();
  // The app did not cancel anything itself, yet its task ends with the cancellation error, carried
  // back from the daemon.
  ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
  // The device's task may be seen cancelled or may already be gone, depending on when the loop is
  // looked at; either shows that it stopped.
  ASSERT_TRUE(waitFor([&] { return !held.lock() || held.lock()->isCanceled(); })) << "the device was told to stop";
}

TEST_F(DeviceRequestHandlerTest, FetchingDevicesListsTheConnectedOnesAndOnlyThoseAsked) {
  connect("device-1", "s-ivy");
  connect("device-2", "s-jo");
  // Returns the identifiers listed for a query. A missing result or a missing list gives an empty
  // vector, which then fails the comparison.
  auto fetch = [&](MXKStringList identifiers) {
    auto request = std::make_shared<MXKFetchDevicesRequest>();
    request->setDeviceIdentifiers(std::move(identifiers));
    auto operation = perform(request);
    EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
    std::vector<std::string> listed;
    auto result = std::dynamic_pointer_cast<MXKFetchDevicesResultObject>(operation->resultObject());
    if (result && result->connectedDevices())
      for (const auto& device : *result->connectedDevices()) listed.push_back(device->identifier().value_or("?"));
    // Sorted so that the comparisons don't depend on the order in which the hub lists its devices.
    std::sort(listed.begin(), listed.end());
    return listed;
  };
  // No list and an empty list both mean every connected device.
  EXPECT_EQ(fetch(std::nullopt), (std::vector<std::string>{"device-1", "device-2"}));
  EXPECT_EQ(fetch(std::vector<std::string>{}), (std::vector<std::string>{"device-1", "device-2"}));
  // An identifier that isn't connected is left out without an error: asking for device-2 and
  // device-7 gives device-2.
  EXPECT_EQ(fetch(std::vector<std::string>{"device-2", "device-7"}), std::vector<std::string>{"device-2"});

  // A disconnect ends at once; an unknown identifier changes nothing.
  auto disconnect = [&](const std::string& identifier) {
    auto request = std::make_shared<MXKDisconnectDeviceRequest>();
    request->setDeviceIdentifier(identifier);
    return perform(request);
  };
  // Succeeds although there is no such device, and the wait further down shows that the others
  // were left alone: one of two remains after device-2 goes.
  EXPECT_EQ(disconnect("device-7")->error(), nullptr);
  EXPECT_EQ(disconnect("device-2")->error(), nullptr);
  // The request may finish before the hub has dropped the device from its list, so the list is
  // awaited before it is fetched again.
  ASSERT_TRUE(waitFor([&] { return hub->connectedDevices().size() == 1; }));
  EXPECT_EQ(fetch(std::nullopt), std::vector<std::string>{"device-1"});
}

TEST_F(DeviceRequestHandlerTest, BrowsingStaysOnUntilTheLastBrowserIsCancelled) {
  auto first = start(std::make_shared<MXKBrowseForNearbyDevicesRequest>());
  auto second = start(std::make_shared<MXKBrowseForNearbyDevicesRequest>());
  // The size is tested first, so the second handler is not read before it exists. Once it
  // executes, both browsers are in place and cancelling one is a fair test.
  ASSERT_TRUE(waitFor([&] { return daemon->handlers.size() == 2 && daemon->handlers[1]->isExecuting(); }));
  ASSERT_TRUE(waitFor([&] { return hub->isBrowsingForNearbyStudents(); }));
  // The app's end of a cancelled task ends at once; the daemon's follows.
  const auto& firstHandler = daemon->handlers[0];
  // These refer to elements of the vector, which stays put because the test sends no further
  // request; a new handler could move them.
  const auto& secondHandler = daemon->handlers[1];
  first->cancel();
  ASSERT_TRUE(waitFor([&] { return first->isFinished() && firstHandler->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(first->error(), KXTErrorCancelled));
  EXPECT_TRUE(KXTIsErrorWithCode(firstHandler->error(), KXTErrorCancelled));
  // The second browser still needs the browsing, so the first one's end must not switch it off.
  EXPECT_TRUE(hub->isBrowsingForNearbyStudents());
  EXPECT_FALSE(second->isFinished());
  EXPECT_TRUE(secondHandler->isExecuting());
  second->cancel();
  ASSERT_TRUE(waitFor([&] { return second->isFinished() && secondHandler->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(secondHandler->error(), KXTErrorCancelled));
  EXPECT_FALSE(hub->isBrowsingForNearbyStudents());
  // A handler cancelled after it ended changes nothing.
  daemon->handlers[0]->cancel();
  // Runs whatever the late cancel may have queued, so that an effect would show before the next
  // check.
  PFRunLoop::main().runPending();
  PFErrorRef error;
  // Stopping fails when no browser is left, which also shows that each of the two gave up its
  // share exactly once.
  EXPECT_FALSE(hub->stopBrowsingForNearbyStudentsWithError(&error)) << "nobody browses";
}

TEST(BatchRemoteDevicePairTaskOperationTest, EachMemberKnowsItsPairAndOnlyAMemberIsCancelled) {
  // Makes a new identifier object at each call, "ann" giving device "device-ann", so the lookups
  // below succeed by equal value and not by the same pointer.
  auto pairOf = [](const std::string& student) {
    return std::make_shared<MXKStudentDevicePairIdentifier>(student, "device-" + student);
  };
  // These operations have no connection behind them; the batch needs them only to be told apart
  // and cancelled.
  auto operation = [] {
    return KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(std::make_shared<LSKLockRequest>(),
                                                                PFError::errorWithDomain("Test", 1));
  };
  // The stranger is left out of the batch, to check that it is not found and not cancelled.
  auto a = operation(), b = operation(), c = operation(), stranger = operation();
  // The same pair twice: the later operation is the pair's.
  MXKBatchRemoteDevicePairTaskOperation batch({a, b, c}, {pairOf("ann"), pairOf("bo"), pairOf("ann")});
  // Three operations for two different pairs: the repeated pair does not drop the earlier
  // operation from the list.
  EXPECT_EQ(batch.remoteTaskOperations().size(), 3u);
  ASSERT_TRUE(batch.studentDevicePairIdentifierForRemoteTaskOperation(*b));
  EXPECT_TRUE(batch.studentDevicePairIdentifierForRemoteTaskOperation(*b)->isEqual(*pairOf("bo")));
  // The two directions are not mirror images for a repeated pair: operation a still answers with
  // ann, while ann answers with c.
  EXPECT_TRUE(batch.studentDevicePairIdentifierForRemoteTaskOperation(*a)->isEqual(*pairOf("ann")));
  EXPECT_EQ(batch.studentDevicePairIdentifierForRemoteTaskOperation(*stranger), nullptr);
  EXPECT_EQ(batch.remoteOperationForStudentDevicePairIdentifier(*pairOf("ann")), c);

  // A pair outside the batch is ignored, so nothing is cancelled.
  batch.cancelRemoteOperationForStudentDevicePairIdentifier(*pairOf("nobody"));
  EXPECT_FALSE(a->isCanceled() || b->isCanceled() || c->isCanceled() || stranger->isCanceled());
  batch.cancelRemoteOperationForStudentDevicePairIdentifier(*pairOf("bo"));
  EXPECT_TRUE(b->isCanceled());
  // The earlier checks found these two not cancelled either, so cancelling for bo reached b and no
  // other member.
  EXPECT_FALSE(a->isCanceled() || c->isCanceled());
}

TEST(BatchRemoteDevicePairTaskOperationDeathTest, AnOperationPerPair) {
  auto operation = KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(std::make_shared<LSKLockRequest>(),
                                                                        PFError::errorWithDomain("Test", 1));
  // One operation against no pairs breaks the rule that both lists have the same length.
  // EXPECT_DEATH runs the constructor in a child process and looks for the message in its error
  // output, so the test itself goes on.
  EXPECT_DEATH(MXKBatchRemoteDevicePairTaskOperation({operation}, {}), "There must be an operation per pair identifier");
}

}  // namespace
