/*
 * Runs whole crowds of simulated devices against a test teacher under a manual clock, so timed
 * steps move only when a test advances it. The first crowd is enrolled by hand on both sides and
 * then joins over real TLS sockets; the second starts without a course and enrols by PIN over
 * in-process transports. Joining happens while the main loop runs, so the tests wait on counters
 * from the crowd and the teacher before they check anything. The last test needs no devices and
 * looks only at the generated profiles.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceCrowd.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceProfile.h"
#include "platform/lessonarykit/student/tests/LSKSimulatedDeviceTestSupport.h"
#include "platform/lessonarykit/student/tests/LSKTLSTestTeacher.h"

// The daemon's default connection limit: that many devices join one teacher
// at once over mutual TLS on loopback, each with its own identity, each
// answering the handshake on its own connection.
TEST(LSKSimulatedDeviceCrowdTest, TwoHundredFiftyDevicesJoinATeacherOverMutualTLSAtOnce) {
  PFTestHome home;
  // Time stands still: a busy machine cannot run a TLS handshake, hello or
  // frame time-out out, so every device joins on its first connection.
  PFScopedManualClock clock;
  auto tls = std::make_shared<LSKTLSTestTeacher>();
  ASSERT_TRUE(tls->listen());
  std::vector<std::string> lines;
  LSKSimulatedDeviceCrowd::Configuration configuration;
  configuration.count = 250;
  configuration.homeDirectory = home.path() + "/crowd";
  // The port is known only once listen() has succeeded, so the locator has to be built after it.
  configuration.locator = std::make_shared<LSKFixedClassLocator>(LSKClassAddress{"127.0.0.1", tls->port()});
  configuration.statusHandler = [&](const std::string& line) { lines.push_back(line); };
  auto crowd = LSKSimulatedDeviceCrowd::crowdWithConfiguration(configuration);
  ASSERT_TRUE(crowd.ok()) << crowd.error()->verboseDescription();
  // Trust is set up in both directions before start(): the device gets the teacher's certificate
  // as its anchor, and the teacher's trusted list gets the device's certificate. Index 0 becomes
  // "student-001" and index 249 "student-250".
  for (std::size_t index = 0; index < 250; ++index) {
    char student[32];
    std::snprintf(student, sizeof student, "student-%03zu", index + 1);
    const auto& device = (*crowd)->devices()[index];
    ASSERT_TRUE(device->enrollInCourse(tls->teacher->course(), student, {tls->identity->certificate()->dataRepresentation()}));
    tls->trusted.push_back(device->identity()->certificate());
  }
  (*crowd)->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return (*crowd)->summary().inClassNow == 250; }))
      << LSKSimulatedDeviceCrowd::summaryText((*crowd)->summary()) << "; " << tls->refused << " refused, "
      << tls->failedHandshakes << " failed handshakes";
  // The first wait covers the devices' view only. The teacher fills in link->device on its own
  // side, and the loop further down dereferences it for each link, so all 250 records must be
  // there first.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    std::size_t records = 0;
    for (const auto& link : tls->teacher->links) records += link->device ? 1 : 0;
    return records == 250;
  })) << tls->teacher->links.size() << " links";
  // Exactly 250 links for 250 devices also rules out a device that connected twice.
  ASSERT_EQ(tls->teacher->links.size(), 250u);
  EXPECT_EQ(tls->refused, 0u);
  EXPECT_EQ(tls->failedHandshakes, 0u);

  std::set<std::string> identifiers;
  std::set<std::string> peers;
  std::size_t desktops = 0;
  for (const auto& link : tls->teacher->links) {
    // Devices without an identifier would all fall together on the empty string, so two or more of
    // them would pull the set below 250.
    identifiers.insert(link->device->identifier().value_or(""));
    desktops += link->device->platform() == LSKDevicePlatformVarnix ? 1 : 0;
  }
  for (const auto& transport : tls->served) {
    EXPECT_FALSE(transport->isUntrusted());
    // A transport without peer trust adds nothing to the set, so a connection lacking a client
    // certificate shows up as a count below 250.
    if (transport->peerTrust()) peers.insert(PFHexEncode(transport->peerTrust()->leafCertificateData()));
  }
  EXPECT_EQ(identifiers.size(), 250u);
  EXPECT_EQ(peers.size(), 250u) << "each device presents its own certificate";
  // A third of 250, rounded down, is 83.
  EXPECT_EQ(desktops, 83u);
  const auto summary = (*crowd)->summary();
  EXPECT_EQ(summary.joined, 250u);
  EXPECT_EQ(summary.connections, 250u);
  EXPECT_EQ(summary.connectionFailures, 0u);
  EXPECT_EQ(lines.size(), 250u);
  EXPECT_NE(lines.front().find("joined class"), std::string::npos) << lines.front();

  (*crowd)->stop();
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return (*crowd)->summary().inClassNow == 0; }));
  tls->stop();
}

TEST(LSKSimulatedDeviceCrowdTest, DevicesGivenAPINEnrolThroughAnInvitationAndAShareRejectsIt) {
  PFTestHome home;
  PFScopedManualClock clock;
  auto teacher = std::make_shared<LSKTestTeacher>(LSKTestTeacher::makeSession());
  auto teacherIdentity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.t"));
  teacher->invitation = std::make_shared<LSKCourseInvitation>(
      teacher->course(), "Maths 7b", "", 0, 0, "Ms Lee", std::vector<PFData>{teacherIdentity->certificate()->dataRepresentation()});
  std::vector<std::string> lines;
  LSKSimulatedDeviceCrowd::Configuration configuration;
  configuration.count = 4;
  configuration.homeDirectory = home.path();
  configuration.PIN = teacher->PIN;
  // The number after @ counts from 1, so this fault lands on devices()[1].
  configuration.faults = LSKSimulatedCrowdFaults::faultsWithString("reject-invitation@2").value();
  // Nothing listens on port 1 for this test; the in-process connector below hands the teacher its
  // end of the transport directly, accepted as an inviting connection.
  configuration.locator = std::make_shared<LSKFixedClassLocator>(LSKClassAddress{"127.0.0.1", 1});
  configuration.connector = std::make_shared<LSKInProcessDeviceTransportConnector>(
      [&](const KXTTransportRef& end) { teacher->acceptTransport(end, true); });
  configuration.statusHandler = [&](const std::string& line) { lines.push_back(line); };
  auto crowd = LSKSimulatedDeviceCrowd::crowdWithConfiguration(configuration);
  ASSERT_TRUE(crowd.ok());
  (*crowd)->start();
  // The clock may move only once three invitations are pending and the fourth has failed.
  // Advancing earlier would spend the second before the students had begun to type their PIN.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    std::size_t begun = 0;
    for (const auto& device : (*crowd)->devices()) begun += device->runningOperationCount();
    return begun == 3 && (*crowd)->summary().invitationFailures == 1;
  }));
  clock.advance(1.0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return (*crowd)->summary().enrolled == 3; }));
  EXPECT_TRUE((*crowd)->devices()[1]->state().enrolments().empty());
  EXPECT_EQ(lines.size(), 4u);
  // The rejecting device needs no clock time to fail, while the other three wait for the advance,
  // so its line comes first.
  EXPECT_NE(lines[0].find("invitation failed"), std::string::npos) << lines[0];
  (*crowd)->stop();
  for (auto& link : teacher->links) link->client->invalidate();
}

// A class of simulated students reads as a class: in a class of 15 no two
// share a given or a family name (the grid shows "Amara A."), and within
// 240 no two share both, tablets and desktops alike.
TEST(LSKSimulatedDeviceProfileTest, StudentsOfAClassHaveTheirOwnNames) {
  // insert().second is false for a value already in the set, so a repeated name fails at the index
  // that repeats it.
  std::set<std::string> given, family, full;
  for (std::size_t index = 0; index < 240; ++index) {
    const auto profile = LSKSimulatedDeviceProfile::profileForIndex(index);
    EXPECT_EQ(profile.userDisplayName, profile.userGivenName + " " + profile.userFamilyName);
    EXPECT_TRUE(full.insert(profile.userDisplayName).second) << "device " << index << ": " << profile.userDisplayName;
    if (index < 15) {
      EXPECT_TRUE(given.insert(profile.userGivenName).second) << profile.userGivenName;
      EXPECT_TRUE(family.insert(profile.userFamilyName).second) << profile.userFamilyName;
    }
  }
}
