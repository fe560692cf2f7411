#pragma once
// The class card of a class whose students are being invited: the session's
// class information as the card reads it. The texts and the PIN are the
// session's own (the PIN announced under "invitationPin" by the session's
// object, which the card observes); the mascot is its symbol and the colour
// that of the class's background.

#include <memory>

#include "desktop_glue/LDGClassInfoViewModel.h"

class LVMConcreteClassInfoForInvitationSessionViewModel;

class LDGInvitationClassInfo : public LDGClassInfoViewModel {
 public:
  explicit LDGInvitationClassInfo(std::shared_ptr<LVMConcreteClassInfoForInvitationSessionViewModel> classInfo);

  std::string title() const override;
  std::string subtitle() const override;
  std::shared_ptr<MXKImageDescriptor> mascotImageDescriptor() const override;
  DFColor classColor() const override;
  std::string invitationPin() const override;
  PFObservable& pinObservable() override;

 private:
  std::shared_ptr<LVMConcreteClassInfoForInvitationSessionViewModel> classInfo_;
};
