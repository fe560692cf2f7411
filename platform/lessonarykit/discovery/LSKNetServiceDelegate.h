#pragma once
// What a network service tells its delegate. Every call comes on the main
// loop on a later turn than the call that caused it.

#include <memory>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFValue.h"

class KXTRemoteConnection;
class LSKNetService;

class LSKNetServiceDelegate {
 public:
  virtual ~LSKNetServiceDelegate() = default;
  // Publishing.
  virtual void netServiceWillPublish(LSKNetService&) {}
  virtual void netServiceDidPublish(LSKNetService&) {}
  // The error dictionary: LSKNetServicesErrorCode and LSKNetServicesErrorDomainKey
  // (LSKNetServicesError.h), with a text. The service is stopped.
  virtual void netServiceDidNotPublish(LSKNetService&, const PFValue::Dictionary& /*errorDictionary*/) {}
  // A service published with LSKNetServiceListenForConnections accepted a
  // connection; the delegate owns it from here.
  virtual void netServiceDidAcceptConnection(LSKNetService&, std::shared_ptr<KXTRemoteConnection> /*connection*/) {}
  // Resolving and monitoring.
  virtual void netServiceWillResolve(LSKNetService&) {}
  virtual void netServiceDidResolveAddress(LSKNetService&) {}
  virtual void netServiceDidNotResolve(LSKNetService&, const PFValue::Dictionary& /*errorDictionary*/) {}
  virtual void netServiceDidUpdateTXTRecordData(LSKNetService&, const PFData& /*data*/) {}
  // After stop() of a service that was publishing or resolving.
  virtual void netServiceDidStop(LSKNetService&) {}
};
