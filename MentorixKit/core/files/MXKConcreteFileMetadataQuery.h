#pragma once
// A metadata query over the folder search of PFMetadataQuery. Created
// stopped; resume() starts it, suspend() stops it, and no result reaches the
// handler once suspended. Main-thread only.

#include <memory>

#include "MentorixKit/core/files/MXKFileMetadataQuery.h"
#include "MentorixKit/core/files/MXKFileMetadataQueryCriteria.h"
#include "platform/foundation/PFMetadataQuery.h"
#include "platform/foundation/PFObject.h"

class MXKConcreteFileMetadataQuery : public PFObject, public MXKFileMetadataQuery {
 public:
  explicit MXKConcreteFileMetadataQuery(const MXKFileMetadataQueryCriteria& criteria);
  ~MXKConcreteFileMetadataQuery() override;

  const std::shared_ptr<PFMetadataQuery>& query() const { return query_; }

  void resume() override;
  void suspend() override;
  bool isResumed() const override { return query_->isStarted(); }
  Handler handler() const override { return handler_; }
  void setHandler(Handler handler) override { handler_ = std::move(handler); }
  // Calls the handler with the current results, unless stopped.
  void publishResults();

 private:
  std::shared_ptr<PFMetadataQuery> query_;
  Handler handler_;
};
