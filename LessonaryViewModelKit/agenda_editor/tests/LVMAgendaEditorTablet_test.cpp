// The rules of the tablet build: edits and undo refresh the toolbar, a new
// screen width and a new width class ask for a container layout, and the
// title row stands side by side only in landscape with the normal width.
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_editor/tests/LVMAgendaEditorTestSupport.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"

namespace {

[[maybe_unused]] const bool kAgendaEditorTabletDaemonConfigured = mxk_configureTestDaemon();

using Container = LVMAgendaEditorContainerViewModel;

class TabletPlatform : public MXKPlatformPrimitives {
 public:
  bool isVarnix() override { return false; }
  bool isTabrix() override { return true; }
  bool isTabrixSimulator() override { return false; }
  bool isDeskonKestrix() override { return false; }
  bool isTabrixSDKProcess() override { return true; }
};

// The app's model primitives, on a tablet.
class TabletPrimitives : public MXKPrimitives {
 public:
  explicit TabletPrimitives(std::shared_ptr<MXKPrimitives> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<MXKUIPrimitives> UI() override { return inner_->UI(); }
  std::shared_ptr<MXKUserDefaultsPrimitives> userDefaults() override { return inner_->userDefaults(); }
  std::shared_ptr<MXKOSVariantPrimitives> OSVariant() override { return inner_->OSVariant(); }
  std::shared_ptr<MXKFileSystemPrimitives> fileSystem() override { return inner_->fileSystem(); }
  std::shared_ptr<MXKProcessPrimitives> process() override { return inner_->process(); }
  std::shared_ptr<MXKUserNotificationPrimitives> userNotification() override { return inner_->userNotification(); }
  std::shared_ptr<MXKTimerPrimitives> mxkTimer() override { return inner_->mxkTimer(); }
  std::shared_ptr<MXKPlatformPrimitives> platform() override { return platform_; }
  std::shared_ptr<MXKWorkspacePrimitives> workspace() override { return inner_->workspace(); }
  std::shared_ptr<MXKAnalyticsPrimitives> analytics() override { return inner_->analytics(); }
  std::shared_ptr<MXKNetworkPermissionPrimitives> networkPermission() override { return inner_->networkPermission(); }
  std::shared_ptr<MXKQPFPrimitives> QPF() override { return inner_->QPF(); }
  std::shared_ptr<MXKVorelIDAuthenticationPrimitives> vorelIDAuthentication() override {
    return inner_->vorelIDAuthentication();
  }
  std::shared_ptr<MXKDisplayScalePrimitives> displayScale() override { return inner_->displayScale(); }
  std::shared_ptr<LSKTimerPrimitives> timer() override { return inner_->timer(); }
  std::shared_ptr<LSKFeatureDataStoreProtocol> featureDataStore() override { return inner_->featureDataStore(); }
  std::shared_ptr<KXTNetworkPowerPrimitives> networkPower() override { return inner_->networkPower(); }

 private:
  std::shared_ptr<MXKPrimitives> inner_;
  std::shared_ptr<MXKPlatformPrimitives> platform_ = std::make_shared<TabletPlatform>();
};

class LVMAgendaEditorTabletTest : public LVMAgendaEditorTest {
 protected:
  std::shared_ptr<MXKPrimitives> makePrimitives() override {
    return std::make_shared<TabletPrimitives>(LVMAgendaEditorTest::makePrimitives());
  }
};

TEST_F(LVMAgendaEditorTabletTest, EditsRefreshTheToolbarAndLayoutChangesAskForAContainerLayout) {
  ASSERT_FALSE(MXK::P()->platform()->isDeskonKestrix());
  auto document = open(writePackage({"Read", "Write"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  int refreshes = 0;
  auto token = container->toolbar()->titlePublisher().sink([&](const std::string&) { ++refreshes; });
  refreshes = 0;

  // An edit: the write's reload refreshes the toolbar, and so does the edit itself.
  container->editorViewModel()->items()[0]->setTitle("Read aloud");
  container->editorViewModel()->items()[0]->saveData();
  EXPECT_EQ(refreshes, 2);
  refreshes = 0;
  container->undoChanges();
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(document->agenda()->items()[0]->title(), "Read");

  // A new width: a list layout now, and the container's own.
  container->dimensionsWillChange({1000, 320, 40});
  EXPECT_EQ(container->needsEditorLayout(), Container::EditorLayoutMode::defaultLayout);
  EXPECT_TRUE(container->needsContainerLayout());
  container->setNeedsContainerLayout(false);
  refreshes = 0;
  container->setCompactMode(Container::CompactMode::normal);
  EXPECT_EQ(refreshes, 0);
  EXPECT_FALSE(container->needsContainerLayout());
  container->setCompactMode(Container::CompactMode::compact);
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(container->needsContainerLayout());
  EXPECT_EQ(container->needsEditorLayout(), Container::EditorLayoutMode::defaultLayout);

  // The title row: side by side in landscape with the normal width only.
  auto list = container->editorViewModel();
  app->setLandscape(true);
  EventLog log(*list);
  container->layoutEditorIfNeeded();
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"sectionsLoaded"}));
  EXPECT_FALSE(list->titleViewModel()->stackIsHorizontal());
  container->setCompactMode(Container::CompactMode::normal);
  log.events.clear();
  container->layoutEditorIfNeeded();
  ASSERT_EQ(log.kinds(), (std::vector<std::string>{"itemsReloaded"}));
  EXPECT_EQ(rowTitles(std::get<LVMAgendaEditorViewModel::ItemsReloaded>(log.events[0]).items),
            (std::vector<std::string>{"<title>"}));
  EXPECT_TRUE(list->titleViewModel()->stackIsHorizontal());
  EXPECT_TRUE(list->titleViewModel()->needsReloadStackIsHorizontal(false));
  EXPECT_FALSE(list->titleViewModel()->needsReloadStackIsHorizontal(false));
}

}  // namespace
