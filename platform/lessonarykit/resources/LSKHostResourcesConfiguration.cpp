/*
 * Resolves the download limit: a set count wins, otherwise certificates are counted, so 3 give 3
 * and none gives 1.
 */
#include "platform/lessonarykit/resources/LSKHostResourcesConfiguration.h"

#include <algorithm>

std::uint64_t LSKHostResourcesConfiguration::effectiveMaximumAllowedDownloads() const {
  if (maximumAllowedDownloads_ > 0) return maximumAllowedDownloads_;
  return std::max<std::uint64_t>(1, trustedCertificates_.size());
}
