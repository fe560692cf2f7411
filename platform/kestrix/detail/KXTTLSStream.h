#pragma once
// The TLS 1.3 session over a TCP socket (OpenSSL on the socket, waits through Asio).
// For the .cpp files of this layer only.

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
