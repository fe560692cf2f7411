/*
 * Runs one discovery session from start to stop between two backend clients and asserts the
 * outcome of its steps. Recorder delegates count or keep what the services, the browser and the
 * beacon listener report. A step starts an asynchronous operation, lets the main loop run through
 * waitFor until a recorder shows the outcome, then tests what was recorded. The steps build on
 * each other: the browser and the listener stay active to the end, so their records also show the
 * later rename, the beacon's changes and the removals.
 */
#pragma once
// The scenario both discovery backends must pass: a teacher publishes the
// class-session service and the beacon; a student, through a client of its
// own, browses, resolves, connects, and follows the beacon as its flags and
// kind change; a second service of the same name is renamed, a third that
// may not be renamed fails; stopping removes each.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeacon.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeaconListener.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetService.h"
#include "platform/lessonarykit/discovery/LSKNetServiceBrowser.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"

namespace lsk_discovery_test {

inline std::string describe(const PFValue::Dictionary& d) { return LSKNetServicesErrorFromDictionary(d)->verboseDescription(); }

// Records what a service tells its delegate.
struct ServiceRecorder : LSKNetServiceDelegate {
  // Counts instead of flags, so that a callback delivered twice shows: the scenario expects
  // exactly one resolve and one stop.
  int published = 0;
  std::vector<PFValue::Dictionary> failures;
  // The shared pointers keep accepted connections alive as long as the recorder, so the teacher's
  // end is not dropped while the student dials.
  std::vector<std::shared_ptr<KXTRemoteConnection>> accepted;
  int resolved = 0;
  std::vector<PFValue::Dictionary> resolveFailures;
  int stopped = 0;
  void netServiceDidPublish(LSKNetService&) override { ++published; }
  void netServiceDidNotPublish(LSKNetService&, const PFValue::Dictionary& e) override { failures.push_back(e); }
  void netServiceDidAcceptConnection(LSKNetService&, std::shared_ptr<KXTRemoteConnection> c) override {
    accepted.push_back(std::move(c));
  }
  void netServiceDidResolveAddress(LSKNetService&) override { ++resolved; }
  void netServiceDidNotResolve(LSKNetService&, const PFValue::Dictionary& e) override { resolveFailures.push_back(e); }
  void netServiceDidStop(LSKNetService&) override { ++stopped; }
};

struct BrowserRecorder : LSKNetServiceBrowserDelegate {
  // Holds what is visible now, keyed by name: a find adds an entry, a removal erases it, and a
  // second find of the same name replaces the object. `removed` keeps the history instead.
  std::map<std::string, std::shared_ptr<LSKNetService>> present;
  std::vector<std::string> removed;
  std::vector<PFValue::Dictionary> failures;
  void netServiceBrowserDidFindService(LSKNetServiceBrowser&, const std::shared_ptr<LSKNetService>& s, bool) override {
    present[s->name()] = s;
  }
  void netServiceBrowserDidRemoveService(LSKNetServiceBrowser&, const std::shared_ptr<LSKNetService>& s, bool) override {
    present.erase(s->name());
    removed.push_back(s->name());
  }
  void netServiceBrowserDidNotSearch(LSKNetServiceBrowser&, const PFValue::Dictionary& e) override { failures.push_back(e); }
};

struct BeaconRecorder : LSKClassSessionBeaconListenerDelegate {
  // Grows with each report, so back() is the beacon's latest state and the earlier entries are its
  // history. It must not be empty when back() is called, which the scenario ensures by waiting for
  // the first report.
  std::vector<LSKClassSessionBeaconAdvertisement> observed;
  std::vector<std::string> lost;
  void beaconListenerDidObserveBeacon(LSKClassSessionBeaconListener&, const LSKClassSessionBeaconAdvertisement& a) override {
    observed.push_back(a);
  }
  void beaconListenerDidLoseBeacon(LSKClassSessionBeaconListener&, const std::string& name) override {
    lost.push_back(name);
  }
};

// The callbacks arrive while the main loop runs, so a predicate reads recorder state that changes
// during the wait. Callers wrap the call in ASSERT_TRUE, which ends the test function when the
// condition was not met.
inline bool waitFor(const std::function<bool()>& predicate) { return PFRunMainLoopUntil(predicate); }

// Makes a new object on each call, which is why the scenario compares with isEqual and not by
// pointer.
inline FWFControlSessionIdentifierRef scenarioSession() {
  return FWFControlSessionIdentifier::initWithString("8E8D1C4A-52D6-4C1B-9C2E-1D0B5E1F2A3B:17@192.0.2.20");
}

// `teacher` publishes, `student` looks; two clients of one backend kind.
// `timeout` is the resolve's own time-out.
inline void runDiscoveryScenario(const std::shared_ptr<LSKDiscoveryBackend>& teacher,
                                 const std::shared_ptr<LSKDiscoveryBackend>& student, double timeout) {
  const std::string name = "Scenario Class";
  auto serviceDelegate = std::make_shared<ServiceRecorder>();
  // Port 0 together with LSKNetServiceListenForConnections leaves the choice of port to the
  // listening side; the service must report the real one once published.
  auto service = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, name, 0, teacher);
  service->setDelegate(serviceDelegate);
  service->publishWithOptions(LSKNetServiceListenForConnections);
  // Waits for success or failure, so that a failure ends the wait at once and its text can be
  // printed. The streamed failures[0] is evaluated only when the assertion fails, that is, when
  // there is an entry.
  ASSERT_TRUE(waitFor([&] { return serviceDelegate->published > 0 || !serviceDelegate->failures.empty(); }));
  ASSERT_TRUE(serviceDelegate->failures.empty()) << describe(serviceDelegate->failures[0]);
  ASSERT_GT(service->port(), 0);
  EXPECT_EQ(service->name(), name);

