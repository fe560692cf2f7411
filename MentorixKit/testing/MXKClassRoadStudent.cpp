/*
 * Sets up simulated student devices for a class and connects them to it. Enrolment comes first, as
 * it gives the device the teacher's certificate and, if wanted, gives the course an anchor for the
 * device's. Joining then either dials the class's local port or builds an in-process transport
 * pair and hands the teacher's end to the hub as a relay connection. Disconnecting closes
 * whichever of the two was made.
 */
#include "MentorixKit/testing/MXKClassRoadStudent.h"

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "platform/kestrix/KXTInProcessTransport.h"
#include "platform/kestrix/KXTRelayonServiceTransport.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

bool mxk_enrollSimulatedDevice(MXKCourseCatalogController& controller, const FWFControlGroupIdentifierRef& course,
                               LSKSimulatedDevice& device, const std::string& studentIdentifier, bool trusted) {
  auto session = controller.credentialAccessSessionForCourseWithIdentifier(course);
  auto teacher = session ? session->mentorixActiveIdentity() : nullptr;
  // Without a teacher identity there is no certificate for the device to trust, so nothing has
  // been changed when this returns.
  if (!teacher) return false;
  if (!device.enrollInCourse(course, studentIdentifier, {teacher->certificate()->dataRepresentation()})) return false;
  // An untrusted device is still a success: it trusts the teacher, but the course holds no anchor
  // for it.
  if (!trusted) return true;
  auto persistentID = LSKKeychainProvider::sharedProvider().keychain()->addCertificateToAccessGroup(
      *device.identity()->certificate(), "com.vorel.lessonary");
  // A failure here leaves the device enrolled, since the earlier step is not undone.
  if (!persistentID) return false;
  controller.addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(*persistentID,
                                                                                             studentIdentifier, course);
  return true;
}

std::optional<LSKClassAddress> mxk_localClassAddress(const MXKLessonaryManager& hub) {
  const auto& advertiser = hub.localNetworkAdvertiser();
  // The port is taken from the first advertised service, so an empty list has to be ruled out
  // before front() is called.
  if (!advertiser || advertiser->netServices().empty()) return std::nullopt;
  const int port = advertiser->netServices().front()->port();
  if (port <= 0) return std::nullopt;
  return LSKClassAddress{"127.0.0.1", static_cast<std::uint16_t>(port)};
}

std::shared_ptr<MXKStudentDevicePairIdentifier> MXKClassRoadStudent::pair() const {
  return std::make_shared<MXKStudentDevicePairIdentifier>(studentIdentifier, device->identifier());
}

void MXKClassRoadStudent::join(MXKLessonaryManager& hub, const LSKClassAddress& address) {
  // The address matters to a local device alone; the relay path below ignores it.
  if (!overRelay) {
    link = std::make_shared<LSKSimulatedDeviceConnection>(device, std::make_shared<LSKFixedClassLocator>(address));
    link->start();
    return;
  }
  std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
  KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
  // The device serves its end before the hub receives the client, so whatever the hub sends first
  // has someone to answer it.
  device->serveConnection(deviceEnd);
  auto metadata = std::make_shared<KXTRelayonServiceConnectionMetadata>("teacher@school.example", "relay-1", "",
                                                                        PFValue::Dictionary{});
  relayClient = std::make_shared<KXTTaskClient>();
  relayClient->connectWithTransport(std::make_shared<KXTRelayonServiceTransport>(
      std::make_shared<KXTRelayonServiceConnection>(metadata, teacherEnd)));
  hub.addDeviceConnectionTaskClient(relayClient);
}

void MXKClassRoadStudent::disconnect() {
  // Either pointer is null if that kind of connection was never made, but the device itself must
  // be set.
  if (link) link->stop();
  if (relayClient) relayClient->invalidate();
  device->dropConnections();
}
