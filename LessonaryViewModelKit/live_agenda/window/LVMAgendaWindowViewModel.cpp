/*
 * Turns what happens to the sheet and the flame into requests that the window's subscribers act
 * on. The flame going out and the sheet's wish to close both end in close(). The sheet is built on
 * demand from the agenda and controller kept since construction, with this object as its delegate,
 * so its events come back through the delegate methods at the end.
 */
#include "LessonaryViewModelKit/live_agenda/window/LVMAgendaWindowViewModel.h"

#include <limits>

#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"

std::shared_ptr<LVMAgendaWindowViewModel> LVMAgendaWindowViewModel::make(
    std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda, std::shared_ptr<MXKClassSessionController> controller,
    const std::shared_ptr<LVMClassSessionFlame>& flame) {
  std::shared_ptr<LVMAgendaWindowViewModel> window(
      new LVMAgendaWindowViewModel(std::move(liveAgenda), std::move(controller)));
  std::weak_ptr<LVMAgendaWindowViewModel> weak = window;
  if (flame)
    flame->didExtinguishPublisher()
        .sink([weak](const PFVoid&) {
          if (auto self = weak.lock()) self->close();
        })
        .storeIn(window->subscriptions_);
  return window;
}

const std::shared_ptr<LVMAgendaItemSheetViewModel>& LVMAgendaWindowViewModel::sheet() {
  // After setSheet(nullptr) the next read makes a new sheet.
  if (!sheet_) {
    sheet_ = LVMAgendaItemSheetViewModel::make(liveAgenda_, classSessionController_);
    sheet_->setDelegate(weakAs<LVMAgendaWindowViewModel>());
  }
  return sheet_;
}

const LVMObservableKeyTable& LVMAgendaWindowViewModel::observableKeys() {
  using Window = LVMAgendaWindowViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Window>()
          // A read by key is a first read as well: the view that binds to the
          // sheet is what makes it.
          .key("sheet", [](const Window& window) { return const_cast<Window&>(window).sheet(); })
          .done("LVMAgendaWindowViewModel");
  return table;
}

PFValue LVMAgendaWindowViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMAgendaWindowViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

void LVMAgendaWindowViewModel::agendaItemSheetViewModelWantsToClose(LVMAgendaItemSheetViewModel&) { close(); }

void LVMAgendaWindowViewModel::agendaItemSheetViewModelDidAppear(LVMAgendaItemSheetViewModel&) {
  if (didUnsetMaxSize_) return;
  // Set before sending, so a sheet that appears again during the send does not send twice. A
  // subscriber that comes later misses the size.
  didUnsetMaxSize_ = true;
  const double largest = std::numeric_limits<double>::max();
  maxSizeSubject_.send(PFSize{largest, largest});
}
