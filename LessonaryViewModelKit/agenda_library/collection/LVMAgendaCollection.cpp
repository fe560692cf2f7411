/*
 * Turns the agenda descriptors kept in entries_ into the ordered list of identifiers that the grid
 * or list shows, and keeps the selection beside it. Library deltas, sort changes and view mode
 * changes all end in rebuild(), which filters, sorts, stores the order, tells the delegate and
 * then fires the change signal. A new search text is only stored, so the shown order is stale
 * until a rebuild follows. Selection edits copy the set, change the copy and hand it to one
 * setter, which decides whether the delegate hears of it. Views answer the signal by reading the
 * new order and asking for the difference from what they display.
 */
#include "LessonaryViewModelKit/agenda_library/collection/LVMAgendaCollection.h"

#include <algorithm>
#include <cmath>

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFDateFormatter.h"
#include "platform/foundation/PFStringServices.h"

namespace {

// Built on the first call and never deleted, so the returned reference stays valid until the
// process ends.
const PFDateFormatter& lvmAgendaDateFormatter() {
  static const PFDateFormatter* formatter = [] {
    auto* made = new PFDateFormatter();
    made->setDateStyle(PFDateFormatterStyle::Short);
    made->setTimeStyle(PFDateFormatterStyle::Short);
    made->setDoesRelativeDateFormatting(true);
    return made;
  }();
  return *formatter;
}

// Counts bytes, not letters: "é" takes two bytes in UTF-8 and is not a match. The cast matters
// where char is signed, since a byte of 0x80 or more would then be negative and pass the
// comparison.
bool lvmIsSingleASCIICharacter(const std::string& text) {
  return text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80;
}

// One ASCII character matches only the start of a name, anything longer matches anywhere in it. So
// "a" finds "Algebra" but not "Drama", while "al" finds both "Algebra" and "Final". A single
// non-ASCII character takes the second path.
bool lvmMatches(const std::string& displayName, const std::string& query) {
  if (lvmIsSingleASCIICharacter(query)) {
    if (displayName.empty()) return false;
    return PFLocalizedLowercaseString(displayName).starts_with(PFLocalizedLowercaseString(query));
  }
  return PFLocalizedCaseInsensitiveContains(displayName, query);
}

}  // namespace

// MARK: - Texts

std::string lvm_menuTitle(LVMAgendaBrowserViewMode mode) {
  if (mode == LVMAgendaBrowserViewMode::list) {
    return LVMByPlatform(
        LVMLocalizedString("List", "Title for the List View display option in the agenda browser. [Tabrix]"),
        LVMLocalizedString("as List", "Title for the List View display option in the agenda browser. [Varnix]"));
  }
  return LVMByPlatform(
      LVMLocalizedString("Icons", "Title for the Icon View display option in the agenda browser. [Tabrix]"),
      LVMLocalizedString("as Icons", "Title for the Icon View display option in the agenda browser. [Varnix]"));
}

std::string lvm_actionTitle(LVMSortDescriptor::SortBy field) {
  if (field == LVMSortDescriptor::SortBy::name)
    return LVMLocalizedString("Name", "Title for the action of sorting agendas by name.");
  return LVMByPlatform(
      LVMLocalizedString("Date", "Title for the action of sorting agendas by date modified. [Tabrix]"),
      LVMLocalizedString("Date Modified", "Title for the action of sorting agendas by date modified. [Varnix]"));
}

std::string lvm_columnTitle(LVMSortDescriptor::SortBy field) {
  if (field == LVMSortDescriptor::SortBy::name)
    return LVMLocalizedString("Name", "Title for the column that contains agenda names.");
  return LVMByPlatform(
      LVMLocalizedString("Date", "Title for the column that contains agenda file modification dates. [Tabrix]"),
      LVMLocalizedString("Date Modified",
                         "Title for the column that contains agenda file modification dates [Varnix]."));
}

std::string lvm_downloadPercentageString(const MXKAgendaDescriptor& descriptor) {
  double percentage = descriptor.downloadPercentage();
  // This test has to come before the clamp: NaN compares false with both bounds, so std::clamp
  // would return it unchanged and the cast to long below would be undefined. An infinite value
  // also becomes 0, not 100.
  if (!std::isfinite(percentage)) percentage = 0;
  percentage = std::clamp(percentage, 0.0, 100.0);
  // Truncating keeps 99.9 at "99", so 100 appears only once it is reached. The cast gives %ld the
  // type it expects.
  return PFFormat(LVMLocalizedString("Downloading %ld%%",
                                     "Agenda document subtitle when downloading the document. Format specifier is "
                                     "the percent of the file downloaded so far."),
                  static_cast<long>(std::trunc(percentage)));
}

// MARK: - Rows

