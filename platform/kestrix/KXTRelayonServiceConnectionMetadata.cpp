#include "platform/kestrix/KXTRelayonServiceConnectionMetadata.h"

#include "platform/foundation/PFFormat.h"

std::string KXTRelayonServiceConnectionMetadata::description() const {
  // The account is personal: logs see it only where they mark it so.
  return PFFormat("<%@: %p { connection = %@, invitation = %@, user info keys = %ld }>", className(),
                  static_cast<const void*>(this), connectionIdentifier_.empty() ? "none" : connectionIdentifier_,
                  invitationIdentifier_, static_cast<long>(userInfo_.size()));
}
