// The class card shown on a display while students are invited, made from
// the session's class information: the invite sheet's real PIN, followed
// when the sheet draws a new one, and the class's colour.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/session/invite/LVMInviteStudentsActionViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "app/LSAStandInApp.h"
#include "app/LSAWorkspace.h"
#include "desktop_glue/LDGClassInfoViewController.h"
#include "desktop_glue/LDGConcreteFacade.h"
#include "desktop_glue/LDGDigitPaneView.h"
#include "desktop_glue/LDGInvitationClassInfo.h"
#include "desktop_glue/LDGMentorixKitViewController.h"
#include "desktop_glue/tests/LDGGlueTestSupport.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"

namespace {

class LDGInvitationClassInfoTest : public LDGGlueTest {
 protected:
  // The base class goes first: it installs the fake display services and resets the shared
  // application, which must not happen under an app that is already running.
  void SetUp() override {
    LDGGlueTest::SetUp();
    app_->start();
  }
  // The name is padded with a space and a tab on purpose; the title expected below has neither, so
  // the padding must be gone by the time the card's model builds it.
  std::shared_ptr<MXKCourse> course(const std::shared_ptr<const MXKCourseBackground>& background) const {
    auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7), "test");
    course->setCourseName(std::string(" Biology 7B\t"));
    course->setCourseBackgroundName(background->backgroundName());
    course->setCourseMascotImageName(MXKCourseMascot::allMascots().front()->imageName());
    return course;
  }
  // Reads the labels of the panes rather than the model, so a comparison covers what the card
  // shows.
  static std::string digits(LDGClassInfoViewController& card) {
    std::string shown;
    for (std::size_t index = 0; index < 4; ++index) shown += card.digitView(index)->characterLabel()->stringValue();
    return shown;
  }
  std::shared_ptr<LSAStandInApp> app_ = LSAStandInApp::make();
};

TEST_F(LDGInvitationClassInfoTest, TheCardShowsTheSheetsPINAndFollowsANewOne) {
  auto invited = course(MXKCourseBackground::greenBackground());
  auto sheet = LVMConcreteInviteStudentsActionViewModel::make(invited, nullptr, nullptr);
  sheet->setPin("4821");
  auto classInfo = std::make_shared<LVMConcreteClassInfoForInvitationSessionViewModel>(invited, sheet);
  auto model = std::make_shared<LDGInvitationClassInfo>(classInfo);
  EXPECT_EQ(model->title(), "Welcome to Biology 7B");

  LDGConcreteFacade facade(std::make_shared<LSAWorkspace>());
  auto card = std::dynamic_pointer_cast<LDGClassInfoViewController>(
      NSViewControllerFromMXKViewController(facade.classInfoViewControllerForViewModel(model)));
  ASSERT_NE(card, nullptr);
  card->view();
  EXPECT_EQ(digits(*card), "4821");
  // Nothing is rebuilt here: the new PIN has to travel from the sheet through the class
  // information and the model to the existing card. The leading zero would be lost if the PIN were
  // handled as a number.
  sheet->setPin("0593");
  EXPECT_EQ(digits(*card), "0593") << "the card follows the sheet's new code";

  // The mascot's symbol on the class's own colour: another background, another colour.
  EXPECT_NE(model->mascotImageDescriptor(), nullptr);
  EXPECT_EQ(card->mascotView()->layerBackgroundColor(), model->classColor());
  // Shares the sheet with the first model, so a difference in colour can come only from the
  // course's background.
  auto other = std::make_shared<LDGInvitationClassInfo>(std::make_shared<LVMConcreteClassInfoForInvitationSessionViewModel>(
      course(MXKCourseBackground::orangeBackground()), sheet));
  EXPECT_NE(other->classColor(), model->classColor());
  // The two colours would also differ if just one course fell back to grey, so the green one is
  // compared with the fallback itself.
  EXPECT_NE(model->classColor(), DFColor::grey(0.5, 1)) << "a colour of the background, not the fallback";
}

}  // namespace
