/*
 * Hashes the DER bytes anew on each call, caching nothing.
 */
#include "platform/kestrix/KXTTLSCertificate.h"

#include "platform/foundation/PFCrypto.h"

std::string KXTTLSCertificate::sha256Hex() const { return PFHexEncode(PFSHA256(dataRepresentation())); }
