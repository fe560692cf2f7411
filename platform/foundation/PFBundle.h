#pragma once
// A folder of resources with an identity: the program's own folder, a
// library's folder, or any folder given by path. One object per path, so a
// bundle named again by its path (after decoding, say) is the very same object.
// The identifier comes from "Info.plist" in the folder (key
// "CFBundleIdentifier"), when there is one.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFObject.h"

class PFBundle : public PFObject {
 public:
  // The folder of the running program.
  static std::shared_ptr<PFBundle> mainBundle();
  // The folder of the shared object (or program) that holds `address`.
  static std::shared_ptr<PFBundle> bundleForAddress(const void* address);
  // The bundle at the standardised absolute path; nothing for a relative path.
  static std::shared_ptr<PFBundle> bundleWithPath(std::string_view path);

  const std::string& bundlePath() const { return path_; }
  const std::optional<std::string>& bundleIdentifier() const { return identifier_; }
  // "Resources" inside the bundle when it exists, otherwise the bundle's folder.
  std::string resourcePath() const;
  // Paths of the regular files directly in the resources folder (or in its
  // `subdirectory`) whose extension is `extension`, sorted.
  std::vector<std::string> pathsForResourcesOfType(std::string_view extension,
                                                   std::string_view subdirectory = {}) const;

  std::string description() const override;

  // Use bundleWithPath.
  PFBundle(std::string path, std::optional<std::string> identifier)
      : path_(std::move(path)), identifier_(std::move(identifier)) {}

 private:
  std::string path_;
  std::optional<std::string> identifier_;
};

using PFBundleRef = std::shared_ptr<PFBundle>;
