#pragma once
// The first row of the editor list: the agenda's title, editable, and the
// total of the items' timers as short text (empty when no item has a
// timer), side by side or one above the other. The list refreshes it from
// each agenda and hears the edited title through the delegate. Main thread.

#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFUUID.h"

class LVMAgendaEditorTitleViewModel;
class MXKAgenda;

class LVMAgendaEditorTitleViewModelDelegate {
 public:
  virtual ~LVMAgendaEditorTitleViewModelDelegate() = default;
  virtual void editorTitleTitleChanged(LVMAgendaEditorTitleViewModel& row, const std::string& title) = 0;
};

class LVMAgendaEditorTitleViewModel {
  LVM_NO_OBSERVABLE_KEYS("the list refreshes the row from each agenda and hears edits through the delegate");

 public:
  // Side by side on the desktop build, else in landscape.
  LVMAgendaEditorTitleViewModel();
  LVMAgendaEditorTitleViewModel(const LVMAgendaEditorTitleViewModel&) = delete;
  LVMAgendaEditorTitleViewModel& operator=(const LVMAgendaEditorTitleViewModel&) = delete;

  // "Title": the empty field's placeholder.
  static const std::string& placeholder();
  // The agenda's total timer duration as the title row shows it.
  static std::string durationText(const MXKAgenda& agenda);

  const PFUUID& id() const { return id_; }
  std::shared_ptr<LVMAgendaEditorTitleViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMAgendaEditorTitleViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& duration() const { return duration_; }
  void setDuration(std::string duration) { duration_ = std::move(duration); }
  bool stackIsHorizontal() const { return stackIsHorizontal_; }
  void setStackIsHorizontal(bool horizontal) { stackIsHorizontal_ = horizontal; }

  // The view's orientation report; true when the row must be redrawn. The
  // desktop build keeps its horizontal row.
  bool needsReloadStackIsHorizontal(bool stackIsHorizontal);
  // Takes the agenda's title and total duration; true when either changed.
  bool needsReloadAgenda(const MXKAgenda& agenda);
  // Commits the edited title to the delegate.
  void saveData();

  bool operator==(const LVMAgendaEditorTitleViewModel& other) const { return id_ == other.id_; }

 private:
  PFUUID id_;
  std::weak_ptr<LVMAgendaEditorTitleViewModelDelegate> delegate_;
  std::string title_;
  std::string duration_;
  bool stackIsHorizontal_;
};
