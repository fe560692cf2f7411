#pragma once
// One change of the agenda library, streamed to the apps that watch it:
// files new to the library, files whose descriptor changed, and identifiers
// of files gone. Dictionary keys "Additions", "Updates" (descriptor
// dictionaries) and "Subtractions" (identifiers), all three required arrays;
// descriptor dictionaries that do not read are dropped. Equal only to itself.

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodable.h"
#include "platform/foundation/PFObject.h"

class MXKAgendaDescriptorsDelta : public PFObject, public MXKDictionaryCodable {
 public:
  MXKAgendaDescriptorsDelta() = default;
  MXKAgendaDescriptorsDelta(std::vector<MXKAgendaDescriptorRef> additions, std::vector<MXKAgendaDescriptorRef> updates,
                            std::vector<std::string> subtractions)
      : additions_(std::move(additions)), updates_(std::move(updates)), subtractions_(std::move(subtractions)) {}

  static std::shared_ptr<MXKAgendaDescriptorsDelta> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;
  PFValue::Dictionary humanReadableDictionaryValue() const;

  const std::vector<MXKAgendaDescriptorRef>& additions() const { return additions_; }
  const std::vector<MXKAgendaDescriptorRef>& updates() const { return updates_; }
  const std::vector<std::string>& subtractions() const { return subtractions_; }
  void setAdditions(std::vector<MXKAgendaDescriptorRef> additions) { additions_ = std::move(additions); }
  void setUpdates(std::vector<MXKAgendaDescriptorRef> updates) { updates_ = std::move(updates); }
  void setSubtractions(std::vector<std::string> subtractions) { subtractions_ = std::move(subtractions); }
  bool isEmpty() const { return additions_.empty() && updates_.empty() && subtractions_.empty(); }

 private:
  std::vector<MXKAgendaDescriptorRef> additions_;
  std::vector<MXKAgendaDescriptorRef> updates_;
  std::vector<std::string> subtractions_;
};

// Descriptor dictionaries of an array; elements that are not descriptor
// dictionaries are dropped.
std::vector<MXKAgendaDescriptorRef> mxk_agendaDescriptorsFromArray(const PFValue::Array& array);
PFValue::Array mxk_agendaDescriptorDictionaries(const std::vector<MXKAgendaDescriptorRef>& descriptors);