  auto beacon = std::make_shared<LSKClassSessionBeacon>(teacher);
  beacon->startAdvertisingClassSessionWithIdentifier(scenarioSession());

  // The student finds the service, resolves it and connects to it.
  auto browserDelegate = std::make_shared<BrowserRecorder>();
  auto browser = std::make_shared<LSKNetServiceBrowser>(student);
  browser->setDelegate(browserDelegate);
  browser->searchForServicesOfTypeInDomain(LSKClassSessionServiceType, "");
  ASSERT_TRUE(waitFor([&] { return browserDelegate->present.count(name) > 0; }));
  // This is the student's own object, not the teacher's `service`. It was found by name and gets
  // its port and addresses from the resolve, so it needs a delegate of its own before that starts.
  auto found = browserDelegate->present[name];
  auto foundDelegate = std::make_shared<ServiceRecorder>();
  found->setDelegate(foundDelegate);
  found->resolveWithTimeout(timeout);
  ASSERT_TRUE(waitFor([&] { return foundDelegate->resolved > 0 || !foundDelegate->resolveFailures.empty(); }));
  ASSERT_EQ(foundDelegate->resolved, 1) << describe(foundDelegate->resolveFailures.at(0));
  EXPECT_EQ(found->port(), service->port());
  ASSERT_FALSE(found->addresses().empty());

  // Declared outside the callback, which fills them by reference later, while waitFor runs the
  // loop.
  std::shared_ptr<KXTRemoteConnection> dialled;
  PFErrorRef dialError;
  bool dialDone = false;
  KXTRemoteConnection::connectToHostPort(found->addresses().front(), static_cast<unsigned short>(found->port()), nullptr,
                                         [&](auto connection, PFErrorRef e) {
                                           dialled = connection;
                                           dialError = e;
                                           dialDone = true;
                                         });
  // The dialling end and the accepting end report separately and in no fixed order, so both are
  // awaited.
  ASSERT_TRUE(waitFor([&] { return dialDone && !serviceDelegate->accepted.empty(); }));
  ASSERT_TRUE(dialled) << dialError->verboseDescription();
  EXPECT_EQ(serviceDelegate->accepted.size(), 1u);

  // The beacon: the session, then new flags, then the invitation, all on one record.
  auto beaconDelegate = std::make_shared<BeaconRecorder>();
  auto listener = std::make_shared<LSKClassSessionBeaconListener>(student);
  listener->setDelegate(beaconDelegate);
  listener->start();
  ASSERT_TRUE(waitFor([&] { return !beaconDelegate->observed.empty(); }));
  // A copy, not a reference: later reports are pushed onto the same vector and may move its
  // elements, and first.sourceName is still needed at the end.
  const auto first = beaconDelegate->observed.back();
  EXPECT_EQ(first.kind, LSKClassSessionBeaconAdvertisement::Kind::ClassSession);
  ASSERT_TRUE(first.sessionIdentifier);
  EXPECT_TRUE(first.sessionIdentifier->isEqual(*scenarioSession()));
  EXPECT_EQ(first.flags, 0);
  EXPECT_EQ(first.IPAddress, scenarioSession()->leaderIP());

