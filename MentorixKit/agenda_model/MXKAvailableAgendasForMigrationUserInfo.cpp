/*
 * Turns a list of agenda descriptors into a one-key dictionary and back, leaving the work on the
 * descriptors to the array helpers.
 */
#include "MentorixKit/agenda_model/MXKAvailableAgendasForMigrationUserInfo.h"

#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"

namespace {
constexpr const char* kMigrationUserInfoAgendaDescriptors = "AgendaDescriptors";
}  // namespace

std::shared_ptr<MXKAvailableAgendasForMigrationUserInfo> MXKAvailableAgendasForMigrationUserInfo::initWithDictionary(
    const PFValue::Dictionary& dictionary) {
  auto* descriptors = MXKDictionaryArray(dictionary, kMigrationUserInfoAgendaDescriptors);
  // An absent key or a value that is not an array refuses the payload; an empty array passes.
  if (!descriptors) return nullptr;
  return std::make_shared<MXKAvailableAgendasForMigrationUserInfo>(mxk_agendaDescriptorsFromArray(*descriptors));
}

PFValue::Dictionary MXKAvailableAgendasForMigrationUserInfo::dictionaryValue() const {
  return {{kMigrationUserInfoAgendaDescriptors, mxk_agendaDescriptorDictionaries(agendaDescriptors_)}};
}
