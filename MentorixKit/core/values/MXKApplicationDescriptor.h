#pragma once
// The identity of an application record: a bundle identifier on a platform
// (0 unknown, 1 Tabrix, 2 Varnix). Immutable; equal (exactly this class) by
// both fields; its string form "%lu-%@" (platform, hyphen, bundle
// identifier) keys the record in the installed-application store.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/PFObject.h"

class MXKApplicationDescriptor : public PFObject {
 public:
  // A descriptor of "MXKApplicationDescriptor.invalid" on platform 0.
  MXKApplicationDescriptor();
  MXKApplicationDescriptor(std::string bundleIdentifier, std::uint64_t platform);
  explicit MXKApplicationDescriptor(PFCoder& coder);

  static std::shared_ptr<MXKApplicationDescriptor> descriptorWithBundleIdentifierPlatform(std::string bundleIdentifier,
                                                                                         std::uint64_t platform);
  // The inverse of stringValue: the text before the first hyphen read as a
  // leading integer (no digits give 0), everything after it as the bundle
  // identifier. Nothing for a text without a hyphen.
  static std::shared_ptr<MXKApplicationDescriptor> descriptorFromString(std::string_view string);

  // The desktop voice-assistant launcher and the teacher apps of both platforms.
  static const std::set<std::pair<std::uint64_t, std::string>>& excludedApplications();

  const std::string& bundleIdentifier() const { return bundleIdentifier_; }
  std::uint64_t platform() const { return platform_; }
  std::string stringValue() const;
  bool isExcluded() const;

  // By platform, then by bundle identifier (plain byte order).
  int compare(const MXKApplicationDescriptor& other) const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::string bundleIdentifier_;
  std::uint64_t platform_ = 0;
};

using MXKApplicationDescriptorRef = std::shared_ptr<MXKApplicationDescriptor>;

// Orders descriptors for ordered containers (compare above; an empty
// pointer first).
struct MXKApplicationDescriptorLess {
  bool operator()(const MXKApplicationDescriptorRef& a, const MXKApplicationDescriptorRef& b) const {
    if (!a || !b) return !a && b;
    return a->compare(*b) < 0;
  }
};

using MXKApplicationDescriptorSet = std::set<MXKApplicationDescriptorRef, MXKApplicationDescriptorLess>;
template <class T>
using MXKApplicationDescriptorMap = std::map<MXKApplicationDescriptorRef, T, MXKApplicationDescriptorLess>;
