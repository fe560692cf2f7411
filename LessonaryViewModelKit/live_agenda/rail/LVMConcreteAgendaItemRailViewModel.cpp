/*
 * Keeps the rail's published values in step with a live agenda through two layers of
 * subscriptions. The agenda layer is set up once, when the rail is made, and reports the focused
 * item and the item list. Each focused item then replaces the item layer, which feeds the title,
 * the quick button and the subtitle. The sinks hold the rail weakly, because the rail itself owns
 * the subscriptions.
 */
#include "LessonaryViewModelKit/live_agenda/rail/LVMConcreteAgendaItemRailViewModel.h"

#include "LessonaryViewModelKit/live_agenda/countdown/LVMAgendaItemCountdownTimerViewModel.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMConcreteLiveAgenda.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItem.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMLiveAgendaItemExecution.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/timers/MXKTimer.h"

std::shared_ptr<LVMConcreteAgendaItemRailViewModel> LVMConcreteAgendaItemRailViewModel::make(
    std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda) {
  std::shared_ptr<LVMConcreteAgendaItemRailViewModel> rail(new LVMConcreteAgendaItemRailViewModel(std::move(liveAgenda)));
  // Has to follow construction: the sinks need a weak pointer to the rail, and that needs a shared
  // owner to exist already.
  rail->subscribeToAgenda();
  return rail;
}

void LVMConcreteAgendaItemRailViewModel::interact() {
  if (auto delegate = delegate_.lock()) delegate->railViewModelWantsToSummonSheet(*this);
}

void LVMConcreteAgendaItemRailViewModel::setIsHidden(bool hidden) {
  // An equal value is not announced, so observers hear of real changes only.
  if (hidden != isHidden_) setValueAnnouncing("isHidden", isHidden_, hidden);
}

// The one key-value observable value; the others are published.
const LVMObservableKeyTable& LVMConcreteAgendaItemRailViewModel::observableKeys() {
  using Rail = LVMConcreteAgendaItemRailViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Rail>().key("isHidden", &Rail::isHidden).done("LVMAgendaItemRailViewModel");
  return table;
}

PFValue LVMConcreteAgendaItemRailViewModel::valueForKey(std::string_view key) const {
  // Keys of the table win; any other key goes to the base class.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

void LVMConcreteAgendaItemRailViewModel::subscribeToAgenda() {
  std::weak_ptr<LVMConcreteAgendaItemRailViewModel> weak = weakAs<LVMConcreteAgendaItemRailViewModel>();
  liveAgenda_->focusedItemPublisher()
      .sink([weak](const std::shared_ptr<LVMLiveAgendaItem>& item) {
        // A null focus is dropped, so the previous item's values stay in place.
        if (auto self = weak.lock(); self && item) self->updateWith(item);
      })
      .storeIn(agendaSubscriptions_);
  liveAgenda_->itemsPublisher()
      .sink([weak](const std::vector<std::shared_ptr<LVMLiveAgendaItem>>& items) {
        if (auto self = weak.lock()) self->setIsHidden(items.empty());
      })
      .storeIn(agendaSubscriptions_);
}

void LVMConcreteAgendaItemRailViewModel::updateWith(const std::shared_ptr<LVMLiveAgendaItem>& item) {
  // The old item's sinks must go first, or two items would write to the same title, subtitle and
  // button.
  mxk_cancelAll(itemSubscriptions_);
  std::weak_ptr<LVMConcreteAgendaItemRailViewModel> weak = weakAs<LVMConcreteAgendaItemRailViewModel>();
  item->titlePublisher()
      .sink([weak](const std::string& title) {
        if (auto self = weak.lock()) self->title_.set(title);
      })
      .storeIn(itemSubscriptions_);
  item->execution()
      ->isSuspendedPublisher()
      .combineLatest(item->isCompletedPublisher())
      .sink([weak, item](const std::tuple<bool, bool>& state) {
        auto self = weak.lock();
        if (!self) return;
        const auto [isSuspended, isCompleted] = state;
        QuickAction action;
        // Completed is tested before suspended: an item that is both gets the forward button, not
        // play.
        if (isCompleted) {
          action = {"forward.fill", [item] {
                      if (auto agenda = item->liveAgenda()) agenda->advanceFrom(*item);
                    }};
        } else if (isSuspended) {
          action = {"play.fill", [item] { item->resume(true); }};
        } else {
          action = {"pause.fill", [item] {
                      // The timer is looked up at the press, not when the button is made; without
                      // one the press does nothing.
                      if (const auto& timer = item->execution()->timer()) timer->suspend();
                    }};
        }
        self->quickAction_.set(action);
      })
      .storeIn(itemSubscriptions_);
  item->actionsDescriptionPublisher()
      .sink([weak](const std::optional<LVMLiveAgendaItem::ActionsDescription>& description) {
        auto self = weak.lock();
        if (!self) return;
        self->subtitle_.set(description ? std::optional<Subtitle>(Subtitle{description->text, description->iconName})
                                        : std::nullopt);
      })
      .storeIn(itemSubscriptions_);
  // The countdown is bound to one execution, so a new item gets a new one.
  countdownTimer_.set(LVMAgendaItemCountdownTimerViewModel::make(item->execution(), true));
}
