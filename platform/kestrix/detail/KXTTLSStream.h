#pragma once
// The TLS 1.3 session over a TCP socket (OpenSSL on the socket, waits
// through Asio). For the .cpp files of this layer only.
//
// - The accepting side makes its TLS session only when the peer's first
//   bytes arrive: a silent peer costs about 3 KiB.
// - OpenSSL works on the non-blocking socket itself (a BIO that sends with
//   MSG_NOSIGNAL), Asio only waits for the socket: records are read into
//   OpenSSL's buffers and decrypted straight into the transport's frame
//   buffer, so a connection holds one buffer. An idle connection gives
//   OpenSSL's record buffers back (SSL_MODE_RELEASE_BUFFERS). OpenSSL reads
//   ahead and a read takes every record it holds, so the transport sees
//   every complete frame at once.
// - Making a TLS context costs more than a handshake: contexts are shared by
//   side and trusted set, whatever the identity (each connection sets its
//   own certificate and key on its session), and the eight last used are
//   kept; KXTPrepareToSecureAsServerTrustingCertificates makes a server's
//   ahead of its first connection. An identity's certificate and key are
//   parsed once while the identity lives; P-256 keys (the keychain's) go
//   through one decoder for that type made once, several times faster than
//   OpenSSL's generic key reading.
// - Sessions are resumed as detail/KXTTLSSessions.h says; the peer a
//   session holds is judged by the same verification as a presented chain.
// - A peer that closes without TLS's closing alert counts as an orderly end
//   (the frame lengths show a cut).

#include <asio.hpp>

#include <memory>

#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/detail/KXTSecuringStream.h"

namespace kxt_detail {

// A stream that secures `socket` as the connection's role asks, with its
// identity, trusted certificates and policies. Nothing, with error 504 and
// the reason, when the identity or a certificate cannot be used.
std::unique_ptr<SecuringStream> makeTLSStream(asio::ip::tcp::socket socket, const KXTRemoteConnection& connection,
                                              PFErrorRef* error);

}  // namespace kxt_detail
