/*
 * Feeds views fixed class details while letting a test change the PIN. Setting the PIN announces
 * it under a key, and observers reach the same object through pinObservable and read the value
 * back through valueForKey.
 */
#pragma once
// A class-info model whose PIN a test changes.

#include "desktop_glue/LDGClassInfoViewModel.h"
#include "platform/foundation/PFObject.h"

class LDGTestClassInfo : public PFObject, public PFObservable, public LDGClassInfoViewModel {
 public:
  explicit LDGTestClassInfo(std::string pin, std::string title = "Welcome to Biology 7B")
      : title_(std::move(title)), pin_(std::move(pin)) {}

  std::string title() const override { return title_; }
  std::string subtitle() const override {
    return "Go to Lessonary in Settings or System Settings and enter the following code to join this class.";
  }
  std::shared_ptr<MXKImageDescriptor> mascotImageDescriptor() const override { return mascot_; }
  void setMascot(std::shared_ptr<MXKImageDescriptor> mascot) { mascot_ = std::move(mascot); }
  DFColor classColor() const override { return {0.0, 0.6, 0.2, 1.0}; }
  std::string invitationPin() const override { return pin_; }
  // The key announced here must stay the one valueForKey answers to, or an observer would be told
  // of a change it cannot read.
  void setPin(std::string pin) { setValueAnnouncing("invitationPin", pin_, std::move(pin)); }
  PFObservable& pinObservable() override { return *this; }
  PFValue valueForKey(std::string_view key) const override {
    // An unknown key gives an empty PFValue, not an error.
    return key == "invitationPin" ? PFValue(pin_) : PFValue();
  }

 private:
  std::string title_;
  std::string pin_;
  std::shared_ptr<MXKImageDescriptor> mascot_;
};
