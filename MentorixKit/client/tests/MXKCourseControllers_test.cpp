// The course controllers' failure paths against a fake daemon, and the
// stored order of classes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/client/MXKCourseController.h"
#include "MentorixKit/client/MXKDeviceGroupsController.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/client/MXKUserDefaultBackedOrderPersister.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "platform/kestrix/KXTError.h"

namespace course_controllers_test {

using mxk_client_test::FakeDaemon;
using mxk_client_test::FakeTask;
using CourseControllersTest = mxk_client_test::ClientTest;

// Drives the course list, single course and device group controllers through a real proxy against
// an in-process fake daemon, and checks the order persister directly against the user defaults.
// Handlers are installed before the proxy connects, because the controllers fetch as soon as they
// are created. A test then turns the main run loop until a result shows, or sends a barrier
// request to show that no further request went out. Handlers capture the test's locals by
// reference, so changing a local changes the daemon's next answer.
constexpr const char* kOrderKey = "LSOrderedCourseIdentifiersUserDefaultsKey";

TEST_F(CourseControllersTest, FailedFetchesKeepWhatWasThere) {
  auto daemon = FakeDaemon::make();
  int fetches = 0;
  // Both controllers send this same request class, so one handler serves them and the counter sums
  // their fetches.
  daemon->handlers["MXKFetchCoursesRequest"] = [&](FakeTask& task) {
    ++fetches;
    task.endOperationWithError(PFError::errorWithDomain("test", 1));
  };
  auto proxy = daemon->connectProxy();
  auto all = MXKConcreteAllCoursesController::initWithDaemonProxy(proxy);
  auto identifier = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
  ASSERT_NE(identifier, nullptr);
  auto controller = MXKCourseController::initWithDaemonProxyCourseIdentifier(proxy, identifier);
  // One fetch comes from the list controller and one from the single course controller. The
  // counter is what the test waits on, since a failed fetch leaves nothing to see in either
  // controller.
  ASSERT_TRUE(runUntil([&] { return fetches == 2; }));
  // The count rises before the error is sent back, so a round trip is needed to let both errors
  // arrive before the state is read.
  barrier(proxy);
  EXPECT_FALSE(all->didFinishFetch()) << "a failed first fetch does not finish";
  EXPECT_FALSE(all->deepCourses().has_value());
  EXPECT_EQ(controller->course(), nullptr);
  // No identifier: nothing is asked and the record is cleared.
  controller->setCourseIdentifier(nullptr);
  // A fetch started by the setter would reach the daemon ahead of the barrier's own request, so a
  // count still at 2 afterwards means none was sent.
  barrier(proxy);
  EXPECT_EQ(fetches, 2);
  EXPECT_EQ(controller->course(), nullptr);
}

TEST_F(CourseControllersTest, OrderIsStoredAsStrings) {
  auto defaults = MXK::P()->userDefaults();
  ASSERT_NE(defaults, nullptr);
  MXKUserDefaultBackedOrderPersister persister;
  // A null value clears the key, so an order left from elsewhere cannot influence the first read.
  defaults->setObjectForKey(PFValue(), kOrderKey);
  EXPECT_TRUE(persister.orderedIdentifiers().empty()) << "nothing stored reads as an empty order";

  auto a = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 11);
  auto b = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 12);
  ASSERT_TRUE(a && b);
  // b goes first although its number is higher (12 against 11), so a persister that sorted its
  // input would fail the checks below.
  persister.setOrderedIdentifiers({b, a});
  auto stored = defaults->objectForKey(kOrderKey);
  ASSERT_NE(stored.arrayValue(), nullptr);
  ASSERT_EQ(stored.arrayValue()->size(), 2u);
  EXPECT_EQ(*(*stored.arrayValue())[0].stringValue(), b->stringValue());
  auto read = persister.orderedIdentifiers();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(read[0]->isEqual(*b));
  EXPECT_TRUE(read[1]->isEqual(*a));

  // Storing an empty order removes the value.
  persister.setOrderedIdentifiers({});
  EXPECT_TRUE(defaults->objectForKey(kOrderKey).isNull());
  EXPECT_TRUE(persister.orderedIdentifiers().empty());

  // A list with anything but strings reads as no order at all.
  defaults->setObjectForKey(PFValue(PFValue::Array{PFValue(a->stringValue()), PFValue(std::int64_t{3})}), kOrderKey);
  // The valid string of a does not survive beside the number 3: the list is read whole or not at
  // all.
  EXPECT_TRUE(persister.orderedIdentifiers().empty());
  defaults->setObjectForKey(PFValue(), kOrderKey);
}

TEST_F(CourseControllersTest, DeviceGroupsFollowTheCourseRecord) {
  auto daemon = FakeDaemon::make();
  auto identifier = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 2);
  std::vector<std::string> deviceGroups;
  daemon->handlers["MXKFetchCoursesRequest"] = [&](FakeTask& task) {
    MXKCourse::Fields fields;
    fields.identifier = identifier;
    fields.name = "Shared carts";
    fields.deviceGroupIdentifiers = deviceGroups;
    MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse> courses;
    courses[identifier] = std::make_shared<MXKCourse>(fields);
    auto result = std::make_shared<MXKFetchCoursesResultObject>();
    result->setCoursesByIdentifier(std::move(courses));
    task.endOperationWithResultObject(result);
  };
  daemon->handlers["MXKFetchDeviceGroupsRequest"] = [&](FakeTask& task) {
    std::map<std::string, std::shared_ptr<MXKDeviceGroup>> groups;
    // value_or returns a list of its own, which the loop keeps alive after the temporary request
    // pointer is gone. A request without identifiers gives an empty loop.
    for (const auto& name : task.requestAs<MXKFetchDeviceGroupsRequest>()->deviceGroupIdentifiers().value_or(
             std::vector<std::string>{})) {
      auto group = std::make_shared<MXKDeviceGroup>();
      group->setIdentifier(name);
      groups[name] = group;
    }
    auto result = std::make_shared<MXKFetchDeviceGroupsResultObject>();
    result->setDeviceGroupsByIdentifier(std::move(groups));
    task.endOperationWithResultObject(result);
  };
  auto proxy = daemon->connectProxy();
  auto controller = MXKDeviceGroupsController::initWithDaemonProxyCourseIdentifier(proxy, identifier);
  ASSERT_TRUE(runUntil([&] { return controller->courseController()->course() != nullptr; }));
  // The course record has just arrived with no groups; the round trip gives a wrongly sent group
  // request time to be counted.
  barrier(proxy);
  EXPECT_TRUE(controller->deviceGroups().empty());
  EXPECT_EQ(daemon->count("MXKFetchDeviceGroupsRequest"), 0u) << "no device groups, no request";

  deviceGroups = {"cart-1", "cart-2"};
  // Changing the local alone tells the controller nothing. The notification makes it fetch the
  // course again, the new record names two groups, and those are then fetched.
  daemon->post(MXKCoursesDidChangeNotificationName);
  ASSERT_TRUE(runUntil([&] { return controller->deviceGroups().size() == 2; }));
  EXPECT_NE(controller->deviceGroupWithIdentifier("cart-2"), nullptr);
}

}  // namespace course_controllers_test
