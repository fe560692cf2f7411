#pragma once
// The stand-in of the teacher app: what the app hands the view-model library
// at launch. start() sets up the model library (its standard primitives,
// with the app's user notifications) and then the view-model library with
// the app's primitives: windows kept in memory, agenda documents over
// packages on disk, user notifications recorded, alerts and account
// sign-ins answered by a script. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/primitives/LVMAppStatePrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"

class MXKFileSystemPrimitives;
class MXKPlatformPrimitives;
class MXKPrimitives;
class LSAAlertScript;
class LSAAnalytics;
class MXKUIPrimitives;
class LSAAgendaDocumentPrimitives;
class LSAUserNotifications;
class LSAVorelIDAuthentication;
class LSAWindowPrimitives;
class LSAWorkspace;

class LSAStandInApp : public LVMPrimitives,
                      public LVMAppStatePrimitives,
                      public std::enable_shared_from_this<LSAStandInApp> {
 public:
  struct Options {
    std::string appName = "Lessonary";
    bool isLandscape = true;
    // Whether start() sets the model library up too (with its standard
    // primitives and the app's user notifications and workspace). A test
    // that runs the daemon in this process has set it up already.
    bool setsUpModelLibrary = true;
    // The model library's file system; none gives the standard one.
    std::shared_ptr<MXKFileSystemPrimitives> fileSystem;
    // The model library's platform flags; none gives the desktop build's.
    std::shared_ptr<MXKPlatformPrimitives> platform;
  };

  static std::shared_ptr<LSAStandInApp> make(Options options);
  static std::shared_ptr<LSAStandInApp> make() { return make(Options{}); }
  explicit LSAStandInApp(Options options);
  // For a fixture made before it knows the build: the platform of the model
  // primitives made from now on.
  void setModelPlatform(std::shared_ptr<MXKPlatformPrimitives> platform) { options_.platform = std::move(platform); }

  // MXK::setUpWithPrimitives (unless the options say otherwise), then
  // LVM::setUpWith(this app). Starting again starts a new registry.
  void start();

  // The model library's standard primitives with the app's user
  // notifications, workspace, analytics service and drawing (the raster
  // primitives: pictures are really drawn): what start() sets the model
  // library up with.
  std::shared_ptr<MXKPrimitives> makeModelPrimitives() const;

  // LVMPrimitives.
  std::shared_ptr<MXKUIPrimitives> uiPrimitives() override;
  std::shared_ptr<MXKWorkspacePrimitives> workspacePrimitives() override;
  std::shared_ptr<LVMAppStatePrimitives> appStatePrimitives() override { return shared_from_this(); }
  std::shared_ptr<LVMAgendaDocumentPrimitives> agendaDocumentPrimitives() override;
  std::shared_ptr<LVMWindowPrimitives> windowPrimitives() override;
  std::shared_ptr<MXKUserNotificationPrimitives> userNotificationPrimitives() override;

  // LVMAppStatePrimitives.
  std::string appName() override { return options_.appName; }
  bool isLandscape() override { return options_.isLandscape; }
  void mainWindowDidConfigure(int argument) override { mainWindowConfigurations_.push_back(argument); }

  // What tests look at and script.
  const std::shared_ptr<LSAWindowPrimitives>& windows() const { return windows_; }
  const std::shared_ptr<LSAAgendaDocumentPrimitives>& documents() const { return documents_; }
  const std::shared_ptr<LSAUserNotifications>& notifications() const { return notifications_; }
  const std::shared_ptr<LSAAlertScript>& alertScript() const { return alertScript_; }
  const std::shared_ptr<LSAWorkspace>& workspace() const { return workspace_; }
  const std::shared_ptr<LSAAnalytics>& analytics() const { return analytics_; }
  const std::shared_ptr<LSAVorelIDAuthentication>& vorelIDAuthentication() const { return vorelIDAuthentication_; }
  const std::vector<int>& mainWindowConfigurations() const { return mainWindowConfigurations_; }
  void setLandscape(bool landscape) { options_.isLandscape = landscape; }

 private:
  Options options_;
  std::shared_ptr<LSAAlertScript> alertScript_;
  std::shared_ptr<LSAWindowPrimitives> windows_;
  std::shared_ptr<LSAAgendaDocumentPrimitives> documents_;
  std::shared_ptr<LSAUserNotifications> notifications_;
  std::shared_ptr<LSAWorkspace> workspace_;
  std::shared_ptr<LSAAnalytics> analytics_;
  std::shared_ptr<MXKUIPrimitives> drawing_;
  std::shared_ptr<LSAVorelIDAuthentication> vorelIDAuthentication_;
  std::vector<int> mainWindowConfigurations_;
};
