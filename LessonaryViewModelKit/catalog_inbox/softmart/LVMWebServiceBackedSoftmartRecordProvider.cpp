/*
 * Builds lookup operations that share one URL session and one https endpoint, both fixed at
 * construction, while the country is read afresh for each operation.
 */
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMWebServiceBackedSoftmartRecordProvider.h"

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartLookupOperations.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLocale.h"

LVMWebServiceBackedSoftmartRecordProvider::LVMWebServiceBackedSoftmartRecordProvider()
    : LVMWebServiceBackedSoftmartRecordProvider(Configuration{}) {}

// value_or evaluates its argument even when an endpoint is configured, so the default endpoint has
// to parse in every case.
LVMWebServiceBackedSoftmartRecordProvider::LVMWebServiceBackedSoftmartRecordProvider(Configuration configuration)
    : URLSession_(std::make_shared<LVMSoftmartURLSession>(std::move(configuration.session))),
      lookupEndpoint_(configuration.lookupEndpoint.value_or(*PFURL::URLWithString(LVMSoftmartDefaultLookupEndpoint))) {
  PF_ASSERT(lookupEndpoint_.scheme() == "https", "the store lookup endpoint must be https: %@",
            lookupEndpoint_.absoluteString());
}

LVMWebServiceBackedSoftmartRecordProvider::~LVMWebServiceBackedSoftmartRecordProvider() {
  // URLSession() hands out shared references, so the session can outlive the provider; its tasks
  // are therefore ended here and not left to the session's destructor.
  URLSession_->invalidateAndCancel();
}

std::shared_ptr<KXTOperation> LVMWebServiceBackedSoftmartRecordProvider::operationToFetchRecordsForStoreIdentifiers(
    const std::set<std::string>& storeIdentifiers) {
  return std::make_shared<LVMBatchFetchSoftmartRecordsOperation>(
      LVMSoftmartLookupParameters(storeIdentifiers, currentCountryCode(), URLSession_, lookupEndpoint_), 100);
}

std::optional<std::string> LVMWebServiceBackedSoftmartRecordProvider::currentCountryCode() {
  std::string region = PFLocale::current().regionCode();
  // An empty region becomes an absent value, so the lookup gets no country instead of an empty
  // one.
  if (region.empty()) return std::nullopt;
  return region;
}
