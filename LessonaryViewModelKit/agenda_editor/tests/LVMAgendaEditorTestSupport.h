/*
 * Builds tablet primitives, agenda packages on disk and readable records of what the editor does.
 * A typical test calls writePackage, opens the result, puts the document in a container, changes
 * it, and then compares plain string lists from titles, rowTitles, toolbarIds or EventLog. The
 * fixture keeps the platform its base gives it; the tablet classes take effect when a derived
 * fixture returns them from makePrimitives. WriteCounter and EventLog hold their subscription, so
 * they record from the moment they are made, and what came before does not show up as a change.
 */
#pragma once
// The agenda editor's tests: packages on disk opened through the stand-in
// app's documents, over the real daemon of this process, and a record of the
// list's collection events.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesMenus.h"
#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocumentPrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "app/LSAAgendaDocument.h"
#include "app/testing/LSAAgendaDocumentOpening.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFPath.h"

// The file names a share action's files menu shows, in order.
inline std::vector<std::string> lvm_filesMenuNames(const LVMSecondaryMenuViewModel& menu) {
  // The cast picks out the share action's file rows; rows of another type are skipped, so a menu
  // without files gives an empty list and not a failure.
  std::vector<std::string> names;
  for (const auto& section : menu.sectionViewModels())
    for (const auto& row : section->itemViewModels())
      if (std::dynamic_pointer_cast<LVMActionShareSecondaryMenuItemViewModel>(row)) names.push_back(row->description());
  return names;
}

// A tablet build.
class LVMEditorTabletPlatform : public MXKPlatformPrimitives {
 public:
  bool isVarnix() override { return false; }
  // Keep these answers consistent with one another: code may ask about the tablet, its simulator
  // or its SDK process, and a mixed set would send it down different branches in one test.
  bool isTabrix() override { return true; }
  bool isTabrixSimulator() override { return false; }
  bool isDeskonKestrix() override { return false; }
  bool isTabrixSDKProcess() override { return true; }
};

// The app's model primitives, on a tablet.
class LVMEditorTabletPrimitives : public MXKPrimitives {
 public:
  // Wraps the given primitives instead of replacing them: apart from platform(), each accessor
  // asks inner at call time, so both see the same services. inner must not be null.
  explicit LVMEditorTabletPrimitives(std::shared_ptr<MXKPrimitives> inner) : inner_(std::move(inner)) {}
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
  // Made once per wrapper, so repeated platform() calls return the same object.
  std::shared_ptr<MXKPlatformPrimitives> platform_ = std::make_shared<LVMEditorTabletPlatform>();
};

// To run on another platform, derive from this class, override makePrimitives and wrap what this
// class's version returns, as the tablet tests do.
class LVMAgendaEditorTest : public LSAAppTest {
 protected:
  using Editor = LVMAgendaEditorViewModel;
  using Event = Editor::CollectionReloadEvent;

