#pragma once
// The two counters of the class-session toolbar's Share button: how many
// links the students shared and how many are unread, from the class's link
// aggregator, right from creation. Each is observable under its name and
// announced only when it changes. Main thread.

#include <cstdint>
#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/session/shared_links/LVMSharedLinkAggregator.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LSKRequestPerformingProtocol;
class MXKCourse;

class LVMSharedLinksViewModel : public PFObservable {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual std::int64_t countOfAllSharedItems() const = 0;
  virtual std::int64_t countOfUnreadSharedItems() const = 0;
};

class LVMConcreteSharedLinksViewModel : public PFObject, public LVMSharedLinksViewModel {
 public:
  LVMConcreteSharedLinksViewModel(std::shared_ptr<LVMSharedLinkAggregator> aggregator,
                                  std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
                                  std::shared_ptr<MXKCourse> course,
                                  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy);
  std::string className() const override { return "LVMConcreteSharedLinksViewModel"; }

  std::int64_t countOfAllSharedItems() const override { return all_; }
  std::int64_t countOfUnreadSharedItems() const override { return unread_; }
  const std::shared_ptr<LVMSharedLinkAggregator>& sharedLinkAggregator() const { return aggregator_; }
  const std::shared_ptr<MXKClassMemberProviding>& classMemberProvider() const { return classMemberProvider_; }
  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy() const { return daemonProxy_; }

  // Observable keys: observableKeys() in the .cpp; both counters are
  // stored and announced by refresh() when they differ.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;

 private:
  void refresh();

  std::shared_ptr<LVMSharedLinkAggregator> aggregator_;
  std::shared_ptr<MXKClassMemberProviding> classMemberProvider_;
  std::shared_ptr<MXKCourse> course_;
  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  std::int64_t all_ = 0;
  std::int64_t unread_ = 0;
  LVMObservableKeys keys_{*this, observableKeys()};
  PFCancelableRef linksObservation_, unreadObservation_;
};
