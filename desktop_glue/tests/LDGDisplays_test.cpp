/*
 * Tests display objects, change events and mirroring against a scripted display service. Tests
 * edit the entries of services_ in place, reconfigure then delivers a change with the given flags,
 * and failNext makes a named step fail. A change passes through the shared configuration manager
 * to the publishers, which filter it by event kind before calling their sinks; the primitives hand
 * their sinks display objects instead of bare identifiers. Editing an entry announces nothing by
 * itself, so the edit comes first and the reconfiguration after it. Since the manager is shared,
 * handler counts are compared with the count at the start of the test.
 */
#include "desktop_glue/LDGConcreteDisplay.h"
#include "desktop_glue/LDGConcreteDisplayPrimitives.h"
#include "desktop_glue/LDGDisplayConfigurationPublisher.h"
#include "desktop_glue/LDGGlobalDisplayConfigurationManager.h"
#include "desktop_glue/tests/LDGGlueTestSupport.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
using LDGDisplaysTest = LDGGlueTest;

// Which of the four event kinds (0 any, 1 added, 2 removed, 3 unmirrored,
// and an unknown 7) a change with these flags reaches.
TEST_F(LDGDisplaysTest, ChangeFlagsReachOnlyTheEventsTheyName) {
  struct Case {
    std::uint32_t flags;
    std::vector<long> reached;
  };
  // 0x11 and 0x801 are 0x10 and 0x800 with the begin bit 0x01 added, and that bit silences even
  // kind 0. 0x30 has two event bits, so one change reaches both added and removed. 0x1000 names
  // none of the specific kinds and reaches kind 0 alone; the unknown kind 7 is in no row.
  const Case cases[] = {
      {0x11, {}},                // begin configuration wins over added
      {0x10, {0, 1}},
      {0x30, {0, 1, 2}},
      {0x800, {0, 3}},
      {0x1000, {0}},
      {0x801, {}},
  };
  for (const auto& entry : cases) {
    std::vector<std::pair<long, DFDisplayID>> delivered;
    // Releasing a publisher ends its subscription, so they are held here until the change has been
    // delivered. They go at the end of each row, before the list their sinks write to, because
    // they are declared after it.
    std::vector<std::shared_ptr<LDGDisplayConfigurationPublisher>> publishers;
    for (long event : {0L, 1L, 2L, 3L, 7L}) {
      publishers.push_back(LDGDisplayConfigurationPublisher::publisherWithEventSinkBlock(
          event, [&delivered, event](DFDisplayID display) { delivered.emplace_back(event, display); }));
    }
    services_->reconfigure(2, entry.flags);
    std::vector<long> reached;
    for (const auto& [event, display] : delivered) {
      EXPECT_EQ(display, 2u);
      reached.push_back(event);
    }
    // Publishers are not called in a defined order, so only the set of kinds reached is compared.
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, entry.reached) << "flags " << entry.flags;
  }
}

TEST_F(LDGDisplaysTest, ASinkMayCancelItsOwnAndOtherSubscriptionsDuringTheFanOut) {
  auto& manager = LDGGlobalDisplayConfigurationManager::shared();
  const std::size_t before = manager.handlerCount();
  int firstCalls = 0, secondCalls = 0;
  // The sinks capture these pointers by reference before they are filled in. That works because no
  // change is delivered until both have been assigned.
  std::shared_ptr<LDGDisplayConfigurationPublisher> first, second;
  auto cancelBoth = [&](DFDisplayID) {
    ++firstCalls;
    first->cancel();
    second->cancel();
  };
  auto countSecond = [&](DFDisplayID) {
    ++secondCalls;
    first->cancel();
    second->cancel();
  };
  first = LDGDisplayConfigurationPublisher::publisherWithEventSinkBlock(0, cancelBoth);
  second = LDGDisplayConfigurationPublisher::publisherWithEventSinkBlock(0, countSecond);
  EXPECT_EQ(manager.handlerCount(), before + 2);
  services_->reconfigure(1, kDFDisplayMovedFlag);
  // Whichever ran first cancelled the other before its turn.
  EXPECT_EQ(firstCalls + secondCalls, 1);
  // Both subscriptions are gone, including the one whose own sink was running when it cancelled
  // itself.
  EXPECT_EQ(manager.handlerCount(), before);
  services_->reconfigure(1, kDFDisplayMovedFlag);
  EXPECT_EQ(firstCalls + secondCalls, 1);

  // Cancelling twice removes once; releasing an uncancelled one removes it.
  auto kept = LDGDisplayConfigurationPublisher::publisherWithEventSinkBlock(1, nullptr);
  auto released = LDGDisplayConfigurationPublisher::publisherWithEventSinkBlock(1, nullptr);
  // A publisher without a sink still takes up a handler slot.
  EXPECT_EQ(manager.handlerCount(), before + 2);
  kept->cancel();
  kept->cancel();
  EXPECT_TRUE(kept->isCanceled());
  EXPECT_EQ(manager.handlerCount(), before + 1);
  released.reset();
  EXPECT_EQ(manager.handlerCount(), before);
}

