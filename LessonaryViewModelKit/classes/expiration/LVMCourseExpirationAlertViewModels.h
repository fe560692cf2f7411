/*
 * Declares two alert models that hold their texts as plain values and pass the user's answer to a
 * response handler. The teacher alert is reached through the general destructive-alert interface
 * and is answered with its single button; the student alert has an interface of its own, which
 * adds the list of students. Neither alert removes anything itself: what follows an answer is up
 * to the handler.
 */
#pragma once
// The two alerts of a class whose credentials ran out: the teacher's own
// authorization for the class (one "Done" button), and the students whose
// credentials expired (acknowledged with the button that removes them).
// Texts fixed at creation; answering runs the response handler each time.
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "platform/foundation/PFObject.h"

class MXKCourseExpiration;
class MXKImage;
class MXKStudent;

class LVMConcreteCourseExpirationAlertViewModel : public PFObject, public LVMDestructiveAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMConcreteCourseExpirationAlertViewModel(std::shared_ptr<MXKCourseExpiration> courseExpiration,
                                            std::function<void()> responseHandler);

  const std::shared_ptr<MXKCourseExpiration>& courseExpiration() const { return courseExpiration_; }
  std::string title() const override { return title_; }
  std::string subtitle() const override { return subtitle_; }
  std::string firstButtonTitle() const override { return firstButtonTitle_; }
  // No value means there is no second button, so the cancel action below has nothing to report and
  // the handler runs only on confirmation.
  std::optional<std::string> secondButtonTitle() const override { return std::nullopt; }
  // Calls the handler directly and keeps it, so a second confirmation calls it again. A handler
  // meant to act once has to guard itself, as LVMCourseExpirationInteraction does with its
  // prompting_ flag.
  void userDidConfirmAction() override { responseHandler_(); }
  void userDidCancelAction() override {}
  std::shared_ptr<PFObject> copyObject() const override;

 private:
  // Shared with the maker and with copies of the alert, not duplicated.
  std::shared_ptr<MXKCourseExpiration> courseExpiration_;
  // Must not be empty, which the constructor asserts: calling an empty std::function throws
  // std::bad_function_call.
  std::function<void()> responseHandler_;
  std::string title_;
  std::string subtitle_;
  std::string firstButtonTitle_;
};

class LVMStudentExpirationAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMStudentExpirationAlertViewModel() = default;
  virtual void acknowledge() = 0;
  virtual std::string title() const = 0;
  virtual std::string message() const = 0;
  virtual std::shared_ptr<MXKImage> glyph() const = 0;
  virtual std::string acknowledgeButtonTitle() const = 0;
  // Returned by reference, so the list is valid only as long as the alert lives; copy it to keep
  // it longer.
  virtual const std::vector<std::shared_ptr<MXKStudent>>& expiredClassMembers() const = 0;
};

class LVMConcreteStudentExpirationViewModel : public PFObject, public LVMStudentExpirationAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMConcreteStudentExpirationViewModel(std::vector<std::shared_ptr<MXKStudent>> expiredClassMembers,
                                        std::function<void()> responseHandler);

  void acknowledge() override { responseHandler_(); }
  std::string title() const override { return title_; }
  std::string message() const override { return message_; }
  // There is no image for this alert, so a caller has to expect null.
  std::shared_ptr<MXKImage> glyph() const override { return nullptr; }
  std::string acknowledgeButtonTitle() const override { return acknowledgeButtonTitle_; }
  const std::vector<std::shared_ptr<MXKStudent>>& expiredClassMembers() const override { return expiredClassMembers_; }

 private:
  // The vector belongs to the alert, but the student objects in it are shared.
  std::vector<std::shared_ptr<MXKStudent>> expiredClassMembers_;
  std::function<void()> responseHandler_;
  std::string title_;
  std::string message_;
  std::string acknowledgeButtonTitle_;
};
