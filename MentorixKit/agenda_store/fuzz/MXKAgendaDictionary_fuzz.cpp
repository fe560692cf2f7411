// Feeds arbitrary bytes, read as a property list, to the readers of agenda
// dictionaries (agendas with their items, actions of every kind, target
// groups, metadata and format versions, assets and their cross-platform
// bookmarks, library descriptors, deltas and migration lists), and the bytes
// themselves to the reader of a bookmark's cloud-relative location (JSON).
// Whatever a reader accepts must write a dictionary that reads back as an
// equal object, and what it archives must unarchive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_model/MXKAvailableAgendasForMigrationUserInfo.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"
#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKAgendaMetadata.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/testing/MXKFuzzSetUp.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFPropertyList.h"

namespace {

template <class T, class Read>
void checkRoundTrip(const std::shared_ptr<T>& object, Read read) {
  if (!object) return;
  auto again = read(object->dictionaryValue());
  if (!again || !again->isEqual(*object)) std::abort();
  PFErrorRef error;
  auto archive = PFKeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const PFObject>(object), &error);
  // Too deep to archive is an answer; an archive that does not read back is not.
  if (!archive) return;
  if (!PFKeyedUnarchiver::unarchiveObjectOfClasses({object->className()}, *archive, &error)) std::abort();
}

// Classes equal only to themselves: what is read writes a form that reads
// back to the same form.
template <class T>
void checkStableForm(const PFValue::Dictionary& dictionary) {
  auto object = T::initWithDictionary(dictionary);
  if (!object) return;
  auto again = T::initWithDictionary(object->dictionaryValue());
  if (!again || again->dictionaryValue() != object->dictionaryValue()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mxk_setUpFuzzHome();
  mxk_registerAgendaAssetBookmarks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  if (auto location = MXKUbiquityBookmark::fromJSONData(data)) {
    auto json = location->JSONData(nullptr);
    if (!json || MXKUbiquityBookmark::fromJSONData(*json) != location) std::abort();
    if (!MXKUbiquityBookmark::isSafeContainerName(location->containerName) ||
        !MXKUbiquityBookmark::isSafeRelativePath(location->path))
      std::abort();
  }

  PFPropertyListLimits limits;
  limits.maxBytes = 1 << 20;
  auto value = PFPropertyList::propertyListWithData(std::string_view(reinterpret_cast<const char*>(bytes), size),
                                                    nullptr, limits);
  if (!value || !value->dictionaryValue()) return 0;
  const PFValue::Dictionary& dictionary = *value->dictionaryValue();

  auto action = MXKAgendaAction::actionWithDictionary(dictionary);
  checkRoundTrip(action, [](const PFValue::Dictionary& form) { return MXKAgendaAction::actionWithDictionary(form); });
  if (action && action->actionType() == MXKAgendaActionTypeUnknown && action->dictionaryValue() != dictionary)
    std::abort();
  checkRoundTrip(MXKAgendaActionTargetGroupDescriptor::initWithDictionary(dictionary),
                 [](const PFValue::Dictionary& form) { return MXKAgendaActionTargetGroupDescriptor::initWithDictionary(form); });
  checkRoundTrip(MXKAgendaMetadata::initWithDictionary(dictionary),
                 [](const PFValue::Dictionary& form) { return MXKAgendaMetadata::initWithDictionary(form); });
  checkRoundTrip(MXKAgendaAsset::initWithDictionary(dictionary),
                 [](const PFValue::Dictionary& form) { return MXKAgendaAsset::initWithDictionary(form); });
  checkRoundTrip(MXKAgenda::initWithDictionary(dictionary),
                 [](const PFValue::Dictionary& form) { return MXKAgenda::initWithDictionary(form); });
  checkRoundTrip(MXKAgendaItem::initWithDictionary(dictionary),
                 [](const PFValue::Dictionary& form) { return MXKAgendaItem::initWithDictionary(form); });
  checkRoundTrip(MXKAgendaDescriptor::initWithDictionary(dictionary),
                 [](const PFValue::Dictionary& form) { return MXKAgendaDescriptor::initWithDictionary(form); });
  checkStableForm<MXKAgendaDescriptorsDelta>(dictionary);
  checkStableForm<MXKAvailableAgendasForMigrationUserInfo>(dictionary);
  checkRoundTrip(MXKCrossPlatformBookmarkURL::initWithDictionary(dictionary),
                 [](const PFValue::Dictionary& form) { return MXKCrossPlatformBookmarkURL::initWithDictionary(form); });
  return 0;
}
