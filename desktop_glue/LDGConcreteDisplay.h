#pragma once
// One physical display as the class-session code sees it. Made afresh for
// every listing and every event and compared by equality (same exact class,
// same display identifier). `connected` follows the display services'
// active state at every screen-parameter change and is observable by key
// ("connected"), changing only when it really changes.

#include <optional>

#include "MentorixKit/core/primitives/MXKDisplay.h"
#include "platform/deskframe/DFScreen.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObservable.h"

class LDGConcreteDisplay : public PFObject, public PFObservable, public MXKDisplay {
 public:
  static std::shared_ptr<LDGConcreteDisplay> displayWithDisplayIdentifier(DFDisplayID display);
  static std::shared_ptr<LDGConcreteDisplay> displayWithScreen(const DFScreenRef& screen);
  static DFDisplayID displayIdentifierForScreen(const DFScreenRef& screen);
  explicit LDGConcreteDisplay(DFDisplayID display) : displayIdentifier_(display) {}

  std::shared_ptr<MXKInFlightDisplayPresentationSession> sessionToPresentContent(
      const std::shared_ptr<MXKViewController>& content) override;
  void endMirroring() override;
  std::string identifier() override;
  std::string title() override;
  PFRect frame() override;
  bool isConnected() override { return connected_; }
  bool isMirroring() override;
  bool isBeamcasting() override;
  bool isMainDisplay() override;
  bool containsMainAppWindow() override;

  DFDisplayID displayIdentifier() const { return displayIdentifier_; }
  DFScreenRef screen() const;
  void updateIsConnected();

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override { return displayIdentifier_; }
  std::string description() const override;
  PFValue valueForKey(std::string_view key) const override;

 private:
  DFDisplayID displayIdentifier_;
  bool connected_ = false;
  std::optional<std::string> title_;
  PFCancelableRef screenParametersObservation_;
};
