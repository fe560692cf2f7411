#pragma once
// The sites the teacher may manage, read from the roster at each call, in
// the roster's order.

#include "MentorixKit/catalog/MXKLocationProviding.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviding.h"

class MXKRosterProviderBackedLocationProvider : public PFObject, public MXKLocationProviding {
 public:
  explicit MXKRosterProviderBackedLocationProvider(LSKVSMRosterProvidingRef provider)
      : rosterProvider_(std::move(provider)) {}

  std::vector<std::shared_ptr<MXKLocation>> locations() const override;

 private:
  LSKVSMRosterProvidingRef rosterProvider_;
};
