#pragma once
// A teacher command on the selected students of a running class, as the app
// holds it: who it targets, the platform mix of those members, the texts and
// flags of its sheet, and what to send (a request for every member, or a
// ready operation). The progress sheet performs it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "MentorixKit/client/MXKClassMember.h"

class KXTOperation;
class KXTTaskRequest;
class LVMTakeMeTooDestinationViewModel;

// The device platforms of an action's members.
enum class LVMActionPlatform : std::int64_t {
  Deskon = 0,  // every member is on a Deskon
  Slatex = 1,  // every member is on a Slatex
  Mixed = 2,   // more than one device platform
  None = 3,    // no member, or all on one platform that is neither
};

class LVMActionViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMActionViewModel() = default;

  virtual std::vector<MXKClassMemberRef> classMembers() const = 0;
  // A copy for the members of one device platform (a device platform value:
  // 1 Slatex, 2 Deskon), or nothing when none is on it.
  virtual std::shared_ptr<LVMActionViewModel> viewModelFilteredToPlatform(std::int64_t devicePlatform) const = 0;
  virtual LVMActionPlatform platform() const = 0;
  virtual std::string title() const = 0;
  virtual std::string finishButtonTitle() const = 0;
  virtual std::string cancelButtonTitle() const = 0;
  virtual bool isFinishButtonEnabled() const = 0;
  virtual bool isCancelButtonEnabled() const = 0;
  virtual bool canRetry() const = 0;
  // The request to send to every member; nothing for an action with an operation.
  virtual std::shared_ptr<KXTTaskRequest> request() = 0;
  // A ready operation that performs the action, not started; nothing when
  // the action sends its request instead.
  virtual std::shared_ptr<KXTOperation> operation() { return nullptr; }
  // Where the students are sent, when the teacher's own computer can open it
  // too (the sheet offers the link); nothing for every other command.
  virtual std::shared_ptr<LVMTakeMeTooDestinationViewModel> takeMeThereTooDestination() const { return nullptr; }
};