LVMAgendaCollection::Item LVMAgendaCollection::Item::forDescriptor(const MXKAgendaDescriptor& descriptor) {
  // Date and progress texts are fixed when the descriptor is stored. A rebuild reuses them, and
  // they change only when a later delta brings the descriptor again.
  Kind kind;
  kind.date = lvmAgendaDateFormatter().stringFromDate(descriptor.lastModificationDate());
  switch (descriptor.downloadStatus()) {
    case MXKAgendaDownloadStatusDownloading:
      kind.status = {DownloadStatus::Case::downloading, lvm_downloadPercentageString(descriptor)};
      break;
    case MXKAgendaDownloadStatusNotDownloaded:
      kind.status = {DownloadStatus::Case::notDownloaded, {}};
      break;
    // A status other than the two above counts as downloaded, so the row does not report itself as
    // in the cloud.
    default:
      kind.status = {DownloadStatus::Case::downloaded, {}};
      break;
  }
  return Item(descriptor.identifier(), descriptor.displayName(), std::move(kind));
}

const LVMAgendaCollection::Item& LVMAgendaCollection::Item::createItem() {
  static const Item item(createItemIdentifier, LVMLocalizedString("Create Agenda", "Create agenda button title"),
                         Kind{.isCreate = true, .date = {}, .status = {}});
  return item;
}

std::optional<LVMAgendaCollection::Item::DownloadStatus> LVMAgendaCollection::Item::downloadStatus() const {
  // The create row carries a default status whose value is downloaded, so without this check it
  // would pass for a downloaded agenda.
  if (!isAgenda()) return std::nullopt;
  return kind.status;
}

std::optional<std::string> LVMAgendaCollection::Item::downloadStatusText() const {
  if (!isDownloading()) return std::nullopt;
  return kind.status.progress;
}

// MARK: - Collection

LVMAgendaCollection::LVMAgendaCollection(bool allowsEditing)
    : allowsEditing_(allowsEditing), isSelecting_(lvm_isDeskonKestrix()) {
  // Selection mode starts on in the desktop build and off elsewhere. With nothing stored, the view
  // mode stays grid and the sort stays by date. No rows exist until the first delta arrives.
  auto preferences = LVM::WB()->preferences();
  if (auto stored = preferences->agendaBrowserViewMode()->value()) viewMode_ = *stored;
  if (auto stored = preferences->agendaBrowserSortDescriptor()->value())
    sortDescriptor_.set(LVMSortDescriptor::withStoredForm(*stored));
}

void LVMAgendaCollection::setSearchQuery(std::optional<std::string> query) {
  // None means no search, which also brings back the create row where the mode allows it.
  searchQuery_ = std::move(query);
  notifyChange();
}

void LVMAgendaCollection::setSelectedDescriptorIdentifiers(std::set<std::string> identifiers) {
  // Compared before the move empties the argument. The delegate hears only of a change between
  // nothing and something selected: {} to {a} tells it, {a} to {a, b} fires just the change
  // signal.
  const bool emptinessChanged = selected_.empty() != identifiers.empty();
  selected_ = std::move(identifiers);
  notifyChange();
  if (emptinessChanged) tellStateChanged();
}

void LVMAgendaCollection::setTrackedItemID(std::optional<std::string> identifier) {
  trackedItemID_ = std::move(identifier);
  notifyChange();
}

void LVMAgendaCollection::setSelecting(bool value) {
  isSelecting_.set(value);
  notifyChange();
  setSelectedDescriptorIdentifiers({});
  // Needed even though the setter above may have told the delegate: with the selection already
  // empty it stays silent, and the mode change would go unreported.
  tellStateChanged();
}

std::optional<std::string> LVMAgendaCollection::identifierForPreferredFocusedItem() const {
  // The tracked identifier is returned as it stands, without a look at whether a row shows it.
  // Otherwise the first agenda in shown order is used, passing over the create row.
  if (trackedItemID_) return trackedItemID_;
  for (const auto& identifier : sortedIdentifiers_)
    if (identifier != createItemIdentifier) return identifier;
  return std::nullopt;
}

void LVMAgendaCollection::viewWillAppear() {
  PF_ASSERT_MAIN_THREAD();
  rebuild();
}

MXKAgendaDescriptorRef LVMAgendaCollection::descriptorWith(const std::string& identifier) const {
  auto entry = entries_.find(identifier);
  return entry == entries_.end() ? nullptr : entry->second.descriptor;
}

std::optional<LVMAgendaCollection::Item> LVMAgendaCollection::itemWith(const std::string& identifier) const {
  if (identifier == createItemIdentifier) return Item::createItem();
  auto entry = entries_.find(identifier);
  if (entry == entries_.end()) return std::nullopt;
  return entry->second.item;
}

