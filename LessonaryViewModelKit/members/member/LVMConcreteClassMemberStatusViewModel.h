/*
 * Holds the outcome of one status computation so that it can be passed around as a unit. The
 * fields are filled by the constructor and have no setters, so a changed status means making
 * another object.
 */
#pragma once
// One status line of a tile: text, colour, icon and line-break mode.
// Immutable; a copy is a new value with the same fields; equality is
// identity.

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteClassMemberStatusViewModel : public PFObject, public LVMClassMemberStatusViewModel {
  LVM_NO_OBSERVABLE_KEYS("immutable: a new status is a new line");

 public:
  // Arguments are taken by value and moved in, so a caller that moves its own avoids copying.
  LVMConcreteClassMemberStatusViewModel(std::string text, std::shared_ptr<MXKColor> color,
                                        std::shared_ptr<MXKImage> icon, std::uint64_t lineBreakMode)
      : text_(std::move(text)), color_(std::move(color)), icon_(std::move(icon)), lineBreakMode_(lineBreakMode) {}

  // The reference is valid only as long as this object lives.
  const std::string& text() const override { return text_; }
  const std::shared_ptr<MXKColor>& color() const override { return color_; }
  const std::shared_ptr<MXKImage>& icon() const override { return icon_; }
  std::uint64_t lineBreakMode() const override { return lineBreakMode_; }

  std::shared_ptr<PFObject> copyObject() const override {
    // The colour and icon objects are shared with the copy, not duplicated.
    return std::make_shared<LVMConcreteClassMemberStatusViewModel>(text_, color_, icon_, lineBreakMode_);
  }
  std::string debugDescription() const;

 private:
  std::string text_;
  std::shared_ptr<MXKColor> color_;
  std::shared_ptr<MXKImage> icon_;
  std::uint64_t lineBreakMode_;
};
