#pragma once
// The stand-in app's application: its lifecycle, moved by the test (the
// foreground at launch; observers held weakly, as the platform holds them),
// and the build it plays (the desktop build by default; the tablet build
// when told), which the model library reads through its platform flags.

#include <memory>
#include <vector>

#include "MentorixKit/core/drawing/MXKRasterUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpApplicationLifecyclePrimitives.h"

class LSAApplication : public MXKNoOpApplicationLifecyclePrimitives, public MXKApplicationPrimitives {
 public:
  // MXKApplicationPrimitives.
  bool isRightToLeft() override { return false; }
  std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecycle() override;

  // MXKApplicationLifecyclePrimitives.
  void addLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) override;
  void removeLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) override;
  bool isApplicationForegrounded() override { return foreground_; }
  bool isApplicationBackgrounded() override { return !foreground_; }

  // The platform moves the app; each tells the live observers.
  void enterForeground();
  void enterBackground();
  void terminate();
  std::size_t observerCount() const;

 private:
  bool foreground_ = true;
  std::vector<std::weak_ptr<MXKApplicationLifecycleObserver>> observers_;
};

// The platform flags of the build the stand-in plays.
class LSAPlatform : public MXKConcretePlatformPrimitives {
 public:
  bool isTabrix() override { return tablet_; }
  bool isVarnix() override { return !tablet_; }
  bool isDeskonKestrix() override { return !tablet_; }
  void setTablet(bool tablet) { tablet_ = tablet; }

 private:
  bool tablet_ = false;
};

// Drawing as MXKRasterUIPrimitives, with the stand-in's application.
class LSAUIPrimitives : public MXKRasterUIPrimitives {
 public:
  explicit LSAUIPrimitives(std::shared_ptr<LSAApplication> application) : application_(std::move(application)) {}
  std::shared_ptr<MXKApplicationPrimitives> application() override { return application_; }

 private:
  std::shared_ptr<LSAApplication> application_;
};
