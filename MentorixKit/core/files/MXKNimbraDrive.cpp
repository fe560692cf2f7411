/*
 * Keeps the download state of files in the drive's folder as text in one extended attribute, and
 * the account in a property list beside them. Readers go through nimbraStatusText and answer
 * nothing for a path outside the folder or a missing file; writers go through checkNimbraItem and
 * report an error for the same cases. Item states are not cached but read anew for each question,
 * and the only state held in memory is the download hook, guarded by its mutex.
 */
#include "MentorixKit/core/files/MXKNimbraDrive.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <algorithm>

#include "platform/foundation/PFExtendedAttributes.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFURLResources.h"

namespace {
constexpr const char* kStatusAttribute = "com.vorel.lessonary.nimbra.status";
// The trailing space belongs to the prefix; the number follows directly, as in "downloading
// 42.500000".
constexpr std::string_view kDownloadingPrefix = "downloading ";

// Function-local statics are built on first use, so the hook and its mutex do not depend on the
// initialisation order of other files.
std::mutex& nimbraDownloadHookMutex() {
  static std::mutex mutex;
  return mutex;
}
MXKNimbraDrive::DownloadHook& nimbraDownloadHook() {
  static MXKNimbraDrive::DownloadHook hook;
  return hook;
}

// Keeps two cases apart: no value means there is no such item in the drive, while empty text means
// an item without the attribute, which statusOfItem reports as current.
std::optional<std::string> nimbraStatusText(std::string_view path) {
  if (!MXKNimbraDrive::containsPath(path) || !PFFileManager::defaultManager().fileExistsAtPath(path)) return std::nullopt;
  auto value = PFGetExtendedAttribute(path, kStatusAttribute);
  if (!value) return std::string();
  return PFStringFromData(*value);
}

bool checkNimbraItem(std::string_view path, PFErrorRef* error) {
  // Tested first, so a path outside the drive gives EINVAL whether or not it exists; ENOENT is
  // left for missing items inside.
  if (!MXKNimbraDrive::containsPath(path)) return PFSetError(error, PFFileError(EINVAL, path));
  if (!PFFileManager::defaultManager().fileExistsAtPath(path)) return PFSetError(error, PFFileError(ENOENT, path));
  return true;
}
}  // namespace

std::string MXKNimbraDrive::folder() { return PFFileManager::defaultManager().ubiquityContainerDirectory(); }

std::string MXKNimbraDrive::accountPath() { return PFPathByAppendingComponent(folder(), ".account"); }

std::optional<PFData> MXKNimbraDrive::identityToken() {
  auto data = PFFileManager::defaultManager().contentsAtPath(accountPath(), 1 << 16);
  if (!data) return std::nullopt;
  auto plist = PFPropertyList::propertyListWithData(*data);
  if (!plist.ok()) return std::nullopt;
  const PFValue& account = plist.value();
  // writeAccount(false, token) stores the token as well, so a token alone does not prove a
  // signed-in account.
  if (account["signedIn"].boolValue() != true) return std::nullopt;
  const PFData* token = account["identityToken"].dataValue();
  if (!token || token->empty()) return std::nullopt;
  return *token;
}

bool MXKNimbraDrive::writeAccount(bool signedIn, const PFData& identityToken, PFErrorRef* error) {
  auto& fm = PFFileManager::defaultManager();
  // The folder must exist before the account file can be written into it. The modes 0700 and 0600
  // grant access to the owner alone.
  if (!fm.createDirectoryAtPath(folder(), true, 0700, error)) return false;
  auto data = PFPropertyList::dataWithPropertyList(
      PFValue::dictionary({{"signedIn", signedIn}, {"identityToken", identityToken}}), PFPropertyListFormat::Binary);
  if (!data.ok()) return PFSetError(error, data.error());
  return fm.writeDataAtomically(data.value(), accountPath(), 0600, error);
}

bool MXKNimbraDrive::containsPath(std::string_view path) { return PFPathIsInside(path, folder()); }

