#pragma once
// The older layer's error alert: a title, a subtitle and one "OK" button
// whose handler runs on every acknowledgement. Main thread.

#include <functional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMErrorAlertViewModel : public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual void acknowledge() = 0;
  virtual const std::string& title() const = 0;
  virtual const std::string& subtitle() const = 0;
  virtual std::string acknowledgeButtonTitle() const = 0;
};

class LVMConcreteErrorAlertViewModel : public PFObject, public LVMErrorAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  using Handler = std::function<void()>;

  // The handler is required.
  LVMConcreteErrorAlertViewModel(std::string title, std::string subtitle, Handler acknowledgeHandler);

  // Runs a copy of the handler: a handler that lets go of the alert (its
  // owner clears it) would otherwise be destroyed while it runs.
  void acknowledge() override {
    Handler handler = acknowledgeHandler_;
    handler();
  }
  const std::string& title() const override { return title_; }
  const std::string& subtitle() const override { return subtitle_; }
  // Looked up on every read.
  std::string acknowledgeButtonTitle() const override;
  const Handler& acknowledgeHandler() const { return acknowledgeHandler_; }

  std::shared_ptr<PFObject> copyObject() const override {
    return std::const_pointer_cast<PFObject>(shared_from_this());
  }

 private:
  std::string title_;
  std::string subtitle_;
  Handler acknowledgeHandler_;
};
