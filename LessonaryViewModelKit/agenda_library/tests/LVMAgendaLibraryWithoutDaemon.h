/*
 * Runs an agenda browser model by hand, with no agenda store behind it. The flag given to the
 * fixture's constructor reaches the platform object, which SetUp installs in the model library
 * before it starts the app and touches the preferences. makeBrowser gives the browser the
 * fixture's performer, so its requests gather there, and a callback that notes each agenda handed
 * over. The static helpers make descriptors and deltas and read the titles back out of a
 * collection.
 */
#pragma once
// The library's models without a daemon: the stand-in app over model
// primitives whose platform flag the test sets (desktop or tablet build),
// the browser's preferences unset, and a request performer that records
// what it is asked for and gives no operation (so a command ends at once
// and the observer stays idle).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_library/browser/LVMAgendaBrowserViewModel.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "app/LSAStandInApp.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

// One flag answers for both systems, so exactly one of isVarnix and isTabrix is true. The
// simulator and SDK process answers stay false in either build.
class LVMAgendaLibraryPlatform : public MXKPlatformPrimitives {
 public:
  explicit LVMAgendaLibraryPlatform(bool deskon) : deskon_(deskon) {}
  bool isVarnix() override { return deskon_; }
  bool isTabrix() override { return !deskon_; }
  bool isTabrixSimulator() override { return false; }
  bool isDeskonKestrix() override { return deskon_; }
  bool isTabrixSDKProcess() override { return false; }

 private:
  bool deskon_;
};

class LVMRecordingRequestPerformer : public LSKRequestPerformingProtocol {
 public:
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    // The request is held here, so a test can still look into it after the command has ended.
    requests.push_back(request);
    return nullptr;
  }
  std::vector<std::shared_ptr<KXTTaskRequest>> requests;
};

// TEST_F needs a fixture it can construct without arguments, so tests derive from this one and
// pass the flag.
class LVMAgendaLibraryModelTest : public testing::Test {
 protected:
  explicit LVMAgendaLibraryModelTest(bool deskon) : deskon_(deskon) {}

  void SetUp() override {
    // Arguments go by position: the platform is the eleventh, after ten nulls. The app is made
    // with setsUpModelLibrary off, so the library has to be set up here, before start().
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        std::make_shared<LVMAgendaLibraryPlatform>(deskon_)));
    app->start();
    auto preferences = LVM::WB()->preferences();
    preferences->agendaBrowserSortDescriptor()->setValue(std::nullopt);
    preferences->agendaBrowserViewMode()->setValue(std::nullopt);
    preferences->allowsAgendaEviction()->setValue(std::nullopt);
  }
  void TearDown() override { LVM::setUpWith(app); }

  std::shared_ptr<LVMAgendaBrowserViewModel> makeBrowser(
      LVMAgendaBrowserViewModel::Mode mode = LVMAgendaBrowserViewModel::Mode::defaultMode) {
    // Drops what an earlier browser of the same test asked for, so the count of 1 below holds for
    // each new browser.
    performer->requests.clear();
    auto browser = LVMAgendaBrowserViewModel::make(
        nullptr, nullptr, performer, mode,
        [this](std::shared_ptr<LVMAgendaDocument>, bool isNew) { handedOver.push_back(isNew); });
    // The observer asked for its one operation at creation; what tests look
    // at is what the commands ask for after.
    EXPECT_EQ(performer->requests.size(), 1u);
    performer->requests.clear();
    return browser;
  }

  // Without an identifier, "Plan" becomes "AgendaDocument-Plan". Two descriptors of the same name
  // therefore need explicit identifiers to count as two agendas.
  static MXKAgendaDescriptorRef descriptor(const std::string& name, double date = 1000,
                                           std::int64_t status = MXKAgendaDownloadStatusDownloaded,
                                           double percentage = 100, const std::string& identifier = "") {
    return std::make_shared<MXKAgendaDescriptor>(identifier.empty() ? "AgendaDocument-" + name : identifier, name,
                                                 MXKAgendaLocationKindLocal, status, PFDate(date), percentage, nullptr,
                                                 false);
  }
  static std::shared_ptr<MXKAgendaDescriptorsDelta> adding(std::vector<MXKAgendaDescriptorRef> additions) {
    return std::make_shared<MXKAgendaDescriptorsDelta>(std::move(additions), std::vector<MXKAgendaDescriptorRef>{},
                                                       std::vector<std::string>{});
  }
  // In the collection's sorted order; an identifier without an item is skipped.
  static std::vector<std::string> shownTitles(const LVMAgendaCollection& collection) {
    std::vector<std::string> out;
    for (const auto& identifier : collection.sortedIdentifiers())
      if (auto item = collection.itemWith(identifier)) out.push_back(item->title);
    return out;
  }

  bool deskon_;
  std::shared_ptr<LSAStandInApp> app = LSAStandInApp::make({.setsUpModelLibrary = false});
  std::shared_ptr<LVMRecordingRequestPerformer> performer = std::make_shared<LVMRecordingRequestPerformer>();
  // One entry per agenda handed over, holding just whether it was new.
  std::vector<bool> handedOver;
};