std::optional<PFURL> LVMAgendaCollection::accessibleURLFor(const std::string& identifier) const {
  auto descriptor = descriptorWith(identifier);
  if (!descriptor || !descriptor->bookmark()) return std::nullopt;
  return descriptor->bookmark()->URLWithError(nullptr);
}

// MARK: - Selection

bool LVMAgendaCollection::isEditableCreateRowSelectable() const {
  if (isDragging_) return false;
  // The desktop build is exempt because it starts in selection mode, where the second condition
  // alone would refuse the create row.
  return lvm_isDeskonKestrix() || !isSelecting();
}

bool LVMAgendaCollection::canSelectItemWith(const std::string& identifier) const {
  if (identifier == createItemIdentifier) return isEditableCreateRowSelectable();
  return entries_.count(identifier) > 0;
}

void LVMAgendaCollection::selectItemWith(const std::string& identifier) {
  // The create row is an action and never enters the selection, so selected_ holds agendas only.
  if (identifier == createItemIdentifier) {
    if (lvm_isDeskonKestrix() || !isSelecting()) performPrimaryAction(identifier);
    return;
  }
  // Ignores an identifier whose agenda a delta has already removed.
  if (!entries_.count(identifier)) return;
  if (isSelecting()) {
    auto selection = selected_;
    selection.insert(identifier);
    setSelectedDescriptorIdentifiers(std::move(selection));
    return;
  }
  performPrimaryAction(identifier);
}

void LVMAgendaCollection::performPrimaryActionItem(const std::string& identifier) { performPrimaryAction(identifier); }

void LVMAgendaCollection::performPrimaryAction(const std::string& identifier) {
  // Cleared before the delegate runs, so whatever the delegate does next finds no tracked item.
  setTrackedItemID(std::nullopt);
  if (auto delegate = delegate_.lock()) delegate->collectionPerformPrimaryAction(identifier);
}

void LVMAgendaCollection::deselectItemWith(const std::string& identifier) {
  // Leaving early avoids a change signal when nothing would change.
  if (!entries_.count(identifier) || !selected_.count(identifier)) return;
  auto selection = selected_;
  selection.erase(identifier);
  setSelectedDescriptorIdentifiers(std::move(selection));
}

void LVMAgendaCollection::deselectAllItems() { setSelectedDescriptorIdentifiers({}); }

// Enters selection mode if it is off and always starts from an empty selection, so a caller that
// wants rows selected has to add them afterwards.
void LVMAgendaCollection::beginMultiSelect() {
  setSelectedDescriptorIdentifiers({});
  if (!isSelecting()) {
    isSelecting_.set(true);
    setSelectedDescriptorIdentifiers({});
    tellStateChanged();
  }
  isDragging_ = true;
  notifyChange();
  tellStateChanged();
}

void LVMAgendaCollection::endMultiSelect() {
  // Ends the drag only. Selection mode and the selected rows stay as they are.
  isDragging_ = false;
  notifyChange();
  tellStateChanged();
}

void LVMAgendaCollection::selectAll() {
  beginMultiSelect();
  std::set<std::string> all;
  // Reads entries_ rather than the shown order, so agendas hidden by a search are selected too,
  // which agrees with hasFullSelection(). The create row has no entry and is left out.
  for (const auto& [identifier, entry] : entries_) all.insert(identifier);
  setSelectedDescriptorIdentifiers(std::move(all));
  isDragging_ = false;
  notifyChange();
  tellStateChanged();
}

void LVMAgendaCollection::tellStateChanged() {
  if (auto delegate = delegate_.lock()) delegate->collectionDidChangeState();
}

// MARK: - Sorting and view mode

void LVMAgendaCollection::sortBy(SortBy field) {
  const LVMSortDescriptor& current = sortDescriptor();
  // A new field starts in its own standard direction, whatever the previous one was. Choosing name
  // while sorted by date gives byName(), and choosing name again reverses it.
  if (field != current.sortBy()) {
    sortUsing(field == SortBy::date ? LVMSortDescriptor::byDate() : LVMSortDescriptor::byName());
    return;
  }
  if (lvm_isDeskonKestrix() && viewMode_ == ViewMode::grid) return;
  sortUsing(current.reversingOrder());
}

void LVMAgendaCollection::sortUsing(const LVMSortDescriptor& descriptor) {
  PF_ASSERT_MAIN_THREAD();
  if (descriptor == sortDescriptor()) return;
  sortDescriptor_.set(descriptor);
  notifyChange();
  // A descriptor without a stored form still applies now, but the saved preference keeps its
  // earlier value.
  if (auto stored = descriptor.storedForm()) LVM::WB()->preferences()->agendaBrowserSortDescriptor()->setValue(*stored);
  rebuild();
}

