#pragma once
// The agenda segment of the class-session sidebar: a header with the
// running agenda's title and an Edit/Close menu, one row per item with its
// timer button and progress bar, or, while no agenda runs, a placeholder
// whose "Open Agenda" button shows the agenda library as a pop-up. It runs
// nothing in the session itself: an opened document, Close and the timer of
// an item out of focus go to the sidebar through its three publishers. Edit
// brings the running document's editor window forward or opens one. Every
// handler it hands out holds it weakly. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMMenuViewModel.h"
#include "LessonaryViewModelKit/session/sidebar/LVMClassSessionSidebarAgendaPanel.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class LVMAgendaBrowserViewModel;
class LVMAgendaDocument;
class LVMAgendaItemTimerProgressBarViewModel;
class LVMConcreteLiveAgenda;
class LVMLiveAgendaItem;
class LVMNewAlertViewModel;

class LVMClassSessionSidebarAgendaViewModel : public PFObject, public LVMClassSessionSidebarAgendaPanel {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using ModalContent =
      std::variant<std::monostate, std::shared_ptr<LVMAgendaBrowserViewModel>, std::shared_ptr<LVMNewAlertViewModel>>;
  struct Header {
    std::string title;
    LVMMenuViewModel editMenu;
  };
  struct NoAgenda {
    std::string iconName;
    std::string title;
    std::string buttonTitle;
    std::function<void()> select;
  };

  // The timer button of a row, with the progress bar made on first read.
  class Timer {
   public:
    explicit Timer(std::shared_ptr<LVMLiveAgendaItem> item);
    // Focuses and starts an item out of focus or ended, resumes a paused
    // one, pauses a running one.
    void interact();
    const std::string& iconName() const { return iconName_.value(); }
    pub::AnyPublisher<std::string, pub::Never> iconNamePublisher() const { return iconName_.publisher(); }
    const std::shared_ptr<LVMAgendaItemTimerProgressBarViewModel>& progressBar();
    pub::AnyPublisher<PFVoid, pub::Never> executePublisher() const { return executeSubject_; }

   private:
    std::shared_ptr<LVMLiveAgendaItem> item_;
    std::shared_ptr<LVMAgendaItemTimerProgressBarViewModel> progressBar_;
    pub::Published<std::string> iconName_{""};
    pub::PassthroughSubject<PFVoid, pub::Never> executeSubject_;
    std::vector<pub::AnyCancellable> subscriptions_;
  };

  class Item {
   public:
    explicit Item(std::shared_ptr<LVMLiveAgendaItem> item);
    const std::string& id() const;
    const std::shared_ptr<LVMLiveAgendaItem>& item() const { return item_; }
    Timer& timer() { return timer_; }
    const std::string& iconName() const { return iconName_.value(); }
    pub::AnyPublisher<std::string, pub::Never> iconNamePublisher() const { return iconName_.publisher(); }
    const std::string& title() const { return title_.value(); }
    pub::AnyPublisher<std::string, pub::Never> titlePublisher() const { return title_.publisher(); }
    const std::optional<std::string>& subtitle() const { return subtitle_.value(); }
    pub::AnyPublisher<std::optional<std::string>, pub::Never> subtitlePublisher() const { return subtitle_.publisher(); }
    bool isFocused() const { return isFocused_.value(); }
    pub::AnyPublisher<bool, pub::Never> isFocusedPublisher() const { return isFocused_.publisher(); }

   private:
    std::shared_ptr<LVMLiveAgendaItem> item_;
    Timer timer_;
    pub::Published<std::string> iconName_{"timer"};
    pub::Published<std::string> title_{""};
    pub::Published<std::optional<std::string>> subtitle_{std::nullopt};
    pub::Published<bool> isFocused_{false};
    std::vector<pub::AnyCancellable> subscriptions_;
  };

  static std::shared_ptr<LVMClassSessionSidebarAgendaViewModel> make();
  std::string className() const override { return "LVMClassSessionSidebarAgendaViewModel"; }
  // Two panels are equal when neither shows an agenda or both show equal
  // agendas; the hash is whether there is one, with that agenda's hash.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

  // LVMClassSessionSidebarAgendaPanel.
  void setLiveAgenda(std::shared_ptr<LVMLiveAgenda> liveAgenda) override;
  bool hasAgenda() const override { return hasAgenda_.value(); }
  pub::AnyPublisher<bool, pub::Never> hasAgendaPublisher() const { return hasAgenda_.publisher(); }
  pub::AnyPublisher<std::shared_ptr<LVMLiveAgendaDocument>> documentToOpenPublisher() const override;
  pub::AnyPublisher<PFVoid> closeAgendaPublisher() const override;
  pub::AnyPublisher<PFVoid> itemBeganExecutingPublisher() const override;

  const std::shared_ptr<LVMConcreteLiveAgenda>& liveAgenda() const { return liveAgenda_; }
  const std::optional<Header>& header() const { return header_.value(); }
  pub::AnyPublisher<std::optional<Header>, pub::Never> headerPublisher() const { return header_.publisher(); }
  const std::vector<std::shared_ptr<Item>>& items() const { return items_.value(); }
  pub::AnyPublisher<std::vector<std::shared_ptr<Item>>, pub::Never> itemsPublisher() const {
    return items_.publisher();
  }
  const ModalContent& modalContent() const { return modalContent_.value(); }
  pub::AnyPublisher<ModalContent, pub::Never> modalContentPublisher() const { return modalContent_.publisher(); }
  const NoAgenda& noAgenda();

 private:
  LVMClassSessionSidebarAgendaViewModel() = default;
  void updateHeader(const std::string& title);
  void updateItems(const std::vector<std::shared_ptr<LVMLiveAgendaItem>>& items);
  void presentAgendaBrowser();
  void didOpenDocument(const std::shared_ptr<LVMLiveAgendaDocument>& document, const PFErrorRef& error);

  std::shared_ptr<LVMConcreteLiveAgenda> liveAgenda_;
  pub::Published<bool> hasAgenda_{false};
  pub::Published<std::optional<Header>> header_{std::nullopt};
  pub::Published<std::vector<std::shared_ptr<Item>>> items_{{}};
  pub::Published<ModalContent> modalContent_{ModalContent{}};
  std::optional<NoAgenda> noAgenda_;
  pub::PassthroughSubject<std::shared_ptr<LVMLiveAgendaDocument>, pub::Never> openSubject_;
  pub::PassthroughSubject<PFVoid, pub::Never> closeSubject_;
  pub::PassthroughSubject<PFVoid, pub::Never> executeItemSubject_;
  std::vector<pub::AnyCancellable> subscriptions_;
  std::vector<pub::AnyCancellable> itemSubscriptions_;
};
