#pragma once
// What the application catalogue reads of the members of an open class, and
// of whatever hands them out. The class member and the class-members
// providers of the app side adopt these two protocols; the catalogue never
// depends on them otherwise. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/core/values/MXKLSKDeviceAdditions.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFLocale.h"

class MXKApplicationClassMember {
 public:
  virtual ~MXKApplicationClassMember() = default;
  // Whether the device is connected to the class session.
  virtual bool isOnline() const = 0;
  virtual std::optional<std::string> deviceIdentifier() const = 0;
  // The device's locale, when it reports one.
  virtual std::optional<PFLocale> locale() const = 0;
  // The device-platform value (1 Tabrix, 2 Varnix).
  virtual std::uint64_t platform() const = 0;
  // What the device reports as installed.
  virtual MXKApplicationVersionsByBundleIdentifier installedApplicationVersionByBundleIdentifier() const = 0;
  // Calls `handler` after each change of isOnline() until the token is
  // released or cancelled.
  [[nodiscard]] virtual PFCancelableRef addOnlineObserver(std::function<void()> handler) = 0;
};

using MXKApplicationClassMemberRef = std::shared_ptr<MXKApplicationClassMember>;

class MXKApplicationClassMemberProviding {
 public:
  virtual ~MXKApplicationClassMemberProviding() = default;
  // The members of the class, in order.
  virtual std::vector<MXKApplicationClassMemberRef> classMembers() const = 0;
  // Calls `handler` after each change of classMembers() until the token is
  // released or cancelled.
  [[nodiscard]] virtual PFCancelableRef addClassMembersObserver(std::function<void()> handler) = 0;
};
