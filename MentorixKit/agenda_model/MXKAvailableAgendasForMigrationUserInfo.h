#pragma once
// The payload by which the daemon tells the apps which local agendas may
// move to the cloud: "AgendaDescriptors", an array of descriptor dictionaries
// (required; descriptors that do not read are dropped). Equal only to itself.

#include <memory>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodable.h"
#include "platform/foundation/PFObject.h"

class MXKAvailableAgendasForMigrationUserInfo : public PFObject, public MXKDictionaryCodable {
 public:
  MXKAvailableAgendasForMigrationUserInfo() = default;
  explicit MXKAvailableAgendasForMigrationUserInfo(std::vector<MXKAgendaDescriptorRef> agendaDescriptors)
      : agendaDescriptors_(std::move(agendaDescriptors)) {}

  static std::shared_ptr<MXKAvailableAgendasForMigrationUserInfo> initWithDictionary(
      const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  const std::vector<MXKAgendaDescriptorRef>& agendaDescriptors() const { return agendaDescriptors_; }
  void setAgendaDescriptors(std::vector<MXKAgendaDescriptorRef> descriptors) { agendaDescriptors_ = std::move(descriptors); }

 private:
  std::vector<MXKAgendaDescriptorRef> agendaDescriptors_;
};
