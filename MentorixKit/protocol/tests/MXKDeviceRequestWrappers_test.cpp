/*
 * Exercises the two request wrappers, one addressed to a device and one to a student and device
 * pair, and the helpers that look through them. Requests go through an archive and back to check
 * that the wrapped request keeps its class and content. Further tests cover the custom error
 * attached to a request, including how long it lives, and the rule that a PIN stays out of
 * descriptions and logs while it is still archived.
 */
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"

#include <gtest/gtest.h>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "MentorixKit/protocol/tests/PayloadTestSupport.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"

namespace {
MXKStudentDevicePairIdentifierRef wrapperPair() { return std::make_shared<MXKStudentDevicePairIdentifier>("S", "D"); }

TEST(MXKDeviceRequestWrappers, AnyTaskRequestRoundTripsInsideEitherWrapper) {
  // The list mixes a bare base request, one with a value and a nested wrapper, because a wrapper
  // has to accept any KXTTaskRequest rather than a fixed set of classes.
  std::vector<std::shared_ptr<KXTTaskRequest>> inner{
      std::make_shared<KXTTaskRequest>(), std::make_shared<LSKSetVolumeRequest>(0.25),
      std::make_shared<MXKTrashSharedLinksRequest>(), std::make_shared<MXKShareRequest>(),
      // A wrapper inside a wrapper is still a task request.
      std::make_shared<MXKRemoteDeviceRequest>()};
  for (const auto& request : inner) {
    SCOPED_TRACE(request->className());
    auto device = std::make_shared<MXKRemoteDeviceRequest>();
    device->setDeviceIdentifier("D");
    device->setRemoteRequest(request);
    auto decodedDevice = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(unarchive(archive(device)));
    ASSERT_TRUE(decodedDevice);
    ASSERT_TRUE(decodedDevice->remoteRequest());
    // The list holds base pointers, so the class name is what shows that the concrete class
    // survived decoding.
    EXPECT_EQ(decodedDevice->remoteRequest()->className(), request->className());
    EXPECT_EQ(decodedDevice->deviceIdentifier(), "D");

    auto member = std::make_shared<MXKStudentDevicePairRequest>();
    member->setStudentDevicePairIdentifier(wrapperPair());
    member->setRemoteRequest(request);
    auto decodedMember = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(unarchive(archive(member)));
    ASSERT_TRUE(decodedMember);
    ASSERT_TRUE(decodedMember->remoteRequest());
    EXPECT_EQ(decodedMember->remoteRequest()->className(), request->className());
    // wrapperPair() makes a new object on each call, so the pair is compared by value, not by
    // address.
    EXPECT_TRUE(decodedMember->studentDevicePairIdentifier()->isEqual(*wrapperPair()));
  }
  // The loop above compares classes only, so a wrapped request's own field is checked here. 0.25
  // is exact in binary floating point, even at single precision, which makes the equality check
  // reliable.
  auto volume = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(unarchive(archive([] {
    auto r = std::make_shared<MXKRemoteDeviceRequest>();
    r->setRemoteRequest(std::make_shared<LSKSetVolumeRequest>(0.25));
    return r;
  }())));
  EXPECT_EQ(std::dynamic_pointer_cast<LSKSetVolumeRequest>(volume->remoteRequest())->volume(), 0.25);
}

TEST(MXKDeviceRequestWrappers, PairRequestHandlesNotificationsAsItsWrappedRequestDoes) {
  auto member = std::make_shared<MXKStudentDevicePairRequest>();
  EXPECT_FALSE(member->handlesNotifications());
  auto inner = std::make_shared<MXKFetchDevicesRequest>();
  member->setRemoteRequest(inner);
  EXPECT_FALSE(member->handlesNotifications());
  // The flag changes after the request was wrapped, so the pair request has to ask its wrapped
  // request each time instead of keeping the answer from the moment of assignment.
  inner->setHandlesNotifications(true);
  EXPECT_TRUE(member->handlesNotifications());
  // The answer travels with the wrapped request.
  EXPECT_TRUE(std::dynamic_pointer_cast<KXTTaskRequest>(unarchive(archive(member)))->handlesNotifications());
  // The device wrapper keeps the base's answer.
  auto device = std::make_shared<MXKRemoteDeviceRequest>();
  device->setRemoteRequest(inner);
  EXPECT_FALSE(device->handlesNotifications());
}

TEST(MXKDeviceRequestWrappers, OperationsLookThroughEitherWrapper) {
  auto lock = std::make_shared<LSKSetVolumeRequest>();
  auto member = std::make_shared<MXKStudentDevicePairRequest>();
  member->setRemoteRequest(lock);
  auto device = std::make_shared<MXKRemoteDeviceRequest>();
  device->setRemoteRequest(lock);
  auto plain = std::make_shared<MXKFetchCoursesRequest>();
  // Shared pointers compare by address, so looking through a wrapper must give the very same
  // request. A plain request gives itself, and a wrapper that holds nothing gives null, which
  // callers have to expect.
  EXPECT_EQ(mxk_remoteRequest(KXTTaskOperation(member)), lock);
  EXPECT_EQ(mxk_remoteRequest(KXTTaskOperation(device)), lock);
  EXPECT_EQ(mxk_remoteRequest(KXTTaskOperation(plain)), plain);
  EXPECT_EQ(mxk_remoteRequest(KXTTaskOperation(std::make_shared<MXKRemoteDeviceRequest>())), nullptr);
}

TEST(MXKTaskRequestAdditions, VolumeRequestIsRetryableOnlyWithoutACustomError) {
  auto volume = std::make_shared<LSKSetVolumeRequest>();
  auto other = std::make_shared<MXKFetchCoursesRequest>();
  // The same volume request seen through its base class: the answer must depend on the object's
  // actual class, not on the static type at the call.
  const KXTTaskRequest& asTaskRequest = *volume;
  EXPECT_TRUE(mxk_isRetryable(*volume));
  const PFErrorRef error = PFError::errorWithDomain("MXKErrorDomain", 47, {});
  // Both requests get the same error, but only the volume request stops being retryable; the other
  // keeps the error and can still be retried.
  setMxk_customError(*volume, error);
  setMxk_customError(*other, error);
  EXPECT_EQ(mxk_customError(*volume), error);
  EXPECT_FALSE(mxk_isRetryable(*volume));
  EXPECT_FALSE(mxk_isRetryable(asTaskRequest));
  EXPECT_TRUE(mxk_isRetryable(*other));
  // Null removes the error and makes the volume request retryable again. The other request's error
  // must survive this, since errors are kept per request.
  setMxk_customError(*volume, nullptr);
  EXPECT_EQ(mxk_customError(*volume), nullptr);
  EXPECT_TRUE(mxk_isRetryable(*volume));
  EXPECT_EQ(mxk_customError(*other), error);
}

TEST(MXKTaskRequestAdditions, CustomErrorGoesAwayWithItsRequest) {
  const PFErrorRef error = PFError::errorWithDomain("MXKErrorDomain", 47, {});
  std::weak_ptr<const PFError> weakError = error;
  {
    auto request = std::make_shared<LSKSetVolumeRequest>();
    setMxk_customError(*request, error);
    // The two owners are the local variable and the request's stored error. An entry that outlived
    // its request would keep the count at 2 in the last check.
    EXPECT_EQ(weakError.use_count(), 2);
  }
  // A new request (perhaps at the same address) starts without one.
  auto next = std::make_shared<LSKSetVolumeRequest>();
  EXPECT_EQ(mxk_customError(*next), nullptr);
  EXPECT_EQ(weakError.use_count(), 1);  // only `error` here
}

TEST(MXKBroadcastCourseInvitationRequest, PinNeverAppearsInDescriptionOrLog) {
  auto request = std::make_shared<MXKBroadcastCourseInvitationRequest>();
  request->setPin("483920");
  request->setAutoEnrollStudents(true);
  const std::string description = request->description();
  EXPECT_EQ(description.find("483920"), std::string::npos) << description;
  // Checks that the description still lists fields, so the PIN check above cannot pass merely
  // because the text is empty.
  EXPECT_NE(description.find("autoEnrollStudents=YES"), std::string::npos) << description;

  auto member = std::make_shared<MXKRemoteDeviceRequest>();
  member->setRemoteRequest(request);
  // The request is logged plainly, as a public argument and through a wrapper. A public argument
  // is meant to be printed in full, so the PIN has to be missing from the description itself.
  PFLogCapture capture;
  const PFLogger& log = mxk_lessonaryGeneral();
  log.info("Broadcasting %@", request);
  log.info("Broadcasting %{public}@", request);
  log.error("Request %@ wraps %@", member, member->remoteRequest());
  EXPECT_FALSE(capture.contains("483920"));
  // Proves that the capture received the lines; without it the check above would also pass on an
  // empty log.
  EXPECT_TRUE(capture.contains("MXKBroadcastCourseInvitationRequest"));
  // The PIN still travels to the daemon.
  auto decoded = std::dynamic_pointer_cast<MXKBroadcastCourseInvitationRequest>(unarchive(archive(request)));
  EXPECT_EQ(decoded->pin(), "483920");
}
}  // namespace
