#pragma once
// Every link the students of one class shared with the teacher, gathered
// from the members of a provider, and how many of them are unread. It
// follows the provider's "classMembers" and each member's "sharedLinks",
// and announces "sharedLinks" and "unreadCount" (only when the count
// changes) under those names. A link's read flag changes in place (the
// app's links controller updates the objects its members hold), so the
// count is also taken again whenever the source of the links, when one is
// given, announces its key. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMSharedLinkProviding {
 public:
  virtual ~LVMSharedLinkProviding() = default;
  virtual const std::vector<std::shared_ptr<MXKSharedLink>>& sharedLinks() const = 0;
};

class LVMSharedLinkAggregator : public PFObject, public PFObservable, public LVMSharedLinkProviding {
 public:
  LVMSharedLinkAggregator() = default;
  ~LVMSharedLinkAggregator() override;
  std::string className() const override { return "LVMSharedLinkAggregator"; }

  const std::shared_ptr<MXKClassMemberProviding>& classMemberProvider() const { return provider_; }
  // The provider is followed when it is observable (a PFObservable).
  void setClassMemberProvider(std::shared_ptr<MXKClassMemberProviding> provider);
  // The object whose `key` announces every new answer about the links.
  void followLinkChangesOf(PFObservable& source, const std::string& key);

  const std::vector<std::shared_ptr<MXKSharedLink>>& sharedLinks() const override { return sharedLinks_; }
  std::uint64_t unreadCount() const { return unreadCount_; }
  const std::vector<MXKClassMemberRef>& classMembers() const { return classMembers_; }

  // Observable keys: observableKeys() in the .cpp; all three are stored
  // and announced by the steps that set them.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;

 private:
  void updateClassMembers();
  void updateSharedLinks();
  void updateUnreadCount();
  static std::uint64_t unreadCountOf(const std::vector<std::shared_ptr<MXKSharedLink>>& links);

  std::shared_ptr<MXKClassMemberProviding> provider_;
  PFCancelableRef providerObservation_, linkSourceObservation_;
  std::vector<MXKClassMemberRef> classMembers_;
  std::vector<PFCancelableRef> memberObservations_;
  std::vector<std::shared_ptr<MXKSharedLink>> sharedLinks_;
  std::uint64_t unreadCount_ = 0;
  LVMObservableKeys keys_{*this, observableKeys()};
};
