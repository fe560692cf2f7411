#pragma once
// A device that can be asked for the records of its apps: its identifier,
// its locale and the versions of the apps it reports as installed. A
// degenerate source knows only the identifier; it never claims a version,
// so it wins only where no record exists. Equal (exactly this class) by the
// degenerate flag, device identifier and locale.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKApplicationClassMember.h"
#include "MentorixKit/core/values/MXKLSKDeviceAdditions.h"
#include "platform/foundation/PFLocale.h"
#include "platform/foundation/PFObject.h"

class MXKApplicationComparisonContext;

class MXKApplicationSource : public PFObject {
 public:
  MXKApplicationSource(std::string deviceIdentifier, std::optional<PFLocale> locale,
                       MXKApplicationVersionsByBundleIdentifier applicationVersionByBundleIdentifier);
  static std::shared_ptr<MXKApplicationSource> degenerateSourceWithDeviceIdentifier(std::string deviceIdentifier);
  // From a member's device identifier (empty when it has none), locale and
  // installed versions.
  static std::shared_ptr<MXKApplicationSource> initWithClassMember(const MXKApplicationClassMember& member);

  // A source made from this one's fields; never degenerate.
  std::shared_ptr<MXKApplicationSource> copy() const;

  bool isDegenerate() const { return degenerate_; }
  void setDegenerate(bool degenerate) { degenerate_ = degenerate; }
  const std::string& deviceIdentifier() const { return deviceIdentifier_; }
  const std::optional<PFLocale>& locale() const { return locale_; }
  const MXKApplicationVersionsByBundleIdentifier& applicationVersionByBundleIdentifier() const { return versions_; }

  MXKApplicationVersionRef versionOfApplicationWithBundleIdentifier(const std::string& bundleIdentifier) const;
  int compareToSourceInContext(const MXKApplicationSource& other, const MXKApplicationComparisonContext& context) const;
  // YES for an absent record; otherwise whether this source offers better
  // than the record for a reader in `locale`.
  bool isPreferredOverApplicationInLocale(const MXKApplicationRef& application,
                                          const std::optional<PFLocale>& locale) const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  bool degenerate_ = false;
  std::string deviceIdentifier_;
  std::optional<PFLocale> locale_;
  MXKApplicationVersionsByBundleIdentifier versions_;
};

using MXKApplicationSourceRef = std::shared_ptr<MXKApplicationSource>;

// Orders sources consistently with their equality (degenerate flag, device
// identifier, locale), for ordered containers.
struct MXKApplicationSourceLess {
  bool operator()(const MXKApplicationSourceRef& a, const MXKApplicationSourceRef& b) const;
};

using MXKApplicationSourceSet = std::set<MXKApplicationSourceRef, MXKApplicationSourceLess>;
