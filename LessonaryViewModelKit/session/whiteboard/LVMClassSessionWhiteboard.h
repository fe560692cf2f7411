#pragma once
// The hub of one course's running class in the app: it owns the course's
// class-session controller and its share of the factory's lifecycle queue,
// and makes on first read the course's flame (with a reporter over the
// controller) and session properties; it holds the class's live agenda
// (observable key "liveAgenda") and closes the agenda window. The factory
// keeps at most one live whiteboard per course, weakly; whoever shows the
// class holds it. Releasing it closes the agenda; it cancels no claim.
// Main thread.

#include <memory>
#include <set>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMLiveAgenda.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMClassSessionFlame;
class LVMClassSessionProperties;
class LVMConcreteInviteStudentsActionViewModelProvider;
class LVMLiveAgendaDocument;
class LVMSystemMenuViewModel;
class LVMWindowPrimitives;
class MXKClassMember;
class MXKClassSessionController;
class PFOperationQueue;

class LVMClassSessionWhiteboard : public PFObject, public PFObservable, public LVMLiveAgendaDelegate {
 public:
  // The course identifier is the controller's; the argument is not kept.
  // Without a live agenda maker, opening a document stops the process.
  LVMClassSessionWhiteboard(const FWFControlGroupIdentifierRef& courseIdentifier,
                            std::shared_ptr<PFOperationQueue> classSessionLifecycleSerialQueue,
                            std::shared_ptr<MXKClassSessionController> classSessionController,
                            LVMLiveAgenda::Maker liveAgendaMaker = {});
  ~LVMClassSessionWhiteboard() override;
  std::string className() const override { return "LVMClassSessionWhiteboard"; }

  // The controller's; a controller without one stops the process.
  const FWFControlGroupIdentifierRef& courseIdentifier() const;
  const std::shared_ptr<MXKClassSessionController>& classSessionController() const { return classSessionController_; }
  const std::shared_ptr<PFOperationQueue>& classSessionLifecycleSerialQueue() const {
    return classSessionLifecycleSerialQueue_;
  }
  const std::shared_ptr<LVMClassSessionFlame>& flame();
  void setFlame(std::shared_ptr<LVMClassSessionFlame> flame) { flame_ = std::move(flame); }
  const std::shared_ptr<LVMClassSessionProperties>& sessionProperties();
  void setSessionProperties(std::shared_ptr<LVMClassSessionProperties> properties) {
    sessionProperties_ = std::move(properties);
  }
  const std::shared_ptr<LVMLiveAgenda>& liveAgenda() const { return liveAgenda_; }
  void setLiveAgenda(std::shared_ptr<LVMLiveAgenda> liveAgenda);

  // The open document becomes the class's live agenda; opened again, the
  // surplus open is closed once; another document replaces the live
  // agenda's document.
  void openLiveAgendaDocument(const std::shared_ptr<LVMLiveAgendaDocument>& document);
  // Drops the live agenda, then closes its window; the document is not
  // closed here.
  void closeAgenda();
  // Brings the agenda window forward when there is one.
  void summonAgendaWindow();
  void dismissAgendaWindow();
  // Brings forward the window showing the student's screen in this class,
  // or asks the app for one, tied to the class's flame; nothing while the
  // controller has no course.
  void summonScreenWindowFor(const std::shared_ptr<MXKClassMember>& member);

  void liveAgendaWantsToBeSummoned(const std::shared_ptr<LVMLiveAgenda>& liveAgenda) override;

  // The app's menu bar, which the invite sheet's grid tells when its
  // selection changes; the factory passes the one its class windows answer.
  // Read when the invite sheet is made.
  void setSystemMenuViewModel(std::shared_ptr<LVMSystemMenuViewModel> menu) { systemMenuViewModel_ = std::move(menu); }

  // The course's invite sheet and its broadcast, made on the first read
  // once the controller has its course, over the registry's daemon proxy
  // (none before); once set (to none too) it is what is read.
  const std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider>& inviteStudentsViewModelProvider();
  void setInviteStudentsViewModelProvider(std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider> provider);

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::shared_ptr<MXKClassSessionController> classSessionController_;
  std::shared_ptr<PFOperationQueue> classSessionLifecycleSerialQueue_;
  LVMLiveAgenda::Maker liveAgendaMaker_;
  std::shared_ptr<LVMClassSessionFlame> flame_;
  std::shared_ptr<LVMClassSessionProperties> sessionProperties_;
  std::shared_ptr<LVMLiveAgenda> liveAgenda_;
  std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider> inviteStudentsViewModelProvider_;
  std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel_;
  // The app's windows, where the agenda window is looked for.
  std::weak_ptr<LVMWindowPrimitives> windowPrimitives_;
  bool inviteStudentsViewModelProviderIsSet_ = false;
  LVMObservableKeys keys_{*this, observableKeys()};
};
