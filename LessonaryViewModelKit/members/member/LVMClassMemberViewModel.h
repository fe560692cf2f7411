#pragma once
// What a tile shows of one student on one device, and its status line.
// Implementations are observable (PFObservable) under the names of their
// values: "name", "fullName", "phoneticName", "status", "showsRing",
// "ringColor", "showsIconOutline", "faceholeImage", "faceholeAlpha",
// "displayMode", "beamcasting", "appThumbnailImages", "deviceIdentifier",
// "studentDevicePairIdentifier", and the member's "online", "beingRemoved"
// and "remote". Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMViewModel.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"

class LVMScreenViewModel;
class MXKClassMember;
class MXKColor;
class MXKFont;
class MXKImage;
class PFObservable;

// Line-break modes of a status line: wrap at words, at characters.
enum LVMLineBreakMode : std::uint64_t { LVMLineBreakByWordWrapping = 0, LVMLineBreakByCharWrapping = 1 };

class LVMClassMemberStatusViewModel : public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual const std::string& text() const = 0;
  virtual const std::shared_ptr<MXKColor>& color() const = 0;
  virtual const std::shared_ptr<MXKImage>& icon() const = 0;
  virtual std::uint64_t lineBreakMode() const = 0;
};

class LVMClassMemberViewModel : public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier() const = 0;
  virtual std::string studentIdentifier() const = 0;
  virtual const std::optional<std::string>& deviceIdentifier() const = 0;
  virtual const std::string& name() const = 0;
  virtual const std::optional<std::string>& fullName() const = 0;
  virtual const std::optional<std::string>& phoneticName() const = 0;
  virtual const std::shared_ptr<LVMClassMemberStatusViewModel>& status() const = 0;
  virtual bool showsRing() const = 0;
  virtual const std::shared_ptr<MXKColor>& ringColor() const = 0;
  virtual bool showsIconOutline() const = 0;
  virtual std::shared_ptr<MXKImage> faceholeImage() const = 0;
  virtual double faceholeAlpha() const = 0;
  virtual std::uint64_t displayMode() const = 0;
  virtual void setDisplayMode(std::uint64_t mode) = 0;
  virtual bool isBeamcasting() const = 0;
  virtual bool isBeingRemoved() const = 0;
  virtual bool isOnline() const = 0;
  virtual bool isRemovable() const = 0;
  virtual bool isRemote() const = 0;
  virtual const std::vector<std::shared_ptr<MXKImage>>& appThumbnailImages() const = 0;
  virtual std::shared_ptr<LVMScreenViewModel> screenViewModel() = 0;
  virtual const std::shared_ptr<MXKClassMember>& backingClassMember() const = 0;
  // Where observers register.
  virtual PFObservable& observable() = 0;

  // Optional.
  virtual void updateWithClassMember(const std::shared_ptr<MXKClassMember>&) {}
  virtual void setScreenshotPollInterval(double) {}
  virtual bool alwaysShowsFullName() const { return false; }
  virtual void setAlwaysShowsFullName(bool) {}
  virtual bool isValidDropDestination() const { return isOnline(); }
  // The pair that identifies the entry in lists: the last complete one, or
  // the current one while none was seen.
  virtual MXKStudentDevicePairIdentifierRef listIdentifier() const { return studentDevicePairIdentifier(); }
};

using LVMClassMemberViewModelRef = std::shared_ptr<LVMClassMemberViewModel>;
