#pragma once
// The best devices to ask for each app of a class: the online members'
// devices grouped, per app and platform, into classes of equally good
// sources, least preferred first (MXKApplicationComparisonContext with this
// process's locale). Main thread.

#include <memory>
#include <utility>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplicationClassMember.h"
#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "MentorixKit/apps_sharing/MXKApplicationSource.h"
#include "platform/foundation/PFObject.h"

class MXKApplicationInformationProvider : public PFObject {
 public:
  using EquivalenceClasses = std::vector<MXKApplicationSourceSet>;
  using EquivalenceClassesByDescriptor = MXKApplicationDescriptorMap<EquivalenceClasses>;
  // One chosen source and the descriptors to ask it for, sources in the
  // order first chosen.
  using DescriptorsBySource = std::vector<std::pair<MXKApplicationSourceRef, std::vector<MXKApplicationDescriptorRef>>>;

  MXKApplicationInformationProvider() = default;
  // Offline members contribute nothing.
  explicit MXKApplicationInformationProvider(const std::vector<MXKApplicationClassMemberRef>& classMembers);

  const EquivalenceClassesByDescriptor& applicationSourceEquivalenceClassesByDescriptor() const { return classes_; }
  void setApplicationSourceEquivalenceClassesByDescriptor(EquivalenceClassesByDescriptor classes) {
    classes_ = std::move(classes);
  }

  // For each descriptor one source picked at random from its most preferred
  // class, so that requests spread over equally good devices. A descriptor
  // without sources is a programming error.
  DescriptorsBySource descriptorsBySource() const;

  std::string description() const override;

 private:
  EquivalenceClassesByDescriptor classes_;
};
