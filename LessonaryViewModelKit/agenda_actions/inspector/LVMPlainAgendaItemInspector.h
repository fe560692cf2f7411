/*
 * Keeps an item's inspector state in memory and draws nothing. The details object answers
 * questions about the item from the references it holds, and the update calls swap those
 * references or the title. The inspector holds one shared details object, which reloadWithDetails
 * replaces and detailsViewModel hands back.
 */
#pragma once
// The inspector the editor has until the inspector's pages are built: the
// details of an item are its timer duration and its actions, with no rows,
// no sections and no popovers; no file is reported missing. The plain
// inspector only remembers which details it shows.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/inspector/LVMAgendaItemInspection.h"
#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"

class LVMPlainAgendaItemInspectorDetails : public LVMAgendaItemInspectorDetails {
 public:
  LVMPlainAgendaItemInspectorDetails(const MXKAgendaItemRef& item, LVMAgendaCustomGroupsRef groups,
                                     std::shared_ptr<LVMLiveAgendaDocument> document);

  // Held weakly, so the details do not keep their delegate alive; delegate() gives null once it is
  // gone.
  void setDelegate(std::weak_ptr<LVMInspectorDetailsViewModelDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<LVMInspectorDetailsViewModelDelegate> delegate() const { return delegate_.lock(); }
  std::string itemIdentifier() const override { return item_->identifier(); }
  // Read from the item on each call, so there is no separate list of actions to keep in step.
  std::vector<MXKAgendaActionRef> actionViewModelActions() const override { return item_->actions(); }
  std::size_t missingAssetCount(const MXKShareAgendaAction&) const override { return 0; }
  // The reference points into this object, so a caller must not keep it longer than the details.
  LVMAgendaTimerDurationViewModel& timerDurationViewModel() override { return timerDuration_; }
  void reloadViewModelsFromItem(const MXKAgendaItemRef& item, const LVMAgendaCustomGroupsRef& groups) override;
  // Changes the title kept here and leaves the item as it is.
  void updateTitle(const std::string& title) override { title_ = title; }
  void refreshGroupData(const LVMAgendaCustomGroupsRef& groups) override { groups_ = groups; }

  const MXKAgendaItemRef& item() const { return item_; }
  const std::string& title() const { return title_; }
  const LVMAgendaCustomGroupsRef& customGroupsCache() const { return groups_; }
  const std::shared_ptr<LVMLiveAgendaDocument>& agendaDocument() const { return document_; }

 private:
  std::weak_ptr<LVMInspectorDetailsViewModelDelegate> delegate_;
  MXKAgendaItemRef item_;
  std::string title_;
  LVMAgendaCustomGroupsRef groups_;
  std::shared_ptr<LVMLiveAgendaDocument> document_;
  LVMAgendaTimerDurationViewModel timerDuration_;
};

class LVMPlainAgendaItemInspector : public LVMAgendaItemInspector {
 public:
  std::shared_ptr<LVMAgendaItemInspectorDetails> detailsViewModel() const override { return details_; }
  // The old details are released here unless someone else still shares them.
  void reloadWithDetails(const std::shared_ptr<LVMAgendaItemInspectorDetails>& details) override { details_ = details; }
  void clearNavigablePopoverStack() override {}
  void displayPopoverMenu(const Menu&, const std::shared_ptr<LVMAgendaItemInspectorDetails>&, const Menu&) override {}
  void dismissPopoverMenu(const Menu&) override {}
  void showInspectorNavigationStack() override {}

 private:
  // Null until the first reloadWithDetails, so a reader of detailsViewModel must be ready for
  // null.
  std::shared_ptr<LVMAgendaItemInspectorDetails> details_;
};