std::optional<MXKNimbraDrive::ItemStatus> MXKNimbraDrive::statusOfItem(std::string_view path) {
  auto text = nimbraStatusText(path);
  if (!text) return std::nullopt;
  if (*text == "not-downloaded") return ItemStatus::NotDownloaded;
  if (*text == "downloaded") return ItemStatus::Downloaded;
  if (text->rfind(kDownloadingPrefix, 0) == 0) return ItemStatus::Downloading;
  // Text that matches no state counts as current, be it "current", a missing attribute or
  // "downloading" without its trailing space.
  return ItemStatus::Current;
}

bool MXKNimbraDrive::setStatusOfItem(std::string_view path, ItemStatus status, PFErrorRef* error) {
  // This state needs a percentage in its text, so the other setter writes it; the choice below can
  // then treat whatever remains as current.
  if (status == ItemStatus::Downloading) return setDownloadingItem(path, 0, error);
  if (!checkNimbraItem(path, error)) return false;
  const char* text = status == ItemStatus::NotDownloaded ? "not-downloaded"
                     : status == ItemStatus::Downloaded  ? "downloaded"
                                                         : "current";
  return PFSetExtendedAttribute(path, kStatusAttribute, PFDataFromString(text), error);
}

std::optional<double> MXKNimbraDrive::downloadPercentageOfItem(std::string_view path) {
  auto text = nimbraStatusText(path);
  if (!text || text->rfind(kDownloadingPrefix, 0) != 0) return std::nullopt;
  const std::string number = text->substr(kDownloadingPrefix.size());
  char* end = nullptr;
  // strtod stops at the first character it cannot use: "40abc" gives 40, "abc" leaves end at the
  // start and gives 0, and "250" is later clamped to 100.
  const double value = std::strtod(number.c_str(), &end);
  // The attribute is ours, but anybody with the folder can write it.
  if (end == number.c_str() || !std::isfinite(value)) return 0.0;
  return std::clamp(value, 0.0, 100.0);
}

bool MXKNimbraDrive::setDownloadingItem(std::string_view path, double percentage, PFErrorRef* error) {
  if (!checkNimbraItem(path, error)) return false;
  // Has to come before the clamp, which would let NaN through. Infinity becomes 0 here as well,
  // not 100.
  if (!std::isfinite(percentage)) percentage = 0;
  percentage = std::clamp(percentage, 0.0, 100.0);
  return PFSetExtendedAttribute(path, kStatusAttribute,
                                PFDataFromString(std::string(kDownloadingPrefix) + std::to_string(percentage)), error);
}

bool MXKNimbraDrive::startDownloadingItem(std::string_view path, PFErrorRef* error) {
  if (!checkNimbraItem(path, error)) return false;
  auto status = statusOfItem(path);
  // Downloaded is enough to stop here, although a newer version may exist.
  if (status == ItemStatus::Current || status == ItemStatus::Downloaded) return true;
  DownloadHook hook;
  {
    std::lock_guard lock(nimbraDownloadHookMutex());
    // Copied under the lock and called after its release, so a hook may itself call
    // setDownloadHook without deadlock.
    hook = nimbraDownloadHook();
  }
  if (!hook) return setStatusOfItem(path, ItemStatus::Current, error);
  // An item already downloading keeps its progress, say 40 %, and does not fall back to 0, but the
  // hook is still called again.
  if (status != ItemStatus::Downloading && !setDownloadingItem(path, 0, error)) return false;
  hook(std::string(path));
  return true;
}

void MXKNimbraDrive::setDownloadHook(DownloadHook hook) {
  std::lock_guard lock(nimbraDownloadHookMutex());
  // A download started earlier may still be running the old hook from its own copy.
  nimbraDownloadHook() = std::move(hook);
}

const char* MXKNimbraDrive::statusValue(ItemStatus status) {
  switch (status) {
    case ItemStatus::Current:
      return PFURLUbiquitousItemDownloadingStatusCurrent;
    case ItemStatus::Downloaded:
      return PFURLUbiquitousItemDownloadingStatusDownloaded;
    case ItemStatus::NotDownloaded:
    // The resource values used here have no state for a download under way, so it counts as not
    // downloaded; downloadPercentageOfItem tells the two apart.
    case ItemStatus::Downloading:
      return PFURLUbiquitousItemDownloadingStatusNotDownloaded;
  }
  // Reached only when status holds a number outside the enumerators. The switch has no default, so
  // compilers can warn about a newly added state.
  return PFURLUbiquitousItemDownloadingStatusCurrent;
}
