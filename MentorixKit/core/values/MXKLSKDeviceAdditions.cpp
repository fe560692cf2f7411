/*
 * Turns the partly optional fields of a device's report into plain values, so callers need not
 * handle a missing field themselves. The functions keep no state and work from the device they are
 * given, apart from the one that asks for this computer's own version. Some build on others: the
 * filtered app list starts from the raw one, and the device version takes its system name from the
 * platform switch.
 */
#include "MentorixKit/core/values/MXKLSKDeviceAdditions.h"

#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "platform/lessonarykit/values/LSKApplicationInfo.h"
#include "platform/lessonarykit/values/LSKDeviceDisplay.h"
#include "platform/lessonarykit/desktop/LSKSystemInfo.h"

std::string mxk_currentDeviceVersion() { return LSKSystemInfo::sharedSystemInfo().systemVersion(); }

std::vector<std::string> mxk_rawAllOpenApplications(const LSKDevice& device) {
  if (auto all = device.allOpenApplications()) return *all;
  std::vector<std::string> applications;
  if (auto primary = device.primaryOpenApplication()) applications.push_back(*primary);
  if (auto secondary = device.secondaryOpenApplication()) applications.push_back(*secondary);
  return applications;
}

std::vector<std::string> mxk_allOpenApplications(const LSKDevice& device) {
  std::vector<std::string> applications = mxk_rawAllOpenApplications(device);
  // Keeps the order of what remains: "org.sample.notes" stays, while a bare "Notes" goes.
  std::erase_if(applications, [](const std::string& entry) { return entry.find('.') == std::string::npos; });
  return applications;
}

std::string mxk_systemName(const LSKDevice& device) {
  switch (device.platform()) {
    case LSKDevicePlatformTabrix:
    case LSKDevicePlatformVarnix:
    case LSKDevicePlatformScreenix:
    case LSKDevicePlatformWristix:
      return MXK_NSStringFromLSKDevicePlatform(static_cast<LSKDevicePlatform>(device.platform()));
    // The switch works on the raw code, so the cast above is reached only for the four listed
    // platforms; a code added later lands here until it gets a case.
    default:
      return "Unknown";
  }
}

std::shared_ptr<const MXKDeviceVersion> mxk_deviceVersion(const LSKDevice& device) {
  // A device that reports no version still gets an object, with 0 for all three numbers, so the
  // result is never null.
  return std::make_shared<const MXKDeviceVersion>(mxk_systemName(device), device.systemVersion().value_or(""));
}

std::int64_t mxk_interfaceOrientation(const LSKDevice& device) {
  auto displays = device.displays();
  if (!displays) return device.interfaceOrientation();
  if (displays->empty()) return 0;
  const auto* first = displays->front().dictionaryValue();
  // A first display that is not a dictionary gives 0; the device's own orientation is used only
  // when there is no display list at all.
  return first ? LSKDeviceDisplay(*first).orientation() : 0;
}

MXKApplicationVersionsByBundleIdentifier mxk_installedApplicationVersionByBundleIdentifier(const LSKDevice& device) {
  MXKApplicationVersionsByBundleIdentifier versions;
  if (auto infos = device.installedApplicationInfo()) {
    for (const PFValue& entry : *infos) {
      const auto* dictionary = entry.dictionaryValue();
      if (!dictionary) continue;
      auto bundleIdentifier = LSKApplicationInfo::bundleIdentifierFromDictionaryRepresentation(*dictionary);
      auto info = LSKApplicationInfo::initWithDictionaryRepresentation(*dictionary);
      if (!bundleIdentifier || !info) continue;
      // Assignment, not insertion: if two infos name the same bundle identifier, the later one
      // wins.
      versions[*bundleIdentifier] = MXKApplicationVersion::applicationVersionForShortBundleVersion(
          info->shortVersionString() ? std::optional<std::string_view>(*info->shortVersionString()) : std::nullopt);
    }
    // Returns even when the reported info list is empty or each entry was skipped; the plain
    // identifier list below is not a second source to merge in.
    return versions;
  }
  for (const std::string& bundleIdentifier : device.installedApplications().value_or(std::vector<std::string>{}))
    versions[bundleIdentifier] = MXKApplicationVersion::unknownApplicationVersion();
  return versions;
}