TEST_F(LDGDisplaysTest, TheManagerFollowsTheDisplayServicesAndARegistrationFailureIsOnlyLogged) {
  auto other = std::make_shared<DFFakeDisplayServices>();
  other->failNext("register", 1001);
  auto manager = LDGGlobalDisplayConfigurationManager::newManager(other);
  // The manager is created even though registering failed, and no registration is left behind on
  // the service.
  EXPECT_EQ(other->registrationCount(), 0u);
  // Released here so that destroying a manager whose registration failed is exercised as well.
  manager.reset();

  int calls = 0;
  auto publisher = LDGDisplayConfigurationPublisher::publisherWithEventSinkBlock(0, [&](DFDisplayID) { ++calls; });
  services_->reconfigure(1, kDFDisplayMovedFlag);
  EXPECT_EQ(calls, 1);
  // With a null last argument the callback has no manager to pass the change to, so the subscriber
  // above is not called and the count stays at 1.
  LDGGlobalDisplayConfigurationManager::displayReconfigurationCallback(1, kDFDisplayMovedFlag, nullptr);
  EXPECT_EQ(calls, 1);
}

TEST_F(LDGDisplaysTest, DisplaysAreEqualByIdentifierAndExactClass) {
  // It adds nothing to its base, so a difference in the comparisons below can come only from the
  // class itself.
  class LDGTestDisplaySubclass : public LDGConcreteDisplay {
   public:
    using LDGConcreteDisplay::LDGConcreteDisplay;
  };
  auto one = LDGConcreteDisplay::displayWithDisplayIdentifier(2);
  auto again = LDGConcreteDisplay::displayWithDisplayIdentifier(2);
  auto sub = std::make_shared<LDGTestDisplaySubclass>(2);
  // Each call makes a new object, so displays have to be compared with isEqual and not by pointer.
  EXPECT_NE(one, again);
  EXPECT_TRUE(one->isEqual(*again));
  EXPECT_EQ(one->hash(), again->hash());
  // The identifier is built from the class name and the display number, so equal displays share
  // it.
  EXPECT_EQ(one->identifier(), "LDGConcreteDisplay-2");
  EXPECT_EQ(again->identifier(), one->identifier());
  // Tried from both sides, because an equality that accepted subclasses in one direction only
  // would not be symmetric.
  EXPECT_FALSE(one->isEqual(*sub));
  EXPECT_FALSE(sub->isEqual(*one));
  EXPECT_FALSE(one->isEqual(*LDGConcreteDisplay::displayWithDisplayIdentifier(1)));
  EXPECT_EQ(one->title(), "Classroom Projector");
  EXPECT_EQ(one->frame(), (PFRect{{1440, 0}, {1920, 1080}}));
  EXPECT_TRUE(one->isConnected());
  EXPECT_EQ(one->description(),
            "<LDGConcreteDisplay: displayIdentifier=2, frame={{1440, 0}, {1920, 1080}}, connected=1, mirroring=0, "
            "mainDisplay=0, containsMainAppWindow=0>");
}

