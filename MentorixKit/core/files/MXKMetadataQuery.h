#pragma once
// A publisher of a file metadata query's result lists: one query per
// subscriber, made by the installed file-system primitives (MXK::P()) for
// the criteria; each list the query reports is one value. The query runs only
// while the subscriber has outstanding demand: resumed when the demand
// becomes positive, suspended when it falls to zero. Never fails, never
// finishes.
//
// One mutex per subscription; decisions are made under it and the query and
// the subscriber are called outside it. The query's handler holds the
// subscription weakly; a subscription destroyed without cancel() lets go of
// its query without suspending it.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/publish/AnyPublisher.h"

class MXKFileMetadata;
class MXKFileMetadataQuery;
class MXKFileMetadataQueryCriteria;

namespace Publishers {

class MXKMetadataQuery : public pub::AnyPublisher<std::vector<std::shared_ptr<MXKFileMetadata>>, pub::Never> {
 public:
  using Results = std::vector<std::shared_ptr<MXKFileMetadata>>;

  explicit MXKMetadataQuery(std::shared_ptr<MXKFileMetadataQueryCriteria> criteria);
  const std::shared_ptr<MXKFileMetadataQueryCriteria>& criteria() const;

  class QuerySubscription final : public pub::Subscription, public std::enable_shared_from_this<QuerySubscription> {
   public:
    QuerySubscription(pub::SubscriberRef<Results, pub::Never> downstream, std::shared_ptr<MXKFileMetadataQuery> query);
    // Sets the query's handler; the query is not resumed here.
    void installHandler();

    void request(pub::Demand demand) override { updateDemand(demand); }
    void cancel() override;
    void updateDemand(pub::Demand change);
    void didReceiveFromUpstream(const Results& results);

   private:
    std::mutex mutex_;
    pub::SubscriberRef<Results, pub::Never> downstream_;
    std::shared_ptr<MXKFileMetadataQuery> query_;
    pub::Demand demand_ = pub::Demand::none();
    bool isCanceled_ = false;
  };
};

}  // namespace Publishers
