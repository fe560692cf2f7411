#pragma once
// A transport for the task framework over a relay connection: the frames of
// the connection the relay service spliced between two accounts. It is not a
// KXTRemoteTransport (there is no network peer to check: the relay service
// authenticated the account), which is how owners tell the two kinds apart.
//
// The transport takes the connection's frames over when it is made; the
// bounds of the connection to the service (frame size, buffered bytes, write
// queue) stay in force underneath.

#include <memory>
#include <string>

#include "platform/kestrix/KXTRelayonServiceConnection.h"
#include "platform/kestrix/KXTTransport.h"

class KXTRelayonServiceTransport : public KXTTransport {
 public:
  // initWithConnection:
  explicit KXTRelayonServiceTransport(const KXTRelayonServiceConnectionRef& connection);
  ~KXTRelayonServiceTransport() override;

  const KXTRelayonServiceConnectionMetadataRef& metadata() const { return metadata_; }
  // "relayon:" and the connection identifier.
  std::string name() const override { return name_; }

 protected:
  void startReading() override;
  void writeFrame(PFData frame) override;
  void closeConnection() override;
  void closeConnectionAfterSending() override;
  void readingResumed() override;

 private:
  KXTRelayonServiceConnectionMetadataRef metadata_;
  KXTTransportRef inner_;
  std::string name_;
  bool innerOpened_ = false;
};
