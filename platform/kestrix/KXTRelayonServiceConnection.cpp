/*
 * Owns a spliced transport until takeTransport() hands it on; close() and the destructor end one
 * still held.
 */
#include "platform/kestrix/KXTRelayonServiceConnection.h"

#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

KXTRelayonServiceConnection::KXTRelayonServiceConnection(KXTRelayonServiceConnectionMetadataRef metadata,
                                                         KXTTransportRef transport)
    : metadata_(std::move(metadata)), transport_(std::move(transport)) {
  PF_PARAMETER_ASSERT(metadata_ != nullptr);
  PF_PARAMETER_ASSERT(transport_ != nullptr);
}

KXTRelayonServiceConnection::~KXTRelayonServiceConnection() {
  // Null after takeTransport() or close(), so a transport handed on stays open.
  if (transport_) transport_->close();
}

KXTTransportRef KXTRelayonServiceConnection::takeTransport() { return std::exchange(transport_, nullptr); }

void KXTRelayonServiceConnection::close() {
  // Emptied before closing, so a call back into this object finds it already closed.
  if (auto transport = std::exchange(transport_, nullptr)) transport->close();
}

std::string KXTRelayonServiceConnection::description() const {
  return PFFormat("<%@: %p { connection = %@, open = %@ }>", className(), static_cast<const void*>(this),
                  metadata_->connectionIdentifier(), isOpen() ? "YES" : "NO");
}
