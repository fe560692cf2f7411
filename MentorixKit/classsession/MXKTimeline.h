#pragma once
// The activities of one student device pair in a class session. Immutable
// apart from two memos filled on first use; secure-coded with the keys
// "pairIdentifier" and "activities". Equal by pair and activities.

#include <map>
#include <memory>
#include <optional>

#include "MentorixKit/classsession/MXKActivity.h"
#include "MentorixKit/core/values/MXKApplicationDescriptor.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFObject.h"

class MXKTimeline : public PFObject {
 public:
  // A missing pair is a programming error.
  MXKTimeline(MXKStudentDevicePairIdentifierRef pairIdentifier, MXKActivitySet activities);
  explicit MXKTimeline(PFCoder& coder);

  const MXKStudentDevicePairIdentifierRef& pairIdentifier() const { return pairIdentifier_; }
  const MXKActivitySet& activities() const { return activities_; }
  // The descriptors of the app activities.
  const MXKApplicationDescriptorSet& appDescriptors() const;
  // The activities of one app; none for no descriptor. A timeline whose
  // activities are not app activities cannot be asked (a programming error).
  const MXKActivitySet& activitiesForAppWithDescriptor(const MXKApplicationDescriptorRef& descriptor) const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  MXKStudentDevicePairIdentifierRef pairIdentifier_;
  MXKActivitySet activities_;
  mutable std::optional<MXKApplicationDescriptorSet> appDescriptors_;
  mutable MXKApplicationDescriptorMap<MXKActivitySet> cachedAppActivitiesByDescriptor_;
};

using MXKTimelineRef = std::shared_ptr<MXKTimeline>;
