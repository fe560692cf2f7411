#pragma once
// Takes over an accepted device's staged identity certificate: fetches it
// through the device's request performer, has the certificate validators
// check it, and adds it to the keychain access group "com.vorel.lessonary".
// The completion (main thread) gets the new item's persistent identifier, or
// nothing and the error: the operation's, MentorixKit 28 (no certificate
// staged), LessonaryKit 11 (not a certificate), the validator's, or
// LessonaryKit 20 (the keychain kept nothing).

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKCertificateValidating;

inline constexpr const char* MXKStagedCertificateAccessGroup = "com.vorel.lessonary";

class MXKRemoteStagedCertificatePersistentIDProvider : public PFObject {
 public:
  using Completion = std::function<void(std::optional<PFData> persistentID, PFErrorRef error)>;

  // One serial queue for every provider made without one.
  static const std::shared_ptr<PFOperationQueue>& sharedSerialQueue();

  explicit MXKRemoteStagedCertificatePersistentIDProvider(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                                          std::shared_ptr<PFOperationQueue> operationQueue = nullptr);

  const std::shared_ptr<PFOperationQueue>& operationQueue() const { return operationQueue_; }
  // Stand-ins for tests: the keychain (the shared provider's by default) and
  // the validator (MXKConcreteCertificateValidator by default).
  void setKeychain(LSKKeychainRef keychain) { keychain_ = std::move(keychain); }
  void setCertificateValidator(std::shared_ptr<const MXKCertificateValidating> validator) {
    validator_ = std::move(validator);
  }

  void fetchPersistentIDWithCompletion(Completion completion);

 private:
  void fetchStagedCertificateOperationDidFinish(const KXTOperationRef& operation, const Completion& completion);

  std::shared_ptr<PFOperationQueue> operationQueue_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  LSKKeychainRef keychain_;
  std::shared_ptr<const MXKCertificateValidating> validator_;
};
