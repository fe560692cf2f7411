// How the list follows a new agenda: the old rows' items and the agenda's
// items are diffed (removals and insertions, equal ones paired as moves),
// and the changes are sorted by item identifier into removed rows, new rows
// and rows whose item changed in place, which keep their row object.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "LessonaryViewModelKit/agenda_editor/list/LVMAgendaEditorViewModel.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"

namespace {

struct Change {
  MXKAgendaItemRef item;
  std::size_t offset;
  // The paired change's offset when the change is half of a move.
  std::optional<std::size_t> associatedWith;
};

struct Difference {
  std::vector<Change> removals;
  std::vector<Change> insertions;
};

// A smallest set of removals (offsets in the old list) and insertions
// (offsets in the new list) by item equality: what the longest common
// subsequence leaves out. Agendas hold tens of items, so the table is small.
Difference difference(const std::vector<MXKAgendaItemRef>& before, const std::vector<MXKAgendaItemRef>& after) {
  const std::size_t n = before.size(), m = after.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      common[i][j] =
          before[i]->isEqual(*after[j]) ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  Difference diff;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && before[i]->isEqual(*after[j])) {
      ++i, ++j;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      diff.insertions.push_back({after[j], j, std::nullopt});
      ++j;
    } else {
      diff.removals.push_back({before[i], i, std::nullopt});
      ++i;
    }
  }
  // Moves: a removed and an inserted element that are equal.
  std::vector<bool> paired(diff.insertions.size(), false);
  for (auto& removal : diff.removals) {
    for (std::size_t k = 0; k < diff.insertions.size(); ++k) {
      if (paired[k] || !removal.item->isEqual(*diff.insertions[k].item)) continue;
      paired[k] = true;
      removal.associatedWith = diff.insertions[k].offset;
      diff.insertions[k].associatedWith = removal.offset;
      break;
    }
  }
  return diff;
}

}  // namespace

void LVMAgendaEditorViewModel::reload(const MXKAgenda& agenda, bool vsmStatusUpdated) {
  const bool titleNeedsReload = titleViewModel()->needsReloadAgenda(agenda);
  std::vector<MXKAgendaItemRef> before;
  before.reserve(items_.size());
  for (const auto& row : items_)
    before.push_back(vsmStatusUpdated ? row->itemHandler().sanitizedItem()->copy() : row->itemHandler().item()->copy());
  const auto diff = difference(before, agenda.items());

  std::map<std::string, MXKAgendaItemRef> removals;
  std::map<std::string, Insertion> insertions;
  std::map<std::string, MXKAgendaItemRef> updates;
  std::map<std::string, bool> removalWasMove;
  for (const auto& removal : diff.removals) {
    removals[removal.item->identifier()] = removal.item;
    removalWasMove[removal.item->identifier()] = removal.associatedWith.has_value();
  }
  for (const auto& insertion : diff.insertions) {
    const std::string& identifier = insertion.item->identifier();
    auto removed = removals.find(identifier);
    if (removed != removals.end() && !removalWasMove[identifier] && !insertion.associatedWith) {
      updates[identifier] = insertion.item;
      removals.erase(removed);
      continue;
    }
    insertions[identifier] = {insertion.item, insertion.offset};
  }

  if (items_.empty()) {
    processInitialization(insertions);
    return;
  }
  processRemovals(removals);
  processInsertions(insertions);
  processUpdates(updates, titleNeedsReload);
}

LVMAgendaEditorViewModel::RowRef LVMAgendaEditorViewModel::makeRow(const MXKAgendaItem& item) {
  std::optional<double> width;
  if (layoutState_) width = layoutState_->editorWidth();
  auto row = Row::make(item, width, customGroupsCache_, agendaDocument_, makeDetails_);
  // Not in the list yet: a focus match reloads only the rows that lose it.
  focusAfterLoading(row, true);
  row->setDelegate(weak_from_this());
  return row;
}

namespace {
template <class Map>
std::vector<typename Map::const_iterator> byPosition(const Map& insertions) {
  std::vector<typename Map::const_iterator> sorted;
  for (auto it = insertions.begin(); it != insertions.end(); ++it) sorted.push_back(it);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a->second.position < b->second.position; });
  return sorted;
}
}  // namespace

void LVMAgendaEditorViewModel::processInitialization(const std::map<std::string, Insertion>& insertions) {
  for (const auto& entry : byPosition(insertions)) {
    auto row = makeRow(*entry->second.item);
    items_.push_back(row);
    itemViewModelsMap_[entry->first] = row;
  }
  send(SectionsLoaded{sections()});
}

void LVMAgendaEditorViewModel::processRemovals(const std::map<std::string, MXKAgendaItemRef>& removals) {
  std::vector<Item> deleted;
  for (const auto& [identifier, item] : removals) {
    auto it = itemViewModelsMap_.find(identifier);
    if (it == itemViewModelsMap_.end()) continue;
    deleted.push_back({it->second});
    itemViewModelsMap_.erase(it);
  }
  std::erase_if(items_, [&](const RowRef& row) { return !itemViewModelsMap_.count(row->identifier()); });
  send(ItemsDeleted{std::move(deleted)});
}

void LVMAgendaEditorViewModel::processInsertions(const std::map<std::string, Insertion>& insertions) {
  const auto sorted = byPosition(insertions);
  std::vector<RowRef> run;
  std::optional<std::size_t> start;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const auto& [identifier, insertion] = *sorted[k];
    auto row = makeRow(*insertion.item);
    if (!start) start = insertion.position;
    run.push_back(row);
    itemViewModelsMap_[identifier] = row;
    if (k + 1 < sorted.size() && sorted[k + 1]->second.position != insertion.position + 1) flushRun(run, start);
  }
  flushRun(run, start);
}

void LVMAgendaEditorViewModel::flushRun(std::vector<RowRef>& run, std::optional<std::size_t>& start) {
  if (run.empty() || !start) return;
  // A row that changed and moved at once stays where it was, so the agenda's
  // position may lie past the rows the list holds: the run then goes last.
  const std::size_t at = std::min(*start, items_.size());
  RowRef predecessor = at >= 1 ? items_[at - 1] : nullptr;
  RowRef successor = at == 0 && !items_.empty() ? items_.front() : nullptr;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
  std::vector<Item> rows;
  for (const auto& row : run) rows.push_back({row});
  if (predecessor) {
    send(ItemsInsertedAfter{std::move(rows), {predecessor}});
  } else if (successor) {
    send(ItemsInsertedBefore{std::move(rows), {successor}});
  } else {
    focusAfterLoading(run.front(), false);
    send(ItemsAppended{std::move(rows)});
  }
  run.clear();
  start.reset();
}

void LVMAgendaEditorViewModel::processUpdates(const std::map<std::string, MXKAgendaItemRef>& updates,
                                              bool titleNeedsReload) {
  std::vector<Item> reload;
  if (titleNeedsReload) reload.push_back({titleViewModel()});
  for (const auto& [identifier, item] : updates) {
    auto row = itemViewModel(identifier);
    if (!row) continue;
    if (row->item()->isEqual(*item)) continue;
    row->setItem(*item);
    if (row->canReload()) reload.push_back({row});
  }
  send(ItemsReloaded{std::move(reload)});
}
