#pragma once
// Making a KXTRemoteConnection from an Asio socket, for .cpp files of the
// platform layers that accept with Asio themselves. Never include from a
// public header (Asio is heavy).

#include <asio.hpp>

#include <memory>

#include "platform/kestrix/KXTRemoteConnection.h"

// Takes over an accepted (or otherwise connected) TCP socket and applies the
// options. A socket of another io_context is moved onto the main loop's.
// Nothing (the socket closed) when it is not connected.
std::shared_ptr<KXTRemoteConnection> kxt_remoteConnectionWithSocket(
    asio::ip::tcp::socket socket, std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
    PFErrorRef* error = nullptr);
