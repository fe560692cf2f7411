#pragma once
// What a live screen thumbnail of one student shows: the newest screenshot,
// or a placeholder (a status text and image that say why there is none),
// with the student's name and avatar. Every property is observable under its
// own name ("status", "statusLabel", "statusImage", "screenshot", "waiting",
// "studentName", "studentImage", "interfaceOrientation"). Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMViewModel.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFGeometry.h"

class MXKImage;

// 0 nothing to show yet, 1 a placeholder, 2 a screenshot.
enum LVMScreenViewModelStatus : std::int64_t {
  LVMScreenViewModelStatusNone = 0,
  LVMScreenViewModelStatusPlaceholder = 1,
  LVMScreenViewModelStatusScreenshot = 2,
};

class LVMScreenViewModel : public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual void startStreaming() = 0;
  virtual void stopStreaming() = 0;
  virtual const std::string& studentName() const = 0;
  virtual const std::shared_ptr<MXKImage>& studentImage() const = 0;
  virtual const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier() const = 0;
  virtual std::int64_t status() const = 0;
  virtual const std::shared_ptr<MXKImage>& statusImage() const = 0;
  virtual const std::string& statusLabel() const = 0;
  virtual const std::shared_ptr<MXKImage>& screenshot() const = 0;
  virtual std::uint64_t interfaceOrientation() const = 0;
  virtual bool isWaiting() const = 0;
  virtual bool isValidDropDestination() const = 0;
  virtual PFSize preferredSize() const = 0;
  virtual void setPreferredSize(PFSize size) = 0;
  virtual PFSize studentImageSize() const = 0;
  virtual void setStudentImageSize(PFSize size) = 0;
};
