#pragma once
// One launch preparation: an empty first step, then together the fetch of
// this computer's configurations and the teacher daemon's wait for the
// school-directory data, then the set-configuration request with the fetched
// configurations. The first error of any step wins: the other steps are
// cancelled and the operation ends with it once fetch and wait have both
// reported. Ends exactly once; its handlers run on the main thread.

#include <memory>
#include <optional>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFOperation.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKFileSystemPrimitives;
class MXKPlatformPrimitives;

class MXKPrepareLessonaryForLaunchOperation : public KXTOperation {
 public:
  explicit MXKPrepareLessonaryForLaunchOperation(std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy);

  static std::shared_ptr<MXKFileSystemPrimitives> fileSystem();
  static std::shared_ptr<MXKPlatformPrimitives> platformPrimitives();

  const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy() const { return daemonProxy_; }
  // Type number (as its decimal string) to configuration; nothing until the
  // fetch has finished. Main thread.
  const std::optional<PFValue::Dictionary>& configurationsByType() const { return configurationsByType_; }
  bool waitHasCompleted() const { return waitHasCompleted_; }
  const PFErrorRef& stashedError() const { return stashedError_; }

  const KXTOperationRef& resolveUbiquityContainerDifferencesOperation() const { return resolveOperation_; }
  const std::shared_ptr<PFOperation>& fetchConfigurationOperation() const { return fetchOperation_; }
  const std::shared_ptr<KXTRemoteTaskOperation>& waitForVSMConfigurationToPopulateOperation() const {
    return waitOperation_;
  }
  const std::shared_ptr<KXTRemoteTaskOperation>& writeConfigurationOperation() const { return writeOperation_; }

  void cancelSuboperations();

 protected:
  void main() override;
  void didCancel() override;

 private:
  void resolveDidFinish(const KXTOperationRef& operation);
  void fetchConfigurations();
  void fetchDidFinish();
  void waitDidFinish(const KXTOperationRef& operation);
  void writeIfNeeded();
  void writeDidFinish(const KXTOperationRef& operation);
  void stashError(const PFErrorRef& error);

  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  std::optional<PFValue::Dictionary> configurationsByType_;
  bool waitHasCompleted_ = false;
  PFErrorRef stashedError_;
  KXTOperationRef resolveOperation_;
  std::shared_ptr<PFOperation> fetchOperation_;
  std::shared_ptr<KXTRemoteTaskOperation> waitOperation_;
  std::shared_ptr<KXTRemoteTaskOperation> writeOperation_;
};
