#pragma once
// The store lookup's operations. Both end with an LVMSoftmartResultsObject
// (store identifier to a record or an error) and do their work on the main
// thread; a cancelled one ends with the task framework's error 404.
//  - LVMFetchSoftmartRecordsOperation: one request of the parameters'
//    identifiers, its answer read, then the records' icons fetched.
//  - LVMBatchFetchSoftmartRecordsOperation: the identifiers cut into chunks
//    of `batchSize`, one request each, side by side, merged in order; a
//    failed chunk gives its identifiers its error and never fails the batch.

#include <cstddef>
#include <memory>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartLookupParameters.h"
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartLookupResponse.h"
#include "platform/kestrix/KXTOperation.h"

class LVMPopulateSoftmartRecordIconsOperation;

class LVMFetchSoftmartRecordsOperation : public KXTOperation {
 public:
  explicit LVMFetchSoftmartRecordsOperation(LVMSoftmartLookupParameters parameters);
  const LVMSoftmartLookupParameters& parameters() const { return parameters_; }
  const LVMSoftmartResults& resultsByStoreIdentifier() const { return results_; }
  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void run();
  void lookupTaskDidFinish(PFResult<PFHTTPResponse> result);
  void populateIcons();
  void populateIconsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  LVMSoftmartLookupParameters parameters_;
  PFCancelableRef lookupTask_;
  LVMSoftmartResults results_;
  std::shared_ptr<LVMPopulateSoftmartRecordIconsOperation> populateIconsOperation_;
};

class LVMBatchFetchSoftmartRecordsOperation : public KXTOperation {
 public:
  LVMBatchFetchSoftmartRecordsOperation(LVMSoftmartLookupParameters parameters, std::size_t batchSize);
  const LVMSoftmartLookupParameters& parameters() const { return parameters_; }
  std::size_t batchSize() const { return batchSize_; }
  const std::vector<std::shared_ptr<LVMFetchSoftmartRecordsOperation>>& suboperations() const { return suboperations_; }
  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void run();
  void collectResults();

  LVMSoftmartLookupParameters parameters_;
  std::size_t batchSize_;
  std::vector<std::shared_ptr<LVMFetchSoftmartRecordsOperation>> suboperations_;
};
