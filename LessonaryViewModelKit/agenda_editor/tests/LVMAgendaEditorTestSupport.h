#pragma once
// The agenda editor's tests: packages on disk opened through the stand-in
// app's documents, over the real daemon of this process, and a record of the
// list's collection events.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocumentPrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "app/LSAAgendaDocument.h"
#include "app/testing/LSAAgendaDocumentOpening.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFPath.h"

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
    auto agenda = package->agenda()->mutableCopy();
    std::vector<MXKAgendaItemRef> items;
    for (const auto& title : titles) items.push_back(std::make_shared<MXKAgendaItem>(PFValue(120), title));
    agenda->setItems(items);
    agenda->setTitle("Lesson");
    EXPECT_TRUE(package->updateToAgenda(*agenda, &error));
    const std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
    auto url = package->writeToDirectoryURLWithName(PFURL::fileURLWithPath(PFHomeDirectory(), true), name, &error);
    EXPECT_TRUE(url.has_value()) << PFVerboseDescription(error);
    return url.value_or(PFURL::fileURLWithPath("/nonexistent"));
  }

  std::shared_ptr<LSALiveAgendaDocument> open(const PFURL& url) { return LSAOpenAgendaDocument(url); }

  bool close(const std::shared_ptr<LSALiveAgendaDocument>& document) {
    std::optional<bool> closed;
    document->closeCompletion([&](bool success) { closed = success; });
    EXPECT_TRUE(waitFor([&] { return closed.has_value(); }));
    return closed.value_or(false);
  }

  // What a fresh read of the package holds.
  static std::vector<std::string> titlesOnDisk(const PFURL& url) {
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
    explicit WriteCounter(LVMLiveAgendaDocument& document)
        : token(document.agendaPublisher().sink([this](const MXKAgendaRef&) { ++published; })) {}
    int writes() const { return published - 1; }
    int published = 0;
    pub::AnyCancellable token;
  };

  // The events the list sends, by kind name.
  struct EventLog {
    explicit EventLog(const Editor& editor)
        : token(editor.itemsSubject().sink([](const pub::Completion<PFErrorRef>&) {},
                                           [this](const Event& event) { events.push_back(event); })) {}
    std::vector<std::string> kinds() const {
      static const char* names[] = {"resignFocus",    "sectionsLoaded", "itemsReloaded", "itemsDeleted",
                                    "insertedBefore", "insertedAfter",  "itemsAppended", "layoutInvalidated"};
      std::vector<std::string> out;
      for (const auto& event : events) out.push_back(names[event.index()]);
      return out;
    }
    std::vector<Event> events;
    pub::AnyCancellable token;
  };

  static std::vector<std::string> rowTitles(const std::vector<Editor::Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.isTitle() ? "<title>" : item.agendaItem()->title());
    return out;
  }
  // The toolbar's items by the end of their identifiers ("undo", "select-item").
  using ToolbarItems = LVMNewNavigationToolbarViewModel::Items;
  using ToolbarButton = LVMNewNavigationToolbarViewModel::Item;
  static std::vector<std::string> toolbarIds(const ToolbarItems& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->id().substr(std::string(kToolbarPrefix).size()));
    return out;
  }
  static std::shared_ptr<ToolbarButton> toolbarItem(const ToolbarItems& items, const std::string& suffix) {
    for (const auto& item : items)
      if (item->id() == kToolbarPrefix + suffix) return item;
    return nullptr;
  }
  static const ToolbarButton::IconKind& iconKind(const std::shared_ptr<ToolbarButton>& item) {
    return std::get<ToolbarButton::IconKind>(item->kind().value);
  }
  static const std::string& symbol(const std::shared_ptr<ToolbarButton>& item) {
    return std::get<ToolbarButton::SystemSymbol>(iconKind(item).icon).name;
  }
  // A tap (or a long press) on an item whose interaction is a selection.
  static void tap(const std::shared_ptr<ToolbarButton>& item, bool secondary = false) {
    const auto& interaction = iconKind(item).interaction;
    std::get<ToolbarButton::Interaction::Selection>((secondary ? interaction.secondary : interaction.primary).value)
        .handler();
  }
  static constexpr const char* kToolbarPrefix = "com.vorel.lessonary.agenda-editor.";
};
