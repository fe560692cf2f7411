#pragma once
// What the teacher side reads from a device's report, normalised: the open
// apps, the operating system's name and version, the interface orientation,
// and the installed apps' versions.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/core/values/MXKApplicationVersion.h"
#include "MentorixKit/core/values/MXKDeviceVersion.h"
#include "platform/lessonarykit/values/LSKDevice.h"

using MXKApplicationVersionsByBundleIdentifier = std::map<std::string, MXKApplicationVersionRef>;

// This computer's system version.
std::string mxk_currentDeviceVersion();

// The device's list of open apps when it reports one; otherwise its primary
// and then its secondary open app, each when present.
std::vector<std::string> mxk_rawAllOpenApplications(const LSKDevice& device);
// The raw list without entries that are not bundle identifiers (no ".").
std::vector<std::string> mxk_allOpenApplications(const LSKDevice& device);

// "Tabrix", "Varnix", "Screenix", "Wristix" by platform code; "Unknown" for any other.
std::string mxk_systemName(const LSKDevice& device);
std::shared_ptr<const MXKDeviceVersion> mxk_deviceVersion(const LSKDevice& device);

// Without a display list the device's interface orientation; with an empty
// one 0; otherwise the first display's orientation.
std::int64_t mxk_interfaceOrientation(const LSKDevice& device);
inline std::int64_t mxk_lskInterfaceOrientation(const LSKDevice& device) { return mxk_interfaceOrientation(device); }

inline std::int64_t mxk_platform(const LSKDevice& device) { return device.platform(); }
inline std::int64_t mxk_lockState(const LSKDevice& device) { return device.lockState(); }
inline std::int64_t mxk_screenState(const LSKDevice& device) { return device.screenState(); }
inline std::int64_t mxk_loginState(const LSKDevice& device) { return device.loginState(); }
inline std::int64_t mxk_chargingState(const LSKDevice& device) { return device.chargingState(); }
inline std::int64_t mxk_deviceOrientation(const LSKDevice& device) { return device.deviceOrientation(); }

// Bundle identifier to version. From the installed-application infos when
// the device reports them (an info without a usable bundle identifier is
// left out; one without a short version gives the unknown version);
// otherwise every installed bundle identifier with the unknown version.
MXKApplicationVersionsByBundleIdentifier mxk_installedApplicationVersionByBundleIdentifier(const LSKDevice& device);
