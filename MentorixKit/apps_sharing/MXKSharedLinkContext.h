#pragma once
// One share notification of a student device while it is turned into inbox
// items: what the device sent, who sent it and the course it arrived in.
// Everything read from the user info is the device's word and is checked for
// its kind; nothing of the wrong kind is taken.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFValue.h"

class LSKResource;

class MXKSharedLinkContext : public PFObject {
 public:
  // The student and course are required.
  MXKSharedLinkContext(PFValue::Dictionary userInfo, std::string studentIdentifier,
                       FWFControlGroupIdentifierRef courseIdentifier, std::string deviceIdentifier = {});

  // Nothing for a text that is no URL or one longer than
  // MXKSharedLinkManager::kMaximumURLLength.
  std::optional<PFURL> URL() const;
  std::optional<std::string> displayName() const;
  std::optional<PFData> imageData() const;
  std::optional<std::string> sourceBundleIdentifier() const;
  std::vector<PFValue::Dictionary> resourceDictionaries() const;
  // A web link when the user info has a URL, else files.
  MXKSharedLinkFileType fileType() const;
  // One resource per dictionary that makes one, in order (made anew on every call).
  std::vector<std::shared_ptr<LSKResource>> resources() const;

  const std::string& studentIdentifier() const { return studentIdentifier_; }
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  // The device that shared: the one its files are downloaded from.
  const std::string& deviceIdentifier() const { return deviceIdentifier_; }
  PFDate contextCreationDate() const { return contextCreationDate_; }

  // A new, unstored item with a fresh identifier and its own preview copy.
  MXKSharedLinkRef makeLink() const;

  std::string description() const override;

 private:
  const PFValue& entry(const char* key) const;

  PFDate contextCreationDate_;
  PFValue::Dictionary userInfo_;
  std::string studentIdentifier_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::string deviceIdentifier_;
};
