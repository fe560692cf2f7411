#pragma once
// The window of a class's running agenda beside the class window: it owns
// the item sheet it shows and tells the window when to close (the sheet's
// Close, close(), or the class's flame going out), when to come forward
// (focus()) and, once, the first time the sheet appears, to lift its
// maximum size. The class-session whiteboard makes it; the shell subscribes
// to its three publishers and the window's content binds to "sheet"
// (observableKeys() in the .cpp), announced when the sheet is replaced.
// Main thread.

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/live_agenda/sheet/LVMAgendaItemSheetViewModel.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFResult.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/PassthroughSubject.h"

class LVMClassSessionFlame;
class LVMConcreteLiveAgenda;
class MXKClassSessionController;

class LVMAgendaWindowViewModel : public PFObject, public PFObservable, public LVMAgendaItemSheetViewModelDelegate {
 public:
  static std::shared_ptr<LVMAgendaWindowViewModel> make(std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda,
                                                        std::shared_ptr<MXKClassSessionController> controller,
                                                        const std::shared_ptr<LVMClassSessionFlame>& flame);
  std::string className() const override { return "LVMAgendaWindowViewModel"; }

  // Made on first read (by key too), with this view model as its delegate.
  const std::shared_ptr<LVMAgendaItemSheetViewModel>& sheet();
  void setSheet(std::shared_ptr<LVMAgendaItemSheetViewModel> sheet) { setValueAnnouncing("sheet", sheet_, std::move(sheet)); }

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

  // Only what is sent after subscribing arrives.
  pub::AnyPublisher<PFVoid, pub::Never> wantsClose() const { return closeSubject_.eraseToAnyPublisher(); }
  pub::AnyPublisher<PFVoid, pub::Never> wantsFocus() const { return focusSubject_.eraseToAnyPublisher(); }
  pub::AnyPublisher<PFSize, pub::Never> wantsMaxSize() const { return maxSizeSubject_.eraseToAnyPublisher(); }
  void focus() { focusSubject_.send(PFVoid{}); }
  void close() { closeSubject_.send(PFVoid{}); }

  // LVMAgendaItemSheetViewModelDelegate.
  void agendaItemSheetViewModelWantsToClose(LVMAgendaItemSheetViewModel& sheet) override;
  void agendaItemSheetViewModelDidAppear(LVMAgendaItemSheetViewModel& sheet) override;

 private:
  LVMAgendaWindowViewModel(std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda,
                           std::shared_ptr<MXKClassSessionController> controller)
      : liveAgenda_(std::move(liveAgenda)), classSessionController_(std::move(controller)) {}

  std::shared_ptr<LVMAgendaItemSheetViewModel> sheet_;
  pub::PassthroughSubject<PFVoid, pub::Never> closeSubject_;
  pub::PassthroughSubject<PFVoid, pub::Never> focusSubject_;
  pub::PassthroughSubject<PFSize, pub::Never> maxSizeSubject_;
  bool didUnsetMaxSize_ = false;
  std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda_;
  std::shared_ptr<MXKClassSessionController> classSessionController_;
  std::vector<pub::AnyCancellable> subscriptions_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
