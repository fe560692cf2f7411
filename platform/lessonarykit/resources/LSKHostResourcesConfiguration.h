#pragma once
// What a file server of hosted resources is made with: the files, the
// identity it presents, the device certificates it serves, a limit of
// downloads and where it learns this computer's address.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class LSKCertificate;
class LSKIdentity;
class LSKIPAddressProviding;

class LSKHostResourcesConfiguration : public PFObject {
 public:
  LSKHostResourcesConfiguration(std::vector<PFURL> resourceURLs, std::shared_ptr<LSKIdentity> serverIdentity,
                                std::vector<std::shared_ptr<LSKCertificate>> trustedCertificates)
      : resourceURLs_(std::move(resourceURLs)),
        serverIdentity_(std::move(serverIdentity)),
        trustedCertificates_(std::move(trustedCertificates)) {}

  const std::vector<PFURL>& resourceURLs() const { return resourceURLs_; }
  const std::shared_ptr<LSKIdentity>& serverIdentity() const { return serverIdentity_; }
  // Only a peer presenting one of these certificates may download.
  const std::vector<std::shared_ptr<LSKCertificate>>& trustedCertificates() const { return trustedCertificates_; }

  // Completed downloads allowed per resource. 0 is the default: one for each
  // trusted certificate (at least one), never an unlimited number.
  std::uint64_t maximumAllowedDownloads() const { return maximumAllowedDownloads_; }
  void setMaximumAllowedDownloads(std::uint64_t count) { maximumAllowedDownloads_ = count; }
  std::uint64_t effectiveMaximumAllowedDownloads() const;

  // The address put in the resources' URLs and listened on; loopback when
  // none is given or it knows no address.
  const std::shared_ptr<LSKIPAddressProviding>& IPAddressProvider() const { return IPAddressProvider_; }
  void setIPAddressProvider(std::shared_ptr<LSKIPAddressProviding> provider) { IPAddressProvider_ = std::move(provider); }

 private:
  std::vector<PFURL> resourceURLs_;
  std::shared_ptr<LSKIdentity> serverIdentity_;
  std::vector<std::shared_ptr<LSKCertificate>> trustedCertificates_;
  std::uint64_t maximumAllowedDownloads_ = 0;
  std::shared_ptr<LSKIPAddressProviding> IPAddressProvider_;
};