TEST_F(LDGDisplaysTest, ADisplayWithoutAScreenHasNoTitleNoScreenAndNoAppWindow) {
  // The list counts from 0 and the identifiers from 1, so entry 1 is display 2.
  services_->displays()[1].active = false;  // online, not shown: no screen
  auto display = LDGConcreteDisplay::displayWithDisplayIdentifier(2);
  EXPECT_EQ(display->screen(), nullptr);
  EXPECT_EQ(display->title(), "");
  services_->displays()[1].active = true;
  EXPECT_EQ(display->title(), "Classroom Projector");  // nothing was cached while it had no screen
  services_->displays()[1].name = "Renamed";
  EXPECT_EQ(display->title(), "Classroom Projector");  // cached once read

  // The window covers x from 100 to 900, while display 2 begins at 1440, so display 1 alone
  // contains it.
  auto mainWindow = appWindow({{100, 100}, {800, 600}});
  DFApplication::shared().setMainWindow(mainWindow);
  EXPECT_TRUE(LDGConcreteDisplay::displayWithDisplayIdentifier(1)->containsMainAppWindow());
  EXPECT_FALSE(display->containsMainAppWindow());
  DFApplication::shared().setMainWindow(nullptr);
  EXPECT_FALSE(LDGConcreteDisplay::displayWithDisplayIdentifier(1)->containsMainAppWindow());
}

TEST_F(LDGDisplaysTest, ConnectedFollowsScreenParameterChangesAndAnnouncesOnlyRealChanges) {
  auto display = LDGConcreteDisplay::displayWithDisplayIdentifier(2);
  std::vector<bool> seen;
  // The observer asks the display instead of reading the change, so seen shows that the new value
  // is already in place when the announcement arrives.
  auto observation = display->addObserver("connected", PFKeyValueObservingOptionNew,
                                          [&](const PFKeyValueChange&) { seen.push_back(display->isConnected()); });
  services_->reconfigure(2, kDFDisplayMovedFlag);  // still active
  services_->displays()[1].active = false;
  services_->reconfigure(2, kDFDisplayBeginConfigurationFlag);  // no screen-parameter change yet
  EXPECT_TRUE(seen.empty());
  // The entry went inactive earlier, but the display notices only with this change. Going from
  // true to false gives one announcement; the move above, which left the display active, gave
  // none.
  services_->reconfigure(2, kDFDisplayRemoveFlag);
  EXPECT_EQ(seen, std::vector<bool>{false});
}

TEST_F(LDGDisplaysTest, EndingMirroringConfiguresTheSessionAndTheUnmirrorEventBringsAnEqualDisplay) {
  services_->displays()[1].inMirrorSet = true;
  services_->displays()[1].mirroringShown = true;
  LDGConcreteDisplayPrimitives primitives;
  auto displays = primitives.systemDisplays();
  ASSERT_EQ(displays.size(), 2u);
  auto projector = std::dynamic_pointer_cast<LDGConcreteDisplay>(displays[1]);
  ASSERT_TRUE(projector->isMirroring());

  std::vector<std::shared_ptr<MXKDisplay>> unmirrored;
  auto subscription = primitives.displayUnmirrorPublisherWithSinkBlock(
      [&](const std::shared_ptr<MXKDisplay>& display) { unmirrored.push_back(display); });
  projector->endMirroring();
  // One configuration wraps the step: begin, set what display 2 mirrors to 0, complete. The test
  // sends no change of its own, so the unmirror event counted next results from completing the
  // configuration.
  EXPECT_EQ(services_->calls(), (std::vector<std::string>{"begin", "mirror 2 0", "complete 1"}));
  ASSERT_EQ(unmirrored.size(), 1u);
  // The sink receives a display made for the event, so it is matched by equality and not by
  // pointer.
  EXPECT_TRUE(std::dynamic_pointer_cast<LDGConcreteDisplay>(unmirrored[0])->isEqual(*projector));
  EXPECT_FALSE(projector->isMirroring());

  // Not mirroring (in a set without showing the mirror counts as not): no configuration.
  services_->clearCalls();
  services_->displays()[1].inMirrorSet = true;
  projector->endMirroring();
  EXPECT_TRUE(services_->calls().empty());

  // A failing step stops there; the configuration is cancelled after a begun one fails.
  services_->displays()[1].mirroringShown = true;
  struct Case {
    const char* step;
    std::vector<std::string> calls;
  };
  // When begin itself fails there is no configuration to cancel, so the log ends there. From the
  // mirror step on a configuration is open, and a failure has to close it with cancel.
  const Case failures[] = {{"begin", {"begin"}},
                           {"mirror", {"begin", "mirror 2 0", "cancel"}},
                           {"complete", {"begin", "mirror 2 0", "complete 1", "cancel"}}};
  for (const auto& failure : failures) {
    services_->clearCalls();
    services_->failNext(failure.step, 1004);
    projector->endMirroring();
    EXPECT_EQ(services_->calls(), failure.calls) << failure.step;
  }
  // The single event is still the one from the successful run. A failed attempt announces nothing
  // and leaves the display mirroring, which is also what lets each row start from the same state.
  EXPECT_EQ(unmirrored.size(), 1u);
  EXPECT_TRUE(projector->isMirroring());
}

