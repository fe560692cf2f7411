#pragma once
// One event for a state machine: a trigger name and a context handed to the
// actions the event causes.

#include <memory>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class KXTStateMachineEvent : public PFObject {
 public:
  KXTStateMachineEvent(std::string trigger, PFValue context) : trigger_(std::move(trigger)), context_(std::move(context)) {}

  static std::shared_ptr<KXTStateMachineEvent> eventWithTriggerContext(std::string trigger, PFValue context = {}) {
    return std::make_shared<KXTStateMachineEvent>(std::move(trigger), std::move(context));
  }

  const std::string& trigger() const { return trigger_; }
  const PFValue& context() const { return context_; }
  std::string description() const override;

 private:
  std::string trigger_;
  PFValue context_;
};
