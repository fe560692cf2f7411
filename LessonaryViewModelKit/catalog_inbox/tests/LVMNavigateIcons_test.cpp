// The icon of an app of the Navigate picker that neither its record nor
// this computer has: fetched from the device of a student of the class that
// has the app installed, through the real daemon.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMConcreteNavigationItemViewModelProvider.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKGradekitContextNode.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFNotificationCenter.h"

namespace lvm_navigate_icons_test {

// Initialising a namespace-scope constant runs the configuration before main starts the tests, so
// it is in place before a fixture is set up. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool kNavigateIconsDaemonConfigured = mxk_configureTestDaemon();

// Publishes the apps a test gives it.
class FixedApplications : public PFObject, public PFObservable, public LVMGradekitApplicationProviding {
 public:
  // Returns a reference to the public vector below. Assigning that vector announces nothing to
  // observers, so a test fills it before it builds a tree from this provider.
  const std::vector<std::shared_ptr<LVMGradekitEnabledApplication>>& gradekitApplications() const override {
    return applications;
  }
  PFObservable& observable() override { return *this; }
  std::vector<std::shared_ptr<LVMGradekitEnabledApplication>> applications;
};

// Builds an app with a main context and one lesson below it, so that it has somewhere to navigate
// to. The platform number is the caller's, which lets two apps differ in the kind of device they
// are for.
std::shared_ptr<LVMGradekitEnabledApplication> application(const std::string& bundleIdentifier, const std::string& name,
                                                             std::uint64_t platform) {
  auto root = std::make_shared<GKTContext>(2, "main", name);
  auto lesson = std::make_shared<GKTContext>(10, "l1", "Lesson 1");
  lesson->setIdentifierPath({"l1"});
  MXKGradekitContextNode node(root, std::vector<std::shared_ptr<MXKGradekitContextNode>>{
                                        std::make_shared<MXKGradekitContextNode>(lesson, std::nullopt)});
  return std::make_shared<LVMConcreteGradekitEnabledApplication>(
      node, MXKApplication::initWithShortVersionString(bundleIdentifier, name, "1.0", nullptr, platform, std::nullopt));
}

class LVMNavigateIconsTest : public LSAAppTest {};


TEST_F(LVMNavigateIconsTest, AnAppIconComesFromAStudentDeviceThatHasTheApp) {
  auto devices = devicesOfProfiles(1);
  auto& profile = devices[0].configuration.profile;
  // The apps made below use platform 1 for a match with this device and 2 for a mismatch, so the
  // test means nothing if the profile has another number.
  ASSERT_EQ(profile.platform, 1);
  // The app has to be in the profile before enrollClass is given the devices, since the daemon
  // learns of it from there.
  profile.installedApplications.push_back({"com.example.chemistry", "4.2", "42", "Chemistry"});
  enrollClass({.folder = "navigate-icons",
               .courseName = "Science",
               .devices = devices,
               .studentRecord = [](const std::string& identifier, std::size_t) {
                 auto student = std::make_shared<MXKStudent>(identifier);
                 student->setGivenName("Ada");
                 student->setFamilyName("Icon");
                 return student;
               }});
  // A fatal failure inside a helper returns only from that helper, so the test checks for one
  // itself before it relies on the class.
  if (HasFatalFailure()) return;
  auto session = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(proxy, courseIdentifier);
  activateClass();
  joinClass();
  if (HasFatalFailure()) return;
  // The member's list of installed apps arrives from the device some time after the join. A tree
  // made before that would find no member to ask for Chemistry's icon.
  ASSERT_TRUE(waitWhileNotifying([&] {
    auto members = session->classMembers();
    return members.size() == 1 && members[0]->installedApplicationVersionByBundleIdentifier().contains("com.example.chemistry");
  }));

  auto apps = std::make_shared<FixedApplications>();
  // Algebra is on no device; Chemistry is, for tablets; the same app for
  // desktops is not.
  apps->applications = {application("com.example.algebra", "Algebra", 1),
                        application("com.example.chemistry", "Chemistry", 1),
                        application("com.example.chemistry.desk", "Desk Chemistry", 2)};
  // A node made without a daemon proxy asks no device (and keeps the main
  // loop free) until it is given one.
  auto waiting = LVMConcreteGradekitNavigationItemViewModel::makeWithGradekitApplication(apps->applications[1],
                                                                                       session->classMembers(), nullptr);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(waiting->icon(), nullptr);

  std::vector<std::pair<std::int64_t, PFValue>> posted;
  auto observation = PFNotificationCenter::defaultCenter().addObserverForName(
      LVMNavigationItemViewModelDidChangeNotification, nullptr, nullptr, [&](const PFNotification& notification) {
        posted.emplace_back(*notification.userInfo.at(LVMNavigationItemViewModelChangeKey).integerValue(),
                            notification.userInfo.at(LVMNavigationItemViewModelPathKey));
      });
  auto tree = LVMConcreteNavigationItemViewModelProvider::make({.gradekitApplicationProvider = apps},
                                                              session->classMembers(), proxy);
  std::vector<std::string> titles;
  for (const auto& root : tree->children()) titles.push_back(root->title());
  // The Brovia root is there although no bookmark provider was given, and it sorts among the apps
  // by title. That puts Chemistry at index 2, the index used for the node and for the posted path
  // below.
  ASSERT_EQ(titles, (std::vector<std::string>{"Algebra", "Brovia", "Chemistry", "Desk Chemistry"}));
  auto chemistry = std::dynamic_pointer_cast<LVMConcreteGradekitNavigationItemViewModel>(tree->children()[2]);
  ASSERT_TRUE(chemistry);
  // The member to ask is already chosen when the tree is made, but the icon is fetched
  // asynchronously, so it is still null until the main loop runs.
  EXPECT_EQ(chemistry->icon(), nullptr);
  EXPECT_EQ(chemistry->classMemberPossessingApplication(), session->classMembers()[0]);

  ASSERT_TRUE(waitWhileNotifying([&] { return chemistry->icon() != nullptr; }));
  ASSERT_EQ(posted.size(), 1u);
  // Change 0 is the icon change, and the path holds the index of the node among the roots: [2] for
  // Chemistry.
  EXPECT_EQ(posted[0], (std::pair<std::int64_t, PFValue>{0, PFValue::array({2})}));
  // Running the loop until idle gives a wrong icon for the other apps, or a second notification,
  // the chance to turn up before the checks that there is none.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(tree->children()[0]->icon(), nullptr) << "an app on no device keeps no icon";
  EXPECT_EQ(tree->children()[3]->icon(), nullptr) << "another platform's app is not this device's";
  EXPECT_EQ(posted.size(), 1u);

  // Giving the node a proxy is enough to start the request it held back; the node isn't rebuilt.
  waiting->setDaemonProxy(proxy);
  ASSERT_TRUE(waitWhileNotifying([&] { return waiting->icon() != nullptr; }));

  // Known now to this computer's application cache, the icon stays though
  // no member is there to ask.
  auto later = LVMConcreteNavigationItemViewModelProvider::make({.gradekitApplicationProvider = apps}, {}, proxy);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // The member list passed to this tree is empty, so the icon can't have come from a device this
  // time. Index 2 is Chemistry again because the apps are the same.
  EXPECT_NE(later->children()[2]->icon(), nullptr);
}

}  // namespace lvm_navigate_icons_test
