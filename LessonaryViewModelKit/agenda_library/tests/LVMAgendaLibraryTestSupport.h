#pragma once
// The agenda browser over the real daemon of this process and its agenda
// store, in the binary's home with the local agenda folder emptied before
// and after each test and the browser's preferences unset. The model
// library's file system refuses removals from a folder without write
// permission even for root, as it would for a teacher, so a read-only
// library can be tested whoever runs the tests.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/agenda_library/browser/LVMAgendaBrowserViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMSearchBarViewModel.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFFileManager.h"

class LVMPermissionCheckingFileSystem : public MXKConcreteFileSystemPrimitives {
 public:
  bool removeItemAtURL(const PFURL& url, PFErrorRef* error = nullptr) override {
    struct stat st;
    const std::string folder = url.URLByDeletingLastPathComponent().path();
    if (::stat(folder.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
      return PFSetError(error, PFFileError(EACCES, url.path()));
    return MXKConcreteFileSystemPrimitives::removeItemAtURL(url, error);
  }
};

class LVMAgendaBrowserTest : public LSAAppTest {
 protected:
  using Browser = LVMAgendaBrowserViewModel;

  struct Selection {
    std::shared_ptr<LVMAgendaDocument> document;
    bool isNew = false;
  };

  explicit LVMAgendaBrowserTest(Daemon daemon = Daemon::real) : LSAAppTest(daemon) {
    app = LSAStandInApp::make({.setsUpModelLibrary = false, .fileSystem = fileSystem});
  }

  void SetUp() override {
    LSAAppTest::SetUp();
    if (HasFatalFailure()) return;
    emptyLocalFolder();
    auto preferences = whiteboard()->preferences();
    preferences->agendaBrowserSortDescriptor()->setValue(std::nullopt);
    preferences->agendaBrowserViewMode()->setValue(std::nullopt);
    preferences->allowsAgendaEviction()->setValue(std::nullopt);
    MXK::P()->userDefaults()->setObjectForKey(PFValue(false), "MXKAgendasPreferLocal");
    // The registry's proxy dials the daemon on first read; a request sent
    // before it is connected fails at once (the observer would then wait a
    // second of the manual clock).
    if (daemonKind_ == Daemon::real) {
      ASSERT_TRUE(waitFor([&] { return whiteboard()->daemonProxy()->currentStateName() == "Connected"; }));
    }
  }

  void TearDown() override {
    browsers.clear();
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    emptyLocalFolder();
    LSAAppTest::TearDown();
  }

  std::string localFolder() const { return MXK::P()->fileSystem()->localAgendasDirectoryURL()->path(); }

  void emptyLocalFolder() {
    std::error_code ignored;
    const std::string folder = localFolder();
    if (!std::filesystem::exists(folder)) return;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry, ignored);
  }

  // A browser whose selection handler records what it is given.
  std::shared_ptr<Browser> makeBrowser(Browser::Mode mode = Browser::Mode::defaultMode) {
    auto browser = Browser::make(mode, nullptr, [this](std::shared_ptr<LVMAgendaDocument> document, bool isNew) {
      selections.push_back({std::move(document), isNew});
    });
    browsers.push_back(browser);
    return browser;
  }

  // An agenda made by the daemon, as another app would make it; its identifier.
  std::string createAgenda(const std::string& name) {
    auto request = std::make_shared<MXKCreateAgendaRequest>();
    request->setFileName(name);
    auto operation = perform(request);
    EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
    auto result = std::dynamic_pointer_cast<MXKCreateAgendaResultObject>(operation->resultObject());
    return result && result->shallowAgendaDescriptor() ? result->shallowAgendaDescriptor()->agendaIdentifier() : "";
  }

  // The shown identifiers' titles, the create row included.
  static std::vector<std::string> titles(const Browser& browser) {
    std::vector<std::string> out;
    for (const auto& identifier : browser.collection()->sortedIdentifiers())
      if (auto item = browser.collection()->itemWith(identifier)) out.push_back(item->title);
    return out;
  }
  static std::string identifierNamed(const Browser& browser, const std::string& name) {
    for (const auto& identifier : browser.collection()->sortedIdentifiers())
      if (auto item = browser.collection()->itemWith(identifier); item && item->title == name) return identifier;
    return {};
  }
  bool waitForTitles(const Browser& browser, const std::vector<std::string>& expected) {
    if (waitFor([&] { return titles(browser) == expected; })) return true;
    for (const auto& title : titles(browser)) ADD_FAILURE() << "shown: " << title;
    return false;
  }

  static std::shared_ptr<LVMNewAlertViewModel> alertOf(const Browser& browser) {
    auto* content = std::get_if<Browser::AlertContent>(&browser.modalContent());
    return content ? content->viewModel : nullptr;
  }
  static const LVMNewAlertViewModel::TextField* promptOf(const std::shared_ptr<LVMNewAlertViewModel>& alert) {
    return alert ? std::get_if<LVMNewAlertViewModel::TextField>(&alert->kind()) : nullptr;
  }
  static bool showsNothing(const Browser& browser) {
    return std::holds_alternative<Browser::NoModalContent>(browser.modalContent());
  }
  // As the UI kit confirms a text prompt: the typed text through the
  // sanitiser, the confirm button, then the confirm-text handler.
  // The presenter holds the alert while it shows it.
  static void type(std::shared_ptr<LVMNewAlertViewModel> alert, const std::string& typed) {
    ASSERT_NE(promptOf(alert), nullptr);
    const LVMNewAlertViewModel::TextField& prompt = *promptOf(alert);
    const std::string text = prompt.textEditingSanitizationHandler ? prompt.textEditingSanitizationHandler(typed) : typed;
    ASSERT_TRUE(prompt.textValidationHandler(text)) << text;
    prompt.confirm.select();
    prompt.confirmTextHandler(text);
  }

  std::shared_ptr<LVMPermissionCheckingFileSystem> fileSystem = std::make_shared<LVMPermissionCheckingFileSystem>();
  std::vector<std::shared_ptr<Browser>> browsers;
  std::vector<Selection> selections;
};