TEST_F(LDGDisplaysTest, SystemDisplaysListAtMost32AndNoneWhenTheListFails) {
  std::vector<DFFakeDisplayServices::Display> many;
  for (DFDisplayID identifier = 1; identifier <= 40; ++identifier)
    many.push_back(display(identifier, {{0, 0}, {800, 600}}, "Display", identifier == 1));
  services_->setDisplays(many);
  LDGConcreteDisplayPrimitives primitives;
  auto displays = primitives.systemDisplays();
  // Of the displays 1 to 40 the first 32 are kept in order, so the last one returned is number 32.
  ASSERT_EQ(displays.size(), 32u);
  EXPECT_EQ(displays.back()->identifier(), "LDGConcreteDisplay-32");
  services_->failNext("list", 1001);
  EXPECT_TRUE(primitives.systemDisplays().empty());
}

TEST_F(LDGDisplaysTest, ConnectionSinksGetDisplaysAndAppWindowMovesReachTheirSubscription) {
  auto window = appWindow({{100, 100}, {400, 300}});
  LDGConcreteDisplayPrimitives primitives;
  std::vector<std::string> events;
  // The order among subscriptions is not defined: each step's events sorted.
  auto step = [&events] {
    auto taken = std::move(events);
    // A moved-from vector has an unspecified value, so it is emptied explicitly before the next
    // step collects into it.
    events.clear();
    std::sort(taken.begin(), taken.end());
    return taken;
  };
  auto added = primitives.displayConnectionPublisherWithSinkBlock(
      [&](const std::shared_ptr<MXKDisplay>& display) { events.push_back("added " + display->identifier()); });
  auto removed = primitives.displayDisconnectionPublisherWithSinkBlock(
      [&](const std::shared_ptr<MXKDisplay>& display) { events.push_back("removed " + display->identifier()); });
  auto any = primitives.displayConfigurationChangePublisherWithSinkBlock([&] { events.push_back("changed"); });
  auto moved = primitives.appWindowDisplayChangePublisher([&] { events.push_back("window moved"); });
  services_->reconfigure(2, kDFDisplayAddFlag);
  EXPECT_EQ(step(), (std::vector<std::string>{"added LDGConcreteDisplay-2", "changed"}));
  // The window goes from x 100 on display 1 to x 1600, inside display 2, which spans 1440 to 3360.
  window->setFrameDisplay({{1600, 100}, {400, 300}}, false);
  // Drains the main loop so that a notice queued by the move has arrived before the events are
  // read.
  PFRunMainLoopUntilIdle();
  EXPECT_EQ(step(), (std::vector<std::string>{"window moved"}));
  services_->reconfigure(2, kDFDisplayRemoveFlag);
  EXPECT_EQ(step(), (std::vector<std::string>{"changed", "removed LDGConcreteDisplay-2"}));
}
}  // namespace
