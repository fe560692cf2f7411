#pragma once
// The version of an installed application: major, minor and maintenance
// numbers parsed from its short version string ("2.10.1"). The unknown
// version (no string) is -1.0.0, below every version a string gives.
// Immutable; equal (exactly this class) when the three numbers are.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFObject.h"

class MXKApplicationVersion : public PFObject {
 public:
  // Each "."-separated component is read as a leading integer (optional sign,
  // then digits; none gives 0, beyond the 64-bit range it is clamped);
  // components after the third are ignored.
  explicit MXKApplicationVersion(std::optional<std::string_view> shortBundleVersion);
  MXKApplicationVersion(std::int64_t major, std::int64_t minor, std::int64_t maintenance);
  explicit MXKApplicationVersion(PFCoder& coder);

  static std::shared_ptr<const MXKApplicationVersion> applicationVersionForShortBundleVersion(
      std::optional<std::string_view> shortBundleVersion);
  // One shared value.
  static std::shared_ptr<const MXKApplicationVersion> unknownApplicationVersion();

  std::int64_t majorVersion() const { return major_; }
  std::int64_t minorVersion() const { return minor_; }
  std::int64_t maintenanceVersion() const { return maintenance_; }

  // -1, 0 or +1: by major, then minor, then maintenance.
  int compareTo(const MXKApplicationVersion& other) const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::int64_t major_ = -1;
  std::int64_t minor_ = 0;
  std::int64_t maintenance_ = 0;
};

using MXKApplicationVersionRef = std::shared_ptr<const MXKApplicationVersion>;