  // Flags change without a new start, and the listener must report the beacon again with the new
  // value.
  beacon->setFlags(3);
  ASSERT_TRUE(waitFor([&] { return beaconDelegate->observed.back().flags == 3; }));
  const auto invitationUUID = *PFUUID::fromString(LSKLessonaryServiceInvitationBeaconUUIDString);
  // Switches from session to invitation without a stop in between. The flags set before must carry
  // over as 3, and the source name must stay, so the listener sees one beacon change and not one
  // vanish and another appear.
  beacon->startAdvertisingWithUUIDIPAddress(invitationUUID, scenarioSession()->leaderIP());
  ASSERT_TRUE(waitFor([&] {
    return beaconDelegate->observed.back().kind == LSKClassSessionBeaconAdvertisement::Kind::Invitation;
  }));
  EXPECT_EQ(beaconDelegate->observed.back().UUID, invitationUUID);
  EXPECT_EQ(beaconDelegate->observed.back().flags, 3);
  EXPECT_EQ(beaconDelegate->observed.back().sourceName, first.sourceName);
  EXPECT_TRUE(beaconDelegate->lost.empty()) << "a start replaces what the beacon showed";

  // The same name again: renamed; and once more where renaming is not allowed: a collision.
  auto secondDelegate = std::make_shared<ServiceRecorder>();
  auto second = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, name, 0, teacher);
  second->setDelegate(secondDelegate);
  // Without LSKNetServiceNoAutoRename a taken name is no failure: the service publishes under the
  // next free name and name() returns that one.
  second->publishWithOptions(LSKNetServiceListenForConnections);
  ASSERT_TRUE(waitFor([&] { return secondDelegate->published > 0 || !secondDelegate->failures.empty(); }));
  ASSERT_TRUE(secondDelegate->failures.empty()) << describe(secondDelegate->failures[0]);
  EXPECT_EQ(second->name(), name + " #2");
  ASSERT_TRUE(waitFor([&] { return browserDelegate->present.count(name + " #2") > 0; }));

  auto thirdDelegate = std::make_shared<ServiceRecorder>();
  auto third = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, name, 0, teacher);
  third->setDelegate(thirdDelegate);
  third->publishWithOptions(LSKNetServiceListenForConnections | LSKNetServiceNoAutoRename);
  ASSERT_TRUE(waitFor([&] { return thirdDelegate->published > 0 || !thirdDelegate->failures.empty(); }));
  ASSERT_EQ(thirdDelegate->failures.size(), 1u);
  EXPECT_EQ(thirdDelegate->published, 0);
  // Domain and code are both compared, so a publish that failed for some other reason does not
  // pass for a collision.
  const auto collision = LSKNetServicesErrorFromDictionary(thirdDelegate->failures[0]);
  EXPECT_TRUE(collision->isErrorWithDomainCode(LSKNetServicesErrorDomain, LSKNetServicesCollisionError))
      << collision->verboseDescription();
  EXPECT_FALSE(third->isPublishing());

  // Stopping: the beacon goes, then each service.
  beacon->stopAdvertising();
  ASSERT_TRUE(waitFor([&] { return !beaconDelegate->lost.empty(); }));
  // Nothing had been lost before the stop, so the first entry must be this beacon, under the name
  // it was first seen with.
  EXPECT_EQ(beaconDelegate->lost.front(), first.sourceName);
  // Stopped while the second is still published, so the removal is seen to go by exact name and
  // not by the shared beginning "Scenario Class".
  service->stop();
  ASSERT_TRUE(waitFor([&] { return browserDelegate->present.count(name) == 0; }));
  EXPECT_EQ(browserDelegate->present.count(name + " #2"), 1u) << "only the stopped service goes";
  second->stop();
  ASSERT_TRUE(waitFor([&] { return browserDelegate->present.empty(); }));
  EXPECT_TRUE(serviceDelegate->failures.empty());
  // Tested after the last wait, so the loop has had time to deliver a repeated stop or a late
  // failure.
  EXPECT_EQ(serviceDelegate->stopped, 1);
}

}  // namespace lsk_discovery_test
