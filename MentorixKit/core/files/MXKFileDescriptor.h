#pragma once
// An open file descriptor owned by an object.

#include <cstdint>

#include "platform/foundation/PFError.h"

class MXKFileDescriptor {
 public:
  virtual ~MXKFileDescriptor() = default;
  // The item's file flags: the document flags of PFDocumentIdentity.h, kept
  // for this inode only, so a copy starts without them.
  [[nodiscard]] virtual bool fetchFlags(std::uint32_t* flags, PFErrorRef* error = nullptr) = 0;
  [[nodiscard]] virtual bool changeFlags(std::uint32_t flags, PFErrorRef* error = nullptr) = 0;
  virtual void close() = 0;
  virtual std::int32_t rawValue() const = 0;
};
