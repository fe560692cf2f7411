// What the browser reads from the daemon's notifications and errors is
// outside bytes: a property list read as a descriptor delta (each row built
// as the collection builds it), as a migration offer, as the user info of
// the two agenda errors the alerts word themselves, and as a coded sort
// field. Each must read or be refused, never crash.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "LessonaryViewModelKit/agenda_library/collection/LVMAgendaCollection.h"
#include "LessonaryViewModelKit/agenda_library/errors/LVMAgendaErrorAlerts.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_model/MXKAvailableAgendasForMigrationUserInfo.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/testing/MXKFuzzSetUp.h"
#include "platform/foundation/PFPropertyList.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mxk_setUpFuzzHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto value = PFPropertyList::propertyListWithData(std::string_view(reinterpret_cast<const char*>(bytes), size));
  if (!value.ok()) return 0;
  (void)lvm_decodedSortBy(value.value());
  const PFValue::Dictionary* userInfo = value.value().dictionaryValue();
  if (!userInfo) return 0;
  if (auto delta = MXKAgendaDescriptorsDelta::initWithDictionary(*userInfo)) {
    for (const auto& descriptor : delta->additions()) {
      auto item = LVMAgendaCollection::Item::forDescriptor(*descriptor);
      if (item.id != descriptor->identifier() || item.isCreator()) std::abort();
    }
  }
  (void)MXKAvailableAgendasForMigrationUserInfo::initWithDictionary(*userInfo);
  for (long code : {153L, 154L}) {
    auto alert = lvm_alertViewModel(PFError::errorWithDomain(MXKErrorDomain, code, *userInfo));
    if (!alert || !std::holds_alternative<LVMNewAlertViewModel::Acknowledge>(alert->kind())) std::abort();
  }
  return 0;
}
