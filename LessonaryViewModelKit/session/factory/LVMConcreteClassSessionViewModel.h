#pragma once
// The class-session view model's session lifecycle: the window's claim on
// the course's flame, taken when the session begins and given back when the
// scene closes or the teacher leaves the class; the flame going out
// elsewhere invalidates the claim and asks the app to dismiss the window.
// Main thread.

#include <memory>

#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteClassSessionViewModel : public PFObject, public LVMClassSessionViewModel {
 public:
  LVMConcreteClassSessionViewModel(std::shared_ptr<MXKClassSessionController> classSessionController,
                                   std::shared_ptr<LVMClassSessionWhiteboard> whiteboard);
  std::string className() const override { return "LVMConcreteClassSessionViewModel"; }

  void beginClassSession() override;
  void endClassSession() override { userEndedClass_ = true; }
  void popToClasses() override;
  void stopAdvertisingClass() override;
  void userClosedClassScene() override { stopAdvertisingClass(); }
  void openLiveAgendaDocument(const std::shared_ptr<LVMLiveAgendaDocument>& document) override;
  void summonAgendaWindow() override;

  std::shared_ptr<LVMClassSessionLifecycleDelegate> lifecycleDelegate() const override {
    return lifecycleDelegate_.lock();
  }
  void setLifecycleDelegate(std::weak_ptr<LVMClassSessionLifecycleDelegate> delegate) override {
    lifecycleDelegate_ = std::move(delegate);
  }
  const FWFControlGroupIdentifierRef& courseIdentifier() const override { return courseIdentifier_; }
  const std::shared_ptr<MXKClassSessionController>& classSessionController() const override {
    return classSessionController_;
  }
  const std::shared_ptr<LVMClassSessionWhiteboard>& whiteboard() const override { return whiteboard_; }
  const std::shared_ptr<LVMClassSessionFlameClaim>& flameClaim() const { return flameClaim_; }
  bool userEndedClass() const { return userEndedClass_; }

 private:
  void dismiss();

  std::shared_ptr<MXKClassSessionController> classSessionController_;
  std::shared_ptr<LVMClassSessionWhiteboard> whiteboard_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::weak_ptr<LVMClassSessionLifecycleDelegate> lifecycleDelegate_;
  std::shared_ptr<LVMClassSessionFlameClaim> flameClaim_;
  bool userEndedClass_ = false;
};
