// The agenda library of the real mentorixd-varnix process on a temporary
// home, as the app reaches it through the daemon proxy: a new agenda shows
// in the descriptor stream and reads back; a client that sees another cloud
// container than the daemon ends the daemon with status 0.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/agenda_store/MXKObserveAgendaDescriptorsOperation.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "extension_host/tests/MXDDaemonProcess.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"

namespace {

// Collects the library's changes in order of arrival, which lets the test address them by index.
// Notifications with another name, and those whose dictionary yields no delta, are dropped without
// a failure, so a missing delta shows up as a time-out in the test.
class MXDAgendaDeltas : public KXTTaskOperationNotificationDelegate {
 public:
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>&,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override {
    if (name != MXKObserveAgendaDescriptorsNotificationName) return;
    if (auto delta = MXKAgendaDescriptorsDelta::initWithDictionary(userInfo)) deltas.push_back(delta);
  }
  std::vector<std::shared_ptr<MXKAgendaDescriptorsDelta>> deltas;
};

class MXDAgendaLibraryTest : public ::testing::Test {
 protected:
  // Sets up the test process, where the app-side proxy runs; the daemon is a process of its own
  // and installs its own primitives.
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  PFTestHome home_;
};

TEST_F(MXDAgendaLibraryTest, ANewAgendaIsStreamedAndReadBack) {
  MXDDaemonProcess daemon(home_.path(), "daemon");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = MXDConnectedProxy();

  // Nobody follows the library yet: the fetch lists it itself.
  auto unobserved = MXDPerform(proxy, std::make_shared<MXKFetchAgendasRequest>());
  EXPECT_EQ(unobserved->error(), nullptr) << PFVerboseDescription(unobserved->error());

  auto deltas = std::make_shared<MXDAgendaDeltas>();
  auto request = std::make_shared<MXKObserveAgendaDescriptorsRequest>();
  request->setHandlesNotifications(true);
  auto observe = proxy->operationForRequest(request);
  // The delegate is in place before the operation is queued, so the first delta cannot arrive
  // without a receiver.
  observe->setNotificationDelegate(deltas);
  // Queued without waiting for it to finish: the operation stays open while deltas arrive, until
  // the test cancels it further down.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(observe);
  // The first delta comes even though there is nothing to list. Waiting for it before creating an
  // agenda keeps the two apart: index 0 is the empty starting state, index 1 the addition.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !deltas->deltas.empty(); }, 10)) << daemon.log();
  EXPECT_TRUE(deltas->deltas.front()->isEmpty()) << "an empty library";

  auto create = std::make_shared<MXKCreateAgendaRequest>();
  create->setFileName("Lesson");
  auto created = MXDPerform(proxy, create);
  auto made = std::dynamic_pointer_cast<MXKCreateAgendaResultObject>(created->resultObject());
  ASSERT_TRUE(made && made->shallowAgendaDescriptor()) << PFVerboseDescription(created->error());
  const std::string identifier = made->shallowAgendaDescriptor()->agendaIdentifier();
  // The create result and the delta reach the client separately, so having the identifier does not
  // mean that the delta is there; the wait also makes index 1 valid.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return deltas->deltas.size() >= 2; }, 10)) << daemon.log();
  ASSERT_EQ(deltas->deltas[1]->additions().size(), 1u);
  EXPECT_EQ(deltas->deltas[1]->additions().front()->identifier(), identifier);
  EXPECT_EQ(deltas->deltas[1]->additions().front()->displayName(), "Lesson");

  auto fetch = std::make_shared<MXKFetchAgendasRequest>();
  // Asks for the new agenda alone, by the identifier from the create result, which ties the
  // create, the stream and the fetch to the same agenda.
  fetch->setAgendaIdentifiers(std::vector<std::string>{identifier});
  auto fetched = MXDPerform(proxy, fetch);
  auto agendas = std::dynamic_pointer_cast<MXKFetchAgendasResultObject>(fetched->resultObject());
  ASSERT_TRUE(agendas && agendas->agendasByIdentifier()) << PFVerboseDescription(fetched->error());
  EXPECT_EQ(agendas->agendasByIdentifier()->count(identifier), 1u);

  auto badName = std::make_shared<MXKCreateAgendaRequest>();
  // The name contains a separator and a parent step, so used as a path it would lead out of the
  // folder it is joined to.
  badName->setFileName("../outside");
  auto refused = MXDPerform(proxy, badName);
  ASSERT_NE(refused->error(), nullptr);
  EXPECT_EQ(refused->error()->code(), 2) << "a name that is no single path component";

  observe->cancel();
  // Cancelling does not finish the operation on the spot; the next fetch is meant to run without
  // an observer, so the end is awaited first.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return observe->isFinished(); }, 10));
  // With the observer gone the fetch lists the library again itself.
  auto unobservedAgain = MXDPerform(proxy, std::make_shared<MXKFetchAgendasRequest>());
  auto listedAgain = std::dynamic_pointer_cast<MXKFetchAgendasResultObject>(unobservedAgain->resultObject());
  // Stricter than the first fetch, which checked only for the absence of an error: here the result
  // must be present and contain the agenda.
  ASSERT_TRUE(listedAgain && listedAgain->agendasByIdentifier()) << PFVerboseDescription(unobservedAgain->error());
  EXPECT_EQ(listedAgain->agendasByIdentifier()->count(identifier), 1u);
  // The outcome is not checked, because the daemon may end its process before it answers; the exit
  // status tells whether the quit worked.
  MXDPerform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
  EXPECT_EQ(daemon.waitForExitStatus(), 0);
}

TEST_F(MXDAgendaLibraryTest, AnotherCloudContainerEndsTheDaemonWithStatusZero) {
  MXDDaemonProcess daemon(home_.path(), "daemon");
  ASSERT_TRUE(daemon.waitUntilListening()) << daemon.log();
  auto proxy = MXDConnectedProxy();
  // No cloud account on this home: the daemon has no container either.
  auto agreed = MXDPerform(proxy, std::make_shared<MXKResolveUbiquityContainerDifferencesRequest>());
  // The request names no container, which agrees with the daemon's own state. The daemon must
  // survive this one, as the next request uses the same proxy.
  EXPECT_EQ(agreed->error(), nullptr) << PFVerboseDescription(agreed->error());

  auto other = std::make_shared<MXKResolveUbiquityContainerDifferencesRequest>();
  // Any container differs from none, so this URL alone creates the disagreement.
  other->setUbiquityContainerURL(PFURL::fileURLWithPath("/elsewhere/Container", true));
  auto ended = MXDPerform(proxy, other);
  ASSERT_NE(ended->error(), nullptr) << "the connection ends with the daemon";
  // Waiting for the exit before reading the log means that everything the daemon wrote is there to
  // be searched.
  EXPECT_EQ(daemon.waitForExitStatus(), 0);
  // Status 0 is also how a quit request ends the daemon, so the logged line is what shows that the
  // disagreement was the cause.
  EXPECT_NE(daemon.log().find("Lessonary and mentorixd disagree on ubiquity containers. Tearing down mentorixd."),
            std::string::npos)
      << daemon.log();
}

}  // namespace