void LVMAgendaCollection::switchViewMode(std::optional<ViewMode> mode) {
  PF_ASSERT_MAIN_THREAD();
  if (mode && *mode == viewMode_) return;
  // Toggling also serves an explicit request, because the early return leaves only the other of
  // two modes. A third mode would need a plain assignment here.
  viewMode_ = viewMode_ == ViewMode::grid ? ViewMode::list : ViewMode::grid;
  notifyChange();
  LVM::WB()->preferences()->agendaBrowserViewMode()->setValue(viewMode_);
  // The create row exists only in the grid, so the order has to be made again.
  rebuild();
}

// MARK: - Library changes

void LVMAgendaCollection::updateItemsWith(const std::shared_ptr<const MXKAgendaDescriptorsDelta>& delta) {
  PF_ASSERT_MAIN_THREAD();
  // Without a delta the known agendas are kept and only filtered and sorted again.
  if (!delta) return rebuild();
  auto store = [&](const MXKAgendaDescriptorRef& descriptor) {
    if (!descriptor) return;
    entries_.insert_or_assign(descriptor->identifier(), Entry{descriptor, Item::forDescriptor(*descriptor)});
  };
  // Additions and updates share one path, so an update for an unknown identifier adds it.
  // Subtractions come last: an identifier both added and subtracted ends up removed.
  for (const auto& descriptor : delta->additions()) store(descriptor);
  for (const auto& descriptor : delta->updates()) store(descriptor);
  std::set<std::string> selection = selected_;
  bool selectionChanged = false;
  for (const auto& identifier : delta->subtractions()) {
    entries_.erase(identifier);
    // Removed agendas must leave the selection, or hasFullSelection() would compare wrong sizes:
    // with a and b selected and b removed, 2 against 1.
    selectionChanged |= selection.erase(identifier) > 0;
  }
  // Listeners called here still find the removed identifiers in the shown order until the rebuild
  // below, while itemWith() already returns none for them.
  if (selectionChanged) setSelectedDescriptorIdentifiers(std::move(selection));
  // Recorded before the rebuild so that listeners to its signal find them. They pile up over
  // several deltas until computeDifference() takes them.
  for (const auto& descriptor : delta->updates())
    if (descriptor) updatedItemIdentifiers_.insert(descriptor->identifier());
  rebuild();
}

LVMAgendaCollection::Delta LVMAgendaCollection::computeDifference(const std::vector<std::string>& snapshot) {
  Delta delta;
  delta.sortedIdentifiers = sortedIdentifiers_;
  const std::set<std::string> shown(snapshot.begin(), snapshot.end());
  const std::set<std::string> current(sortedIdentifiers_.begin(), sortedIdentifiers_.end());
  // Reports only rows both displayed before and still shown. With snapshot {a, b}, current order
  // [b, c] and updates to b and c, only b is listed, as c is new to the view.
  for (const auto& identifier : updatedItemIdentifiers_)
    if (shown.count(identifier) && current.count(identifier)) delta.updatedIdentifiers.push_back(identifier);
  // Pending updates are used up by one call, including those not reported, so a second caller
  // would get none.
  updatedItemIdentifiers_.clear();
  return delta;
}

void LVMAgendaCollection::rebuild() {
  // The order is stored before the signal fires, so listeners read the new one.
  filterAndSortItems();
  notifyChange();
}

void LVMAgendaCollection::filterAndSortItems() {
  std::vector<MXKAgendaDescriptorRef> descriptors;
  descriptors.reserve(entries_.size());
  std::vector<std::string> shown;
  if (!searchQuery_) {
    // Goes in ahead of the sorted agendas and takes no part in the sort, so it stays first. A
    // search leaves it out.
    if (wantsCreateItem()) shown.push_back(createItemIdentifier);
    for (const auto& [identifier, entry] : entries_) descriptors.push_back(entry.descriptor);
  } else {
    for (const auto& [identifier, entry] : entries_)
      if (lvmMatches(entry.descriptor->displayName(), *searchQuery_)) descriptors.push_back(entry.descriptor);
  }
  const LVMSortDescriptor& first = sortDescriptor();
  // The other field breaks ties in its standard direction, even when the first key is reversed.
  const LVMSortDescriptor& second = first.isByDate() ? LVMSortDescriptor::byName() : LVMSortDescriptor::byDate();
  std::sort(descriptors.begin(), descriptors.end(),
            [&](const MXKAgendaDescriptorRef& a, const MXKAgendaDescriptorRef& b) {
              PFComparisonResult result = first.compare(*a, *b);
              if (result == PFComparisonResult::Same) result = second.compare(*a, *b);
              // Equal agendas must yield false, since std::sort requires a strict ordering. Two
              // that tie on both keys may land in either order.
              return result == PFComparisonResult::Ascending;
            });
  for (const auto& descriptor : descriptors) shown.push_back(descriptor->identifier());
  sortedIdentifiers_ = std::move(shown);
  // Told only after the new order is in place, because hasHeader() depends on it.
  tellStateChanged();
}
