#include "MentorixKit/core/files/MXKNimbraDrive.h"

#include <cerrno>

#include "platform/foundation/PFExtendedAttributes.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFURLResources.h"

namespace {
constexpr const char* kStatusAttribute = "com.vorel.lessonary.nimbra.status";
}

std::string MXKNimbraDrive::folder() { return PFFileManager::defaultManager().ubiquityContainerDirectory(); }

std::string MXKNimbraDrive::accountPath() { return PFPathByAppendingComponent(folder(), ".account"); }

std::optional<PFData> MXKNimbraDrive::identityToken() {
  auto data = PFFileManager::defaultManager().contentsAtPath(accountPath(), 1 << 16);
  if (!data) return std::nullopt;
  auto plist = PFPropertyList::propertyListWithData(*data);
  if (!plist.ok()) return std::nullopt;
  const PFValue& account = plist.value();
  if (account["signedIn"].boolValue() != true) return std::nullopt;
  const PFData* token = account["identityToken"].dataValue();
  if (!token || token->empty()) return std::nullopt;
  return *token;
}

bool MXKNimbraDrive::writeAccount(bool signedIn, const PFData& identityToken, PFErrorRef* error) {
  auto& fm = PFFileManager::defaultManager();
  if (!fm.createDirectoryAtPath(folder(), true, 0700, error)) return false;
  auto data = PFPropertyList::dataWithPropertyList(
      PFValue::dictionary({{"signedIn", signedIn}, {"identityToken", identityToken}}), PFPropertyListFormat::Binary);
  if (!data.ok()) return PFSetError(error, data.error());
  return fm.writeDataAtomically(data.value(), accountPath(), 0600, error);
}

bool MXKNimbraDrive::containsPath(std::string_view path) { return PFPathIsInside(path, folder()); }

std::optional<MXKNimbraDrive::ItemStatus> MXKNimbraDrive::statusOfItem(std::string_view path) {
  if (!containsPath(path) || !PFFileManager::defaultManager().fileExistsAtPath(path)) return std::nullopt;
  auto value = PFGetExtendedAttribute(path, kStatusAttribute);
  if (!value) return ItemStatus::Current;
  const std::string text = PFStringFromData(*value);
  if (text == "not-downloaded") return ItemStatus::NotDownloaded;
  if (text == "downloaded") return ItemStatus::Downloaded;
  return ItemStatus::Current;
}

bool MXKNimbraDrive::setStatusOfItem(std::string_view path, ItemStatus status, PFErrorRef* error) {
  if (!containsPath(path)) return PFSetError(error, PFFileError(EINVAL, path));
  if (!PFFileManager::defaultManager().fileExistsAtPath(path)) return PFSetError(error, PFFileError(ENOENT, path));
  const char* text = status == ItemStatus::NotDownloaded ? "not-downloaded"
                     : status == ItemStatus::Downloaded  ? "downloaded"
                                                         : "current";
  return PFSetExtendedAttribute(path, kStatusAttribute, PFDataFromString(text), error);
}

const char* MXKNimbraDrive::statusValue(ItemStatus status) {
  switch (status) {
    case ItemStatus::Current:
      return PFURLUbiquitousItemDownloadingStatusCurrent;
    case ItemStatus::Downloaded:
      return PFURLUbiquitousItemDownloadingStatusDownloaded;
    case ItemStatus::NotDownloaded:
      return PFURLUbiquitousItemDownloadingStatusNotDownloaded;
  }
  return PFURLUbiquitousItemDownloadingStatusCurrent;
}
