#pragma once
// Readies, ahead of the first connection, the TLS set-up that connections
// secured as the server trusting `trustedCertificates` share: with a class's
// certificates it costs more than a handshake, and the first device would
// otherwise wait for it. Main thread. A set-up that cannot be made is left
// for the first connection, which reports why.

#include <vector>

#include "platform/kestrix/KXTTLSCertificate.h"

void KXTPrepareToSecureAsServerTrustingCertificates(const std::vector<KXTTLSCertificateRef>& trustedCertificates);
