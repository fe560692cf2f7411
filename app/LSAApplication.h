#pragma once
// The stand-in app's application: its lifecycle, moved by the test (the
// foreground at launch; observers held weakly, as the platform holds them;
// background tasks numbered 1, 2, 3 …, 0 being no task, which run out only
// when the test says so), and the build it plays (the desktop build by default; the tablet build
// when told), which the model library reads through its platform flags.

#include <functional>
#include <map>
#include <memory>
#include <string>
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
  unsigned long beginBackgroundTaskWithNameExpirationHandler(const std::string& name,
                                                             std::function<void()> expirationHandler) override;
  // The invalid identifier and one already ended are ignored.
  void endBackgroundTaskWithIdentifier(unsigned long identifier) override;

  // The platform moves the app; each tells the live observers.
  void enterForeground();
  void enterBackground();
  void terminate();
  std::size_t observerCount() const;
  // The task's time runs out: its expiration handler runs (the task stays
  // held until it is ended).
  void expire(unsigned long identifier);
  // The names of the tasks begun and not ended, by identifier.
  std::map<unsigned long, std::string> heldBackgroundTasks() const;

 private:
  struct Task {
    std::string name;
    std::function<void()> expirationHandler;
  };
  bool foreground_ = true;
  unsigned long nextTask_ = 1;
  std::map<unsigned long, Task> tasks_;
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
