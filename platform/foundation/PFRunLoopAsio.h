#pragma once
// For .cpp files of the platform layers that need the main loop's Asio
// context (sockets of the task framework). Never include from a public header.

#include <asio.hpp>

#include "platform/foundation/PFRunLoop.h"

asio::io_context& PFRunLoopIOContext();
