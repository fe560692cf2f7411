/*
 * Checks the home sidebar's view model on a tablet and on a desktop build, and how its selection
 * lives on in user defaults. A fake teacher button feeds an actionable button view model, from
 * which the sidebar builds its toolbar's right item; icon changes travel from button to toolbar,
 * and presses travel back to the action that the fixture counts. The build tests set up the
 * platform before starting the app, because the sidebar's shape depends on it. The launch tests
 * start the same app again over one store to imitate a relaunch.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "LessonaryViewModelKit/foundation/tests/LVMUIKitTestSupport.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMActionableMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMHomeSidebarViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKNoOpImage.h"
#include "app/LSAStandInApp.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFValue.h"

namespace {

using Sidebar = LVMHomeSidebarViewModel;
using ID = Sidebar::Item::ID;
using Toolbar = LVMNewNavigationToolbarViewModel;

// The teacher button as the classes module makes it: an observable icon.
class TeacherButton : public PFObject, public LVMMentorixButtonIconSource {
 public:
  std::shared_ptr<MXKImage> icon() const override { return icon_; }
  // The change has to go through setValueAnnouncing, since the sidebar learns of a new icon by
  // observing this key; a plain assignment to icon_ would leave the old image in the toolbar.
  void setIcon(std::shared_ptr<MXKImage> icon) { setValueAnnouncing(LVMMentorixButtonIconKey, icon_, std::move(icon)); }

 private:
  std::shared_ptr<MXKImage> icon_;
};

// The action captures this, so the fixture must stay where it was built for as long as actionable
// may be selected; a copy's actionable would go on counting in the original. The field order
// matters too, as actionable is built from button.
struct TeacherButtonFixture {
  std::shared_ptr<TeacherButton> button = std::make_shared<TeacherButton>();
  int actions = 0;
  std::shared_ptr<LVMActionableMentorixButtonViewModel> actionable =
      std::make_shared<LVMActionableMentorixButtonViewModel>(button, [this] { ++actions; });
};

// Gives null unless there is exactly one right item. That item has to be an icon item with a
// custom image: std::get throws on another alternative, which fails the test rather than returning
// null.
std::shared_ptr<MXKImage> rightItemIcon(const Toolbar& toolbar) {
  if (toolbar.rightItems().size() != 1) return nullptr;
  const auto& kind = std::get<Toolbar::Item::IconKind>(toolbar.rightItems()[0]->kind().value);
  return std::get<Toolbar::Item::CustomIcon>(kind.icon).image;
}

// A build picked by the test, the app started over test primitives of
// their own defaults suite.
class HomeSidebarOnBuild : public ::testing::Test {
 protected:
  void startApp(const char* suite, bool deskon) {
    // The flag has to be in place before a sidebar is made. The app is then told not to set up the
    // model library, so that starting it leaves the primitives of this suite in use.
    lvm_setUpPlatform(suite, deskon);
    app = LSAStandInApp::make({.appName = "Lessonary", .setsUpModelLibrary = false});
    app->start();
  }
  std::shared_ptr<LSAStandInApp> app;
  TeacherButtonFixture teacher;
};

class HomeSidebarOnTablet : public HomeSidebarOnBuild {
 protected:
  void SetUp() override { startApp("HomeSidebarOnTablet", false); }
};

class HomeSidebarOnDesktop : public HomeSidebarOnBuild {
 protected:
  void SetUp() override { startApp("HomeSidebarOnDesktop", true); }
};

TEST_F(HomeSidebarOnTablet, TeacherItemFollowsTheButtonIconAndRunsItsAction) {
  auto sidebar = Sidebar::make(teacher.actionable);
  EXPECT_FALSE(sidebar->hidesNavigationBar());
  EXPECT_FALSE(sidebar->isHeaderVisible());
  EXPECT_TRUE(sidebar->prefersLargeTitles());
  EXPECT_EQ(sidebar->headerTitle(), "Lessonary");
  // Equality of the lists covers the order too: classes come before agendas.
  const std::vector<Sidebar::Item> items = {{ID::courses, "Classes", "rectangle.grid.2x2"},
                                            {ID::agendas, "Agendas", "doc.on.doc"}};
  EXPECT_EQ(sidebar->items(), items);

  // Made with the sidebar, since the button's current icon comes at once.
  auto toolbar = sidebar->toolbarViewModel();
  // Both reads must give one object, because a view subscribes to the publishers of the toolbar it
  // was handed.
  EXPECT_EQ(toolbar.get(), sidebar->toolbarViewModel().get());
  EXPECT_EQ(toolbar->title(), "Lessonary");
  ASSERT_TRUE(toolbar->backButtonItem());
  EXPECT_EQ(toolbar->backButtonItem()->id(), "home.sidebar.back.button");
  ASSERT_EQ(toolbar->rightItems().size(), 1u);
  EXPECT_EQ(toolbar->rightItems()[0]->id(), "sidebar.edit.mentorix");
  // No icon yet: the empty image (one the image primitives make anew each time).
  auto shown = std::dynamic_pointer_cast<PFObject>(rightItemIcon(*toolbar));
  auto empty = std::dynamic_pointer_cast<PFObject>(MXKImages::emptyImage());
  ASSERT_TRUE(shown && empty);
  EXPECT_TRUE(shown->isEqual(*empty));

  // Subscribing delivers the current items at once, so the recorder holds one value before the
  // first photo arrives and two after it.
  LVMRecorder<Toolbar::Items> views(toolbar->rightItemsPublisher());
  auto photo = std::make_shared<MXKNoOpImage>(std::vector<std::string>{"photo"});
  teacher.button->setIcon(photo);
  EXPECT_EQ(views->size(), 2u);
  EXPECT_EQ(rightItemIcon(*toolbar), photo);
  auto newPhoto = std::make_shared<MXKNoOpImage>(std::vector<std::string>{"new photo"});
  teacher.button->setIcon(newPhoto);
  EXPECT_EQ(rightItemIcon(*toolbar), newPhoto);

  // A reference into the item that the toolbar holds, taken after the last icon change that
  // reaches the toolbar. The local toolbar pointer keeps that item, and so this handler, valid
  // once the sidebar is gone.
  const auto& press = std::get<Toolbar::Item::IconKind>(toolbar->rightItems()[0]->kind().value).interaction.primary;
  std::get<Toolbar::Item::Interaction::Selection>(press.value).handler();
  std::get<Toolbar::Item::Interaction::Selection>(press.value).handler();
  EXPECT_EQ(teacher.actions, 2);

  // Neither the observation nor the toolbar keeps the sidebar alive; once it
  // is gone the item does nothing and the icon changes reach no one.
  std::weak_ptr<Sidebar> weak = sidebar;
  // This is the last strong reference, so weak expires here only if the toolbar, its item's
  // handler and the icon observation hold the sidebar weakly or not at all.
  sidebar.reset();
  EXPECT_TRUE(weak.expired());
  std::get<Toolbar::Item::Interaction::Selection>(press.value).handler();
  EXPECT_EQ(teacher.actions, 2);
  teacher.button->setIcon(nullptr);
  EXPECT_FALSE(teacher.button->hasObserversForKey(LVMMentorixButtonIconKey));
  // The actionable button does not depend on the sidebar: selected directly it still runs the
  // action, taking the count from 2 to 3.
  teacher.actionable->select();
  EXPECT_EQ(teacher.actions, 3);
}

TEST_F(HomeSidebarOnDesktop, DesktopShowsAHeaderAndNoTeacherItem) {
  auto sidebar = Sidebar::make(teacher.actionable);
  EXPECT_TRUE(sidebar->hidesNavigationBar());
  EXPECT_TRUE(sidebar->isHeaderVisible());
  EXPECT_FALSE(sidebar->prefersLargeTitles());
  // With no teacher item to keep up to date, the desktop sidebar does not observe the icon in the
  // first place.
  EXPECT_FALSE(teacher.button->hasObserversForKey(LVMMentorixButtonIconKey));
  EXPECT_TRUE(sidebar->toolbarViewModel()->rightItems().empty());
  EXPECT_TRUE(sidebar->toolbarViewModel()->leftItems().empty());
  EXPECT_EQ(sidebar->toolbarViewModel()->searchItem(), nullptr);
}

// The app of the tests' shared fixture, over the fake daemon.
class HomeSidebarAcrossLaunches : public LSAAppTest {
 protected:
  HomeSidebarAcrossLaunches() : LSAAppTest(Daemon::fake) {}
  void SetUp() override {
    LSAAppTest::SetUp();
    // An empty value clears the stored choice, so the test starts from the default whatever was
    // chosen earlier. It follows the base SetUp because store() goes through MXK::P().
    store().setObjectForKey(PFValue(), "homeSidebarSelection");
  }
  void TearDown() override {
    // Has to run before the base class tears down, while the store can still be reached.
    store().setObjectForKey(PFValue(), "homeSidebarSelection");
    LSAAppTest::TearDown();
  }
  // Looked up anew on each call, because the tests start the app again and a reference kept from
  // before could belong to the earlier set-up.
  static MXKUserDefaultsPrimitives& store() { return *MXK::P()->userDefaults(); }
  TeacherButtonFixture teacher;
};

TEST_F(HomeSidebarAcrossLaunches, SelectionSurvivesASecondSetUpOverTheSameDefaults) {
  auto sidebar = Sidebar::make(teacher.actionable);
  EXPECT_EQ(sidebar->selectedItemID(), ID::courses);  // nothing stored
  LVMRecorder<ID> selections(sidebar->selectedItemIDPublisher());
  sidebar->selectItemWith(ID::agendas);
  sidebar->selectItemWith(ID::agendas);
  // The first value is the one delivered on subscribing. Choosing agendas twice publishes it
  // twice, so views must cope with a selection equal to the last.
  EXPECT_EQ(*selections, (std::vector<ID>{ID::courses, ID::agendas, ID::agendas}));
  // The choice is stored by name and not as a number, so reordering the identifiers would not
  // change what a stored value means.
  EXPECT_EQ(store().objectForKey("homeSidebarSelection"), PFValue("agendas"));

  // The next launch: a new registry and new preferences over the same store.
  app->start();
  auto relaunched = Sidebar::make(teacher.actionable);
  EXPECT_EQ(relaunched->selectedItemID(), ID::agendas);
  relaunched->selectItemWith(ID::courses);
  app->start();
  // Courses is also the default, but the store held "agendas" until the relaunched sidebar wrote
  // its choice, so this result shows that choosing the default is stored as well.
  EXPECT_EQ(Sidebar::make(teacher.actionable)->selectedItemID(), ID::courses);

  // What no item is named by is ignored, and overwritten by the next choice.
  store().setObjectForKey(PFValue("foo"), "homeSidebarSelection");
  app->start();
  auto unreadable = Sidebar::make(teacher.actionable);
  EXPECT_EQ(unreadable->selectedItemID(), ID::courses);
  unreadable->selectItemWith(ID::agendas);
  EXPECT_EQ(store().objectForKey("homeSidebarSelection"), PFValue("agendas"));
}

TEST_F(HomeSidebarAcrossLaunches, EnabledFollowsTheDaemonsAgendasPreferenceAtCreation) {
  // The first sidebar is made while the preference is false, the second after an empty value has
  // removed it, which reads as enabled. The first one still reports false afterwards because the
  // preference is read only when a sidebar is made. Removing it also keeps it from reaching later
  // tests.
  store().setObjectForKey(PFValue(false), "MXKAgendasEnabled");
  auto disabled = Sidebar::make(teacher.actionable);
  store().setObjectForKey(PFValue(), "MXKAgendasEnabled");
  auto enabled = Sidebar::make(teacher.actionable);
  EXPECT_FALSE(disabled->isEnabled());
  EXPECT_TRUE(enabled->isEnabled());
  // Being disabled is only reported to the views; the view model itself still accepts a choice.
  disabled->selectItemWith(ID::agendas);
  EXPECT_EQ(disabled->selectedItemID(), ID::agendas);
}

}  // namespace
