#pragma once
// What a KXTRemoteConnection holds. For the .cpp files of this layer only.

#include <asio.hpp>

#include "platform/foundation/PFRunLoopAsio.h"
#include "platform/kestrix/KXTRemoteConnection.h"

struct KXTRemoteConnection::Impl {
  Impl();
  ~Impl();

  // A connected socket on the main loop's context becomes a connection:
  // options applied, peer address read, counted among open connections.
  static std::shared_ptr<KXTRemoteConnection> adopt(asio::ip::tcp::socket socket,
                                                    std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
                                                    PFErrorRef* error);
  // The socket leaves the connection (to a stream that counts it itself).
  asio::ip::tcp::socket takeSocket();
  static asio::ip::tcp::socket takeSocketOf(KXTRemoteConnection& connection) { return connection.impl_->takeSocket(); }
  void releaseCount();

  asio::ip::tcp::socket socket;
  bool counted = false;
  bool taken = false;
};
