// The globals and the registry as the app uses them: through the stand-in
// app, which sets up both libraries.
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"

#include <gtest/gtest.h>

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboardMakers.h"
#include "LessonaryViewModelKit/foundation/globals/MXKMentorixDaemonProxyAdditions.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "app/LSAStandInApp.h"
#include "platform/foundation/PFBundle.h"

namespace {

// A service of a module above foundation, which these tests cannot include:
// an object of its own that the registry holds under the entry's type and
// never looks into, so identities can be compared.
template <class Service>
std::shared_ptr<Service> opaqueService() {
  auto owner = std::make_shared<char>(0);
  return std::shared_ptr<Service>(owner, reinterpret_cast<Service*>(owner.get()));
}

// Hands in makers of the teacher view model and its button for the test's
// life, as the classes module does, and puts back what was there. The
// button's maker reads the teacher view model through its getter.
class ScopedTeacherMakers {
 public:
  ScopedTeacherMakers() : saved_(LVMWhiteboardMakers::handedIn()) {
    auto& makers = LVMWhiteboardMakers::handedIn();
    makers.mentorixViewModel = [this](LVM::Whiteboard& whiteboard) {
      ++made;
      proxyOfViewModel = whiteboard.daemonProxy();
      return opaqueService<LVMMentorixViewModel>();
    };
    makers.mentorixButtonViewModel = [this](LVM::Whiteboard& whiteboard) {
      ++made;
      viewModelOfButton = whiteboard.mentorixViewModel();
      return opaqueService<LVMMentorixButtonViewModel>();
    };
  }
  ~ScopedTeacherMakers() { LVMWhiteboardMakers::handedIn() = saved_; }
  int made = 0;
  std::shared_ptr<MXKMentorixDaemonProxy> proxyOfViewModel;
  std::shared_ptr<LVMMentorixViewModel> viewModelOfButton;

 private:
  LVMWhiteboardMakers saved_;
};

class LVMGlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = LSAStandInApp::make();
    app_->start();
  }
  std::shared_ptr<LSAStandInApp> app_;
};

TEST_F(LVMGlobalsTest, SetUpKeepsTheAppsPrimitivesAndStartsAnEmptyRegistry) {
  EXPECT_EQ(LVM::P(), std::static_pointer_cast<LVMPrimitives>(app_));
  EXPECT_EQ(LVM::P()->appStatePrimitives()->appName(), "Lessonary");
  const auto first = LVM::WB();
  EXPECT_EQ(LVM::WB(), first);

  auto other = LSAStandInApp::make({.appName = "Other", .isLandscape = false, .setsUpModelLibrary = false});
  other->start();
  EXPECT_EQ(LVM::P()->appStatePrimitives()->appName(), "Other");
  EXPECT_NE(LVM::WB(), first);
}

TEST_F(LVMGlobalsTest, EntriesAreMadeOnceAndShareTheOneDaemonProxy) {
  auto whiteboard = LVM::WB();
  // The courses controller, read first, makes the proxy through its entry.
  auto courses = whiteboard->coursesController();
  ASSERT_NE(courses, nullptr);
  auto proxy = whiteboard->daemonProxy();
  EXPECT_EQ(courses->daemonProxy(), proxy);
  EXPECT_EQ(whiteboard->activeCourseIdentifierController()->daemonProxy(), proxy);
  EXPECT_EQ(whiteboard->coursesController(), courses);
  EXPECT_EQ(whiteboard->daemonProxy(), proxy);
  // For the app's bundle.
  EXPECT_EQ(proxy->lessonaryAppBundleURL()->path(), PFBundle::mainBundle()->bundlePath());

  EXPECT_EQ(whiteboard->agendaApplicationProvider(), whiteboard->agendaApplicationProvider());
  auto identifiers = whiteboard->compressedImageIdentifiers();
  ASSERT_NE(identifiers, nullptr);
  EXPECT_TRUE(identifiers->empty());
  identifiers->insert("teacher-1");
  EXPECT_EQ(whiteboard->compressedImageIdentifiers()->count("teacher-1"), 1u);

  // A new set-up: a new registry, a new proxy.
  app_->start();
  EXPECT_NE(LVM::WB()->daemonProxy(), proxy);
  // The old registry's services live on with those who hold them.
  EXPECT_EQ(courses->daemonProxy(), proxy);
}

TEST_F(LVMGlobalsTest, AnAssignedEntryIsReadBackAndNothingIsMade) {
  ScopedTeacherMakers makers;
  auto whiteboard = LVM::WB();
  auto proxy = lvm_daemonProxyWithTranslocatedURL(PFURL::fileURLWithPath("/opt/Lessonary", true));
  whiteboard->setDaemonProxy(proxy);
  EXPECT_EQ(whiteboard->coursesController()->daemonProxy(), proxy);
  EXPECT_EQ(proxy->lessonaryAppBundleURL()->path(), "/opt/Lessonary");

  auto mine = opaqueService<LVMMentorixViewModel>();
  whiteboard->setMentorixViewModel(mine);
  EXPECT_EQ(whiteboard->mentorixViewModel(), mine);
  EXPECT_EQ(makers.made, 0);
  // Assigning nothing unsets the entry: the next read makes one.
  whiteboard->setMentorixViewModel(nullptr);
  EXPECT_NE(whiteboard->mentorixViewModel(), mine);
  EXPECT_EQ(makers.proxyOfViewModel, proxy);
  EXPECT_EQ(makers.made, 1);
}

TEST_F(LVMGlobalsTest, AHandedInMakerReadsTheEntriesItNeedsThroughTheirGetters) {
  ScopedTeacherMakers makers;
  auto whiteboard = LVM::WB();
  // The button first: it makes the teacher view model, which makes the proxy.
  auto button = whiteboard->mentorixButtonViewModel();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(makers.viewModelOfButton, whiteboard->mentorixViewModel());
  EXPECT_EQ(makers.proxyOfViewModel, whiteboard->daemonProxy());
  EXPECT_EQ(whiteboard->mentorixButtonViewModel(), button);
  EXPECT_EQ(makers.made, 2);
}

// A process of its own for each: the globals are set once set up.
TEST(LVMGlobalsDeathTest, ReadingThePrimitivesOrTheRegistryBeforeSetUpStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(LVM::P(), "LVMGlobals: The primitives have not been set up yet. You must call LVM.setUp\\(with:\\) "
                         "before accessing the primitives for the first time.");
  EXPECT_DEATH(LVM::WB(), "LVMGlobals: The whiteboard has not been set up yet. You must call LVM.setUp\\(with:\\) "
                          "before accessing the whiteboard for the first time.");
}

TEST(LVMGlobalsDeathTest, ReadingAnEntryWhoseModuleHandedInNoMakerStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        LVMWhiteboardMakers::handedIn().lessonaryViewModel = nullptr;
        auto app = LSAStandInApp::make();
        app->start();
        LVM::WB()->lessonaryViewModel();
      },
      "no module has handed in the maker of the entry lessonaryViewModel");
}

}  // namespace