  // A package in the test's home with one timed item per title; named after
  // the test, so runs and tests never share one.
  PFURL writePackage(const std::vector<std::string>& titles, const std::string& suffix = "") {
    PFErrorRef error;
    auto package = MXKAgendaPackage::emptyPackageWithError(&error);
    EXPECT_NE(package, nullptr);
    // The items go in through a mutable copy, and updateToAgenda hands it back to the package.
    // That has to happen before the write below, or the file would lack them.
    auto agenda = package->agenda()->mutableCopy();
    std::vector<MXKAgendaItemRef> items;
    // {"Read", "Write"} gives two items in that order, each with duration 120. This differs from
    // the 60 a timer gets when it is switched on again, so tests can tell the two apart.
    for (const auto& title : titles) items.push_back(std::make_shared<MXKAgendaItem>(PFValue(120), title));
    agenda->setItems(items);
    agenda->setTitle("Lesson");
    EXPECT_TRUE(package->updateToAgenda(*agenda, &error));
    // A test that writes two packages must pass different suffixes; with the same one, the second
    // call would delete the first package before writing its own.
    const std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
    // The home lasts for the process: a package an earlier repeat of this
    // test left there goes first, as writing never replaces one.
    std::filesystem::remove_all(
        PFPathByAppendingComponent(PFHomeDirectory(), name + "." + std::string(MXKAgendaFileExtension)));
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(PFHomeDirectory(), true), name, &error);
    // The ASSERT macros cannot be used in a function that returns a value, so the failure is
    // recorded here and the placeholder path below gives the caller something to return with.
    EXPECT_TRUE(url.has_value()) << PFVerboseDescription(error);
    return url.value_or(PFURL::fileURLWithPath("/nonexistent"));
  }

  std::shared_ptr<LSALiveAgendaDocument> open(const PFURL& url) { return LSAOpenAgendaDocument(url); }

  bool close(const std::shared_ptr<LSALiveAgendaDocument>& document) {
    // The optional keeps "not called yet" apart from "called with false": the wait ends on either
    // outcome, and the value then tells which it was.
    std::optional<bool> closed;
    document->closeCompletion([&](bool success) { closed = success; });
    EXPECT_TRUE(waitFor([&] { return closed.has_value(); }));
    return closed.value_or(false);
  }

  // What a fresh read of the package holds.
  static std::vector<std::string> titlesOnDisk(const PFURL& url) {
    // Opens a package of its own and does not ask a live document, so changes that have not
    // reached the disk do not show. A failed open marks the test as failed and returns an empty
    // list, which looks the same as a package without items.
    PFErrorRef error;
    auto package = MXKAgendaPackage::packageOpeningURL(url, &error);
    EXPECT_NE(package, nullptr) << PFVerboseDescription(error);
    std::vector<std::string> titles;
    if (package)
      for (const auto& item : package->agenda()->items()) titles.push_back(item->title());
    return titles;
  }

  static std::vector<std::string> titles(const MXKAgenda& agenda) {
    std::vector<std::string> out;
    for (const auto& item : agenda.items()) out.push_back(item->title());
    return out;
  }

  // Counts what the document publishes after the subscription's own first value.
  struct WriteCounter {
    // The sink captures this, so the counter must stay where it was made and not be copied or
    // moved.
    explicit WriteCounter(LVMLiveAgendaDocument& document)
        : token(document.agendaPublisher().sink([this](const MXKAgendaRef&) { ++published; })) {}
    // After three received values this is 2, as the first one is the agenda at the time of
    // subscribing and not a write.
    int writes() const { return published - 1; }
    // Must stay declared above token: members are initialised in declaration order, and the
    // subscription may deliver its first value while token is still being made.
    int published = 0;
    pub::AnyCancellable token;
  };

  // The events the list sends, by kind name.
  struct EventLog {
    // Completions are ignored and just events are kept. As in WriteCounter, the sink captures
    // this, and events must be declared before token.
    explicit EventLog(const Editor& editor)
        : token(editor.itemsSubject().sink([](const pub::Completion<PFErrorRef>&) {},
                                           [this](const Event& event) { events.push_back(event); })) {}
    std::vector<std::string> kinds() const {
      // Indexed by the variant's index(), so the order must match the alternatives of the event
      // type: index 1 is "sectionsLoaded", 2 is "itemsReloaded". A new alternative needs its name
      // here at the same place, or the lookup goes past the end.
      static const char* names[] = {"resignFocus",    "sectionsLoaded", "itemsReloaded", "itemsDeleted",
                                    "insertedBefore", "insertedAfter",  "itemsAppended", "layoutInvalidated"};
      std::vector<std::string> out;
      for (const auto& event : events) out.push_back(names[event.index()]);
      return out;
    }
    // Tests clear this between steps, so that kinds() shows the events of the next step alone.
    std::vector<Event> events;
    pub::AnyCancellable token;
  };

  static std::vector<std::string> rowTitles(const std::vector<Editor::Item>& items) {
    std::vector<std::string> out;
    // isTitle() is asked first because the title row stands for the agenda and not for an item. A
    // title row followed by "Read" gives {"<title>", "Read"}.
    for (const auto& item : items) out.push_back(item.isTitle() ? "<title>" : item.agendaItem()->title());
    return out;
  }
  // The toolbar's items by the end of their identifiers ("undo", "select-item").
  using ToolbarItems = LVMNewNavigationToolbarViewModel::Items;
  using ToolbarButton = LVMNewNavigationToolbarViewModel::Item;
  static std::vector<std::string> toolbarIds(const ToolbarItems& items) {
    std::vector<std::string> out;
    // Cuts by length without comparing, so each id must begin with kToolbarPrefix; a shorter id
    // would make substr throw.
    for (const auto& item : items) out.push_back(item->id().substr(std::string(kToolbarPrefix).size()));
    return out;
  }
  // Null when no item has that id, for instance "undo" in compact mode, where the toolbar drops
  // it.
  static std::shared_ptr<ToolbarButton> toolbarItem(const ToolbarItems& items, const std::string& suffix) {
    for (const auto& item : items)
      if (item->id() == kToolbarPrefix + suffix) return item;
    return nullptr;
  }
  static const ToolbarButton::IconKind& iconKind(const std::shared_ptr<ToolbarButton>& item) {
    // An item of another kind makes std::get throw, which fails the test at this point.
    return std::get<ToolbarButton::IconKind>(item->kind().value);
  }
  static const std::string& symbol(const std::shared_ptr<ToolbarButton>& item) {
    return std::get<ToolbarButton::SystemSymbol>(iconKind(item).icon).name;
  }
  // A tap (or a long press) on an item whose interaction is a selection.
  static void tap(const std::shared_ptr<ToolbarButton>& item, bool secondary = false) {
    // Calls the handler directly without looking at isEnabled(), so a disabled button reacts too;
    // check enablement separately. The chosen interaction must be a Selection, or std::get throws.
    const auto& interaction = iconKind(item).interaction;
    std::get<ToolbarButton::Interaction::Selection>((secondary ? interaction.secondary : interaction.primary).value)
        .handler();
  }
  static constexpr const char* kToolbarPrefix = "com.vorel.lessonary.agenda-editor.";
};
