#pragma once
// The strip the member grid shows for the focused item of the class's
// running agenda: its title, a line describing its actions, a short
// countdown and one quick button that pauses, resumes or moves on. Hidden
// while the agenda has no items (key "isHidden"); the grid also hides it
// while the teacher selects students, until the items change. It follows the
// last focused item and keeps its live agenda alive. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/grid/LVMAgendaItemRailViewModel.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

class LVMAgendaItemCountdownTimerViewModel;
class LVMConcreteLiveAgenda;
class LVMLiveAgendaItem;

class LVMConcreteAgendaItemRailViewModel : public PFObject, public PFObservable, public LVMAgendaItemRailViewModel {
 public:
  struct Subtitle {
    std::string text;
    std::optional<std::string> systemImageName;
    bool operator==(const Subtitle&) const = default;
  };
  struct QuickAction {
    std::optional<std::string> systemImageName;
    std::function<void()> interact;
  };

  static std::shared_ptr<LVMConcreteAgendaItemRailViewModel> make(std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda);
  std::string className() const override { return "LVMAgendaItemRailViewModel"; }

  // Asks the grid for the item sheet.
  void interact();

  const std::string& title() const { return title_.value(); }
  pub::AnyPublisher<std::string, pub::Never> titlePublisher() const { return title_.publisher(); }
  const std::optional<Subtitle>& subtitle() const { return subtitle_.value(); }
  pub::AnyPublisher<std::optional<Subtitle>, pub::Never> subtitlePublisher() const { return subtitle_.publisher(); }
  const QuickAction& quickAction() const { return quickAction_.value(); }
  pub::AnyPublisher<QuickAction, pub::Never> quickActionPublisher() const { return quickAction_.publisher(); }
  const std::shared_ptr<LVMAgendaItemCountdownTimerViewModel>& countdownTimer() const { return countdownTimer_.value(); }
  pub::AnyPublisher<std::shared_ptr<LVMAgendaItemCountdownTimerViewModel>, pub::Never> countdownTimerPublisher() const {
    return countdownTimer_.publisher();
  }
  const std::shared_ptr<LVMConcreteLiveAgenda>& liveAgenda() const { return liveAgenda_; }

  // LVMAgendaItemRailViewModel.
  bool isHidden() const override { return isHidden_; }
  void setIsHidden(bool hidden);
  std::shared_ptr<LVMAgendaItemRailViewModelDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMAgendaItemRailViewModelDelegate> delegate) override { delegate_ = std::move(delegate); }
  PFObservable& observable() override { return *this; }
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;

 private:
  explicit LVMConcreteAgendaItemRailViewModel(std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda)
      : liveAgenda_(std::move(liveAgenda)) {}
  void subscribeToAgenda();
  void updateWith(const std::shared_ptr<LVMLiveAgendaItem>& item);

  pub::Published<std::string> title_{""};
  pub::Published<std::optional<Subtitle>> subtitle_{std::nullopt};
  pub::Published<QuickAction> quickAction_{QuickAction{"pause.fill", [] {}}};
  pub::Published<std::shared_ptr<LVMAgendaItemCountdownTimerViewModel>> countdownTimer_{nullptr};
  bool isHidden_ = true;
  std::weak_ptr<LVMAgendaItemRailViewModelDelegate> delegate_;
  std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda_;
  std::vector<pub::AnyCancellable> agendaSubscriptions_;
  std::vector<pub::AnyCancellable> itemSubscriptions_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
