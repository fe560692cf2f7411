#pragma once
// One connection the relay service spliced between this account and another:
// its metadata and the frames both ways. A KXTRelayonServiceTransport carries
// the task framework over it. Main thread.

#include <memory>

#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTRelayonServiceConnectionMetadata.h"
#include "platform/kestrix/KXTTransport.h"

class KXTRelayonServiceConnection : public PFObject {
 public:
  KXTRelayonServiceConnection(KXTRelayonServiceConnectionMetadataRef metadata, KXTTransportRef transport);
  // A connection nobody took over is closed with its owner.
  ~KXTRelayonServiceConnection() override;

  const KXTRelayonServiceConnectionMetadataRef& metadata() const { return metadata_; }
  // The spliced frames; nothing once taken or closed.
  const KXTTransportRef& transport() const { return transport_; }
  // Hands the frames on (to a relay transport); the connection is spent.
  KXTTransportRef takeTransport();
  void close();
  bool isOpen() const { return transport_ && !transport_->isClosed(); }

  std::string description() const override;

 private:
  KXTRelayonServiceConnectionMetadataRef metadata_;
  KXTTransportRef transport_;
};

using KXTRelayonServiceConnectionRef = std::shared_ptr<KXTRelayonServiceConnection>;
