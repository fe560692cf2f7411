#pragma once
// The rows of the agenda item sheet for the item under its cursor: per
// action a row with its name, target group and command, a take-me-there-too
// row where this computer can follow the action, and a files row for a
// share action; then the auto-advance switch of a timed item and the item's
// notes. Action rows are kept across rebuilds by id; the notes row writes
// the edited text into the document 0.5 s after the last change, at the end
// of an edit, and when the row goes (so a snap or a closed sheet loses
// nothing). Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "platform/foundation/PFResult.h"
#include "platform/lessonarykit/LSKCancelable.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

class LVMAgendaItemSheetViewModel;
class LVMLiveAgendaItem;
class LVMLiveAgendaItemAction;
class MXKApplication;

namespace lvm_sheet {

using ItemRef = std::shared_ptr<LVMLiveAgendaItem>;
using ActionRef = std::shared_ptr<LVMLiveAgendaItemAction>;
using ActionHandler = std::function<void(const ActionRef&)>;

// The leading image of an action row: the icon of the app an open-app or
// navigate action opens, the action's symbol, or the error image of a share
// action with a missing file.
struct ActionImage {
  struct Application {
    std::shared_ptr<MXKApplication> application;
    bool operator==(const Application&) const = default;
  };
  struct System {
    std::string systemName;
    bool operator==(const System&) const = default;
  };
  struct Error {
    bool operator==(const Error&) const = default;
  };
  std::variant<System, Application, Error> value;
  bool operator==(const ActionImage&) const = default;
  // The app's icon where the registry's apps know the app, else the symbol.
  static ActionImage of(const LVMLiveAgendaItemAction& action);
};

class ActionRow {
 public:
  ActionRow(ItemRef item, const ActionRef& action, ActionHandler interactHandler);
  void update(const ActionRef& action);
  void interact() const { interactHandler_(action_); }

  const ItemRef& item() const { return item_; }
  const ActionRef& action() const { return action_; }
  pub::Published<std::string> title{""};
  pub::Published<std::string> commandTitle{""};
  pub::Published<bool> commandEnabled{false};
  pub::Published<std::optional<std::string>> subtitle{std::nullopt};
  pub::Published<ActionImage> image{ActionImage{}};

 private:
  ItemRef item_;
  ActionRef action_;
  ActionHandler interactHandler_;
  std::vector<pub::AnyCancellable> subscriptions_;
};

class MeTooRow {
 public:
  MeTooRow(ItemRef item, ActionRef action, ActionHandler interactHandler);
  // "Go to … on this Deskon", "Open … on this Slatex"; "" for other kinds.
  static std::string titleFor(const LVMLiveAgendaItemAction& action);
  // Navigate actions, and open-app actions for this computer's platform
  // whose app is installed here.
  static bool isVisibleFor(const LVMLiveAgendaItemAction& action);
  bool isVisible() const { return isVisibleFor(*action_); }
  void interact() const { interactHandler_(action_); }

  const ItemRef& item() const { return item_; }
  const ActionRef& action() const { return action_; }
  pub::Published<std::string> title{""};

 private:
  ItemRef item_;
  ActionRef action_;
  ActionHandler interactHandler_;
};

// The Files row of a share action.
class FilesRow {
 public:
  FilesRow(ItemRef item, const ActionRef& action, ActionHandler interactHandler);
  void update(const ActionRef& action);
  void interact() const { interactHandler_(action_); }

  const ItemRef& item() const { return item_; }
  const ActionRef& action() const { return action_; }
  pub::Published<std::string> title{""};
  pub::Published<std::string> systemImageName{""};
  // "exclamationmark.circle" while a file is missing.
  pub::Published<std::optional<std::string>> disclosureImageName{std::nullopt};

 private:
  ItemRef item_;
  ActionRef action_;
  ActionHandler interactHandler_;
  std::vector<pub::AnyCancellable> subscriptions_;
};

class AdvanceRow {
 public:
  explicit AdvanceRow(ItemRef item);
  const ItemRef& item() const { return item_; }
  const std::string& title() const { return title_; }
  bool isEnabled() const { return isEnabled_.value(); }
  pub::AnyPublisher<bool, pub::Never> isEnabledPublisher() const { return isEnabled_.publisher(); }
  // The switch: writes the flag into the document.
  void setEnabled(bool enabled);

 private:
  ItemRef item_;
  std::string title_;
  pub::Published<bool> isEnabled_{false};
  std::vector<pub::AnyCancellable> subscriptions_;
};

class NotesRow {
 public:
  static constexpr double writeDelay = 0.5;
  NotesRow(ItemRef item, std::weak_ptr<LVMAgendaItemSheetViewModel> sheet);
  // Writes what is still pending.
  ~NotesRow();
  NotesRow(const NotesRow&) = delete;
  NotesRow& operator=(const NotesRow&) = delete;

  const std::string& title() const { return title_; }
  const ItemRef& item() const { return item_; }
  const MXKAttributedStringRef& body() const { return body_.value(); }
  pub::AnyPublisher<MXKAttributedStringRef, pub::Never> bodyPublisher() const { return body_.publisher(); }
  pub::AnyPublisher<PFVoid, pub::Never> editingRevokedPublisher() const;
  bool hasPendingWrite() const { return writeIdentifier_.has_value(); }

  void updateBody(MXKAttributedStringRef body);
  void editingDidBegin();
  void editingDidEnd();
  // The pending write now, if there is one.
  void writeBody();

 private:
  void enqueueBodyWrite();

  std::string title_;
  ItemRef item_;
  std::weak_ptr<LVMAgendaItemSheetViewModel> sheet_;
  std::optional<std::string> writeIdentifier_;
  LSKCancelableRef timer_;
  // Lives as long as the row; the timer's handler holds it weakly.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<pub::AnyCancellable> subscriptions_;
  pub::Published<MXKAttributedStringRef> body_;
};

using DetailRow = std::variant<std::shared_ptr<ActionRow>, std::shared_ptr<AdvanceRow>, std::shared_ptr<MeTooRow>,
                               std::shared_ptr<FilesRow>, std::shared_ptr<NotesRow>>;

// I+"+"+A, I+"+Advance", I+"+"+A+"+MeToo", I+"+"+A+"+SelectableDisclosure", I+"+Notes".
std::string rowId(const DetailRow& row);
// The id of the files row of the action `actionId` of the item `itemId`.
std::string filesRowId(const std::string& itemId, const std::string& actionId);
// The rows sharing one id form a section: an action with its extra rows.
std::string sectionId(const DetailRow& row);

}  // namespace lvm_sheet
