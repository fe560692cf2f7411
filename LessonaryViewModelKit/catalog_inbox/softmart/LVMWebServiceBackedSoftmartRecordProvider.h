#pragma once
// Store records for store identifiers, from the store's lookup web service
// through one URL session (its cache, its time-outs) per provider. The
// session's tasks are cancelled when the provider goes: keep it until the
// lookup has ended.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartURLSession.h"
#include "platform/kestrix/KXTOperation.h"

class LVMSoftmartRecordProviding {
 public:
  virtual ~LVMSoftmartRecordProviding() = default;
  // A new, not started lookup; the caller queues it.
  virtual std::shared_ptr<KXTOperation> operationToFetchRecordsForStoreIdentifiers(
      const std::set<std::string>& storeIdentifiers) = 0;
};

class LVMWebServiceBackedSoftmartRecordProvider : public LVMSoftmartRecordProviding {
 public:
  struct Configuration {
    LVMSoftmartURLSession::Configuration session;
    // LVMSoftmartDefaultLookupEndpoint when empty; must be https.
    std::optional<PFURL> lookupEndpoint;
  };
  LVMWebServiceBackedSoftmartRecordProvider();
  explicit LVMWebServiceBackedSoftmartRecordProvider(Configuration configuration);
  ~LVMWebServiceBackedSoftmartRecordProvider() override;

  const LVMSoftmartURLSessionRef& URLSession() const { return URLSession_; }
  std::shared_ptr<KXTOperation> operationToFetchRecordsForStoreIdentifiers(
      const std::set<std::string>& storeIdentifiers) override;

  // The region of the current locale; nothing when it names none.
  static std::optional<std::string> currentCountryCode();

 private:
  LVMSoftmartURLSessionRef URLSession_;
  PFURL lookupEndpoint_;
};
