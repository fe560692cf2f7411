// The recording fake that the class-session tests publish through: what it
// records, the failures it injects, and that a device browsing on it sees
// the publications.
#include <gtest/gtest.h>

#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/lessonarykit/discovery/testkit/LSKRecordingDiscoveryBackend.h"
#include "LSKDiscoveryScenario.h"

using namespace lsk_discovery_test;
using Kind = LSKRecordingDiscoveryBackend::Event::Kind;

// Drives the fake through the shared discovery scenario, then under a beacon and a net service,
// and reads its logs back. The beacon test steps a manual clock, so recorded times can be checked
// exactly. The service test waits for each delegate callback before it looks at the fake's state.
// Every test makes its own fake, so no record carries over.
TEST(LSKRecordingDiscoveryBackend, PassesTheScenario) {
  auto fake = std::make_shared<LSKRecordingDiscoveryBackend>();
  runDiscoveryScenario(fake, fake, 5);
  EXPECT_TRUE(fake->publications().empty());
}

TEST(LSKRecordingDiscoveryBackend, RecordsBeaconChangesOnTheClockOfTheLoop) {
  // Set up before `start` is read, so that reading and the recorded times come from the same
  // clock.
  PFScopedManualClock clock;
  auto fake = std::make_shared<LSKRecordingDiscoveryBackend>();
  auto beacon = std::make_shared<LSKClassSessionBeacon>(fake);
  const double start = PFRunLoop::main().now();
  beacon->startAdvertisingClassSessionWithIdentifier(scenarioSession());
  clock.advance(1.0);
  beacon->setFlags(2);
  clock.advance(1.5);
  beacon->startAdvertisingWithUUIDIPAddress(*PFUUID::fromString(LSKLessonaryServiceInvitationBeaconUUIDString), 7);
  beacon->setFlags(2);  // no change, nothing recorded
  clock.advance(1.0);
  beacon->stopAdvertising();

  const auto changes = fake->beaconChanges();
  // Five beacon calls leave four records, as the repeated setFlags(2) adds none. The assertion
  // stops the test here on a mismatch, because the lines below index up to changes[3].
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].advertisement->kind, LSKClassSessionBeaconAdvertisement::Kind::ClassSession);
  EXPECT_EQ(changes[0].advertisement->flags, 0);
  EXPECT_DOUBLE_EQ(changes[0].time - start, 0.0);
  EXPECT_EQ(changes[1].advertisement->flags, 2);
  EXPECT_DOUBLE_EQ(changes[1].time - start, 1.0);
  EXPECT_EQ(changes[2].advertisement->kind, LSKClassSessionBeaconAdvertisement::Kind::Invitation);
  EXPECT_EQ(changes[2].advertisement->IPAddress, 7u);
  // The flags outlive the switch from class session to invitation, which is why setting 2 again
  // changed nothing.
  EXPECT_EQ(changes[2].advertisement->flags, 2);
  // Times add up from `start`: 1.0 + 1.5 = 2.5 here, and 3.5 for the stop.
  EXPECT_DOUBLE_EQ(changes[2].time - start, 2.5);
  EXPECT_FALSE(changes[3].advertisement);
  EXPECT_DOUBLE_EQ(changes[3].time - start, 3.5);
  EXPECT_EQ(changes[0].advertisement->sourceName, "Teacher's Computer") << "the empty name is the computer's";
}

TEST(LSKRecordingDiscoveryBackend, InjectedFailuresReachTheDelegates) {
  auto fake = std::make_shared<LSKRecordingDiscoveryBackend>();
  // Armed before publishing, and used up by one publication of this type: the second publish below
  // succeeds.
  fake->failNextPublication(LSKNetServicesCollisionError, LSKClassSessionServiceType);

  auto delegate = std::make_shared<ServiceRecorder>();
  auto service = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, "", 0, fake);
  service->setDelegate(delegate);
  service->publishWithOptions(LSKNetServiceListenForConnections);
  ASSERT_TRUE(waitFor([&] { return !delegate->failures.empty(); }));
  EXPECT_EQ(LSKNetServicesErrorFromDictionary(delegate->failures[0])->code(), LSKNetServicesCollisionError);
  EXPECT_FALSE(service->isPublishing());

  // The next one goes out; then the fake loses it as a daemon that went away would.
  service->publishWithOptions(LSKNetServiceListenForConnections);
  ASSERT_TRUE(waitFor([&] { return delegate->published == 1; }));
  ASSERT_EQ(fake->publicationsOfType(LSKClassSessionServiceType).size(), 1u);
  // The service was made with port 0, so the record is compared with the port the service reports,
  // not a fixed number.
  EXPECT_EQ(fake->publicationsOfType(LSKClassSessionServiceType)[0].port, service->port());
  fake->failPublicationsOfType(LSKClassSessionServiceType, LSKNetServicesUnknownError);
  // The count includes the injected failure from the first publish.
  ASSERT_TRUE(waitFor([&] { return delegate->failures.size() == 2; }));
  EXPECT_FALSE(service->isPublishing());
  EXPECT_TRUE(fake->publications().empty());

  std::vector<Kind> kinds;
  for (const auto& event : fake->events()) kinds.push_back(event.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Failed, Kind::Published, Kind::Failed}));
}
