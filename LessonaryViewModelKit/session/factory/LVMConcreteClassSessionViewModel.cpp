#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"

#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"

LVMConcreteClassSessionViewModel::LVMConcreteClassSessionViewModel(
    std::shared_ptr<MXKClassSessionController> classSessionController,
    std::shared_ptr<LVMClassSessionWhiteboard> whiteboard)
    : classSessionController_(std::move(classSessionController)),
      whiteboard_(std::move(whiteboard)),
      courseIdentifier_(classSessionController_ ? classSessionController_->courseIdentifier() : nullptr) {
  PF_PARAMETER_ASSERT(classSessionController_ != nullptr);
  PF_PARAMETER_ASSERT(whiteboard_ != nullptr);
}

void LVMConcreteClassSessionViewModel::beginClassSession() {
  PF_ASSERT_MAIN_THREAD();
  if (flameClaim_) return;
  flameClaim_ = whiteboard_->flame()->light();
  auto weakSelf = weakAs<LVMConcreteClassSessionViewModel>();
  flameClaim_->addInvalidationHandler([weakSelf] {
    if (auto self = weakSelf.lock()) self->dismiss();
  });
}

void LVMConcreteClassSessionViewModel::dismiss() {
  mxk_lessonaryGeneral().info("Class session view model is requesting dismissal");
  if (auto delegate = lifecycleDelegate_.lock())
    delegate->classSessionViewModelWantsDismissal(sharedAs<LVMConcreteClassSessionViewModel>());
}

void LVMConcreteClassSessionViewModel::popToClasses() {
  mxk_lessonaryGeneral().info("Class session view model is popping to classes");
  dismiss();
  stopAdvertisingClass();
}

void LVMConcreteClassSessionViewModel::stopAdvertisingClass() {
  if (auto claim = std::move(flameClaim_)) {
    flameClaim_ = nullptr;
    claim->cancel();
  }
  if (userEndedClass_) {
    whiteboard_->flame()->extinguish();
    whiteboard_->closeAgenda();
  }
}

void LVMConcreteClassSessionViewModel::openLiveAgendaDocument(const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  whiteboard_->openLiveAgendaDocument(document);
}

void LVMConcreteClassSessionViewModel::summonAgendaWindow() { whiteboard_->summonAgendaWindow(); }
