#pragma once
// The model of the grid or list of the teacher's agenda library: one entry
// per agenda the daemon reports (its descriptor and the row shown for it),
// the search, the two-key sort, an optional create row first, and the
// selection rules of the screen. It never talks to the daemon: the browser
// feeds it the observer's deltas and sets its search text. The change
// signal fires when a published property changes and once more after each
// rebuild of the shown order. Sort order and view mode persist through the
// view-model preferences. Main thread.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_library/collection/LVMSortDescriptor.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMAgendaBrowserViewMode.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFResult.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class MXKAgendaDescriptorsDelta;

class LVMAgendaCollectionDelegate {
 public:
  virtual ~LVMAgendaCollectionDelegate() = default;
  // What the toolbars and menus show has changed.
  virtual void collectionDidChangeState() = 0;
  // Open the agenda with this identifier, or start creating one for the
  // create row.
  virtual void collectionPerformPrimaryAction(const std::string& identifier) = 0;
};

class LVMAgendaCollection {
 public:
  using ViewMode = LVMAgendaBrowserViewMode;
  using SortBy = LVMSortDescriptor::SortBy;

  class Item {
   public:
    struct DownloadStatus {
      enum class Case { notDownloaded, downloading, downloaded };
      Case value = Case::downloaded;
      std::string progress;  // downloading only
      bool operator==(const DownloadStatus&) const = default;
    };
    struct Kind {
      bool isCreate = false;
      std::string date;       // agenda rows
      DownloadStatus status;  // agenda rows
      bool operator==(const Kind&) const = default;
    };

    Item(std::string id, std::string title, Kind kind)
        : id(std::move(id)), title(std::move(title)), kind(std::move(kind)) {}
    // The row of a descriptor (its date formatted, its status and progress).
    static Item forDescriptor(const MXKAgendaDescriptor& descriptor);
    // The one shared create row.
    static const Item& createItem();

    bool isAgenda() const { return !kind.isCreate; }
    bool isCreator() const { return kind.isCreate; }
    std::optional<DownloadStatus> downloadStatus() const;
    bool isInCloud() const { return isAgenda() && kind.status.value != DownloadStatus::Case::downloaded; }
    bool isDownloading() const { return isAgenda() && kind.status.value == DownloadStatus::Case::downloading; }
    std::string dateText() const { return isAgenda() ? kind.date : std::string(); }
    std::optional<std::string> downloadStatusText() const;

    bool operator==(const Item&) const = default;

    std::string id;
    std::string title;
    Kind kind;
  };

  struct Delta {
    std::vector<std::string> sortedIdentifiers;
    std::vector<std::string> updatedIdentifiers;
  };

  static constexpr const char* createItemIdentifier = "create.agenda.item";

  // Reads the stored view mode and sort order (fatal before LVM::setUpWith).
  explicit LVMAgendaCollection(bool allowsEditing);

  bool allowsEditing() const { return allowsEditing_; }
  void setDelegate(std::weak_ptr<LVMAgendaCollectionDelegate> delegate) { delegate_ = std::move(delegate); }

  ViewMode viewMode() const { return viewMode_; }
  const std::optional<std::string>& searchQuery() const { return searchQuery_; }
  // The browser sets it (never to an empty or blank text) and then rebuilds.
  void setSearchQuery(std::optional<std::string> query);
  const std::vector<std::string>& sortedIdentifiers() const { return sortedIdentifiers_; }
  bool isDragging() const { return isDragging_; }
  const std::set<std::string>& selectedDescriptorIdentifiers() const { return selected_; }
  void setSelectedDescriptorIdentifiers(std::set<std::string> identifiers);
  const std::optional<std::string>& trackedItemID() const { return trackedItemID_; }
  void setTrackedItemID(std::optional<std::string> identifier);
  bool isSelecting() const { return isSelecting_.value(); }
  // Publishes the value, empties the selection and tells the delegate.
  void setSelecting(bool value);
  const LVMSortDescriptor& sortDescriptor() const { return sortDescriptor_.value(); }
  pub::AnyPublisher<bool> isSelectingPublisher() const { return isSelecting_.publisher(); }
  pub::AnyPublisher<LVMSortDescriptor> sortDescriptorPublisher() const { return sortDescriptor_.publisher(); }
  pub::AnyPublisher<PFVoid> changePublisher() const { return changes_; }

  bool wantsCreateItem() const { return allowsEditing_ && viewMode_ == ViewMode::grid; }
  bool hasItems() const { return !entries_.empty(); }
  bool hasSelectedItems() const { return !selected_.empty(); }
  bool hasFullSelection() const { return selected_.size() == entries_.size(); }
  bool hasHeader() const { return viewMode_ == ViewMode::list && !sortedIdentifiers_.empty(); }
  std::optional<std::string> identifierForPreferredFocusedItem() const;

  // Rebuilds the shown order and fires the change signal.
  void viewWillAppear();

  MXKAgendaDescriptorRef descriptorWith(const std::string& identifier) const;
  std::optional<Item> itemWith(const std::string& identifier) const;
  // The agenda's file: its bookmark resolved; none when it has none or it
  // does not resolve.
  std::optional<PFURL> accessibleURLFor(const std::string& identifier) const;

  bool canSelectItemWith(const std::string& identifier) const;
  void selectItemWith(const std::string& identifier);
  void performPrimaryActionItem(const std::string& identifier);
  void deselectItemWith(const std::string& identifier);
  void deselectAllItems();
  void selectAll();
  void beginMultiSelect();
  void endMultiSelect();

  // The same field again reverses it (except in the desktop build's grid).
  void sortBy(SortBy field);
  void sortUsing(const LVMSortDescriptor& descriptor);
  // None toggles; the current mode does nothing.
  void switchViewMode(std::optional<ViewMode> mode);

  void updateItemsWith(const std::shared_ptr<const MXKAgendaDescriptorsDelta>& delta);
  Delta computeDifference(const std::vector<std::string>& snapshot);

 private:
  struct Entry {
    MXKAgendaDescriptorRef descriptor;
    Item item;
  };

  void filterAndSortItems();
  void rebuild();
  void notifyChange() { changes_.send(PFVoid()); }
  void tellStateChanged();
  void performPrimaryAction(const std::string& identifier);
  bool isEditableCreateRowSelectable() const;

  bool allowsEditing_;
  std::weak_ptr<LVMAgendaCollectionDelegate> delegate_;
  ViewMode viewMode_ = ViewMode::grid;
  std::optional<std::string> searchQuery_;
  std::vector<std::string> sortedIdentifiers_;
  bool isDragging_ = false;
  std::set<std::string> selected_;
  std::optional<std::string> trackedItemID_;
  std::set<std::string> updatedItemIdentifiers_;
  std::map<std::string, Entry> entries_;
  pub::Published<bool> isSelecting_;
  pub::Published<LVMSortDescriptor> sortDescriptor_{LVMSortDescriptor::byDate()};
  pub::PassthroughSubject<PFVoid> changes_;
};

// Texts of the collection's options.
std::string lvm_menuTitle(LVMAgendaBrowserViewMode mode);
std::string lvm_actionTitle(LVMSortDescriptor::SortBy field);
std::string lvm_columnTitle(LVMSortDescriptor::SortBy field);
// "Downloading %ld%%" of the descriptor's percentage, truncated toward zero
// (a percentage that is not finite counts as 0, one outside 0...100 is
// clamped).
std::string lvm_downloadPercentageString(const MXKAgendaDescriptor& descriptor);
