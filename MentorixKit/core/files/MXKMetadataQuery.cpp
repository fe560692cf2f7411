/*
 * Turns a callback-driven metadata query into a publisher governed by demand. A subscriber's
 * request reaches updateDemand, which starts or stops the query; results come back through
 * didReceiveFromUpstream, which spends one unit of demand and feeds whatever the subscriber asks
 * for next into updateDemand again.
 */
#include "MentorixKit/core/files/MXKMetadataQuery.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/files/MXKFileMetadataQuery.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"

namespace Publishers {

namespace {

struct MetadataQueryImpl final : pub::Publisher<MXKMetadataQuery::Results, pub::Never> {
  explicit MetadataQueryImpl(std::shared_ptr<MXKFileMetadataQueryCriteria> c) : criteria(std::move(c)) {}
  void receiveSubscriber(const pub::SubscriberRef<MXKMetadataQuery::Results, pub::Never>& subscriber) override {
    auto query = MXK::P()->fileSystem()->makeQueryForCriteria(criteria);
    auto subscription = std::make_shared<MXKMetadataQuery::QuerySubscription>(subscriber, std::move(query));
    // Needs the finished shared_ptr, because weak_from_this is empty inside the constructor. It
    // also precedes the hand-over, since receiveSubscription may request at once and so resume the
    // query.
    subscription->installHandler();
    subscriber->receiveSubscription(subscription);
  }
  const std::shared_ptr<MXKFileMetadataQueryCriteria> criteria;
};

}  // namespace

MXKMetadataQuery::MXKMetadataQuery(std::shared_ptr<MXKFileMetadataQueryCriteria> criteria)
    : pub::AnyPublisher<Results, pub::Never>(std::make_shared<MetadataQueryImpl>(std::move(criteria))) {}

const std::shared_ptr<MXKFileMetadataQueryCriteria>& MXKMetadataQuery::criteria() const {
  // The cast relies on the constructor above, which installs a MetadataQueryImpl.
  return static_cast<const MetadataQueryImpl&>(*impl()).criteria;
}

MXKMetadataQuery::QuerySubscription::QuerySubscription(pub::SubscriberRef<Results, pub::Never> downstream,
                                                       std::shared_ptr<MXKFileMetadataQuery> query)
    : downstream_(std::move(downstream)), query_(std::move(query)) {}

void MXKMetadataQuery::QuerySubscription::installHandler() {
  if (!query_) return;
  std::weak_ptr<QuerySubscription> weak = weak_from_this();
  query_->setHandler([weak](const Results& results) {
    if (auto self = weak.lock()) self->didReceiveFromUpstream(results);
  });
}

void MXKMetadataQuery::QuerySubscription::updateDemand(pub::Demand change) {
  std::shared_ptr<MXKFileMetadataQuery> query;
  bool resume = false;
  {
    std::lock_guard lock(mutex_);
    if (isCanceled_ || !query_) return;
    demand_ += change;
    const bool resumed = query_->isResumed();
    // Acts only when demand and running state disagree: going from 0 to 1 with a suspended query
    // resumes it, going from 1 to 2 with a running one does nothing.
    if (demand_.isPositive() != resumed) {
      query = query_;
      resume = !resumed;
    }
  }
  if (!query) return;
  if (resume) query->resume();
  else query->suspend();
}

void MXKMetadataQuery::QuerySubscription::didReceiveFromUpstream(const Results& results) {
  pub::SubscriberRef<Results, pub::Never> downstream;
  {
    std::lock_guard lock(mutex_);
    // A list that arrives without demand is dropped, not queued.
    if (isCanceled_ || !downstream_ || !demand_.isPositive()) return;
    demand_ -= 1;
    downstream = downstream_;
  }
  // With a demand of 1, the count is now 0; if receive asks for no more, this call suspends the
  // query.
  updateDemand(downstream->receive(results));
}

void MXKMetadataQuery::QuerySubscription::cancel() {
  std::shared_ptr<MXKFileMetadataQuery> query;
  pub::SubscriberRef<Results, pub::Never> downstream;
  {
    std::lock_guard lock(mutex_);
    if (isCanceled_) return;
    isCanceled_ = true;
    // Moved out under the lock, so that the last references are released, and any destructors run,
    // after the mutex is free.
    query = std::move(query_);
    downstream = std::move(downstream_);
  }
  if (query) query->suspend();
}

}  // namespace Publishers
