#pragma once
// Owns one open POSIX descriptor: closes it on close() or when released.

#include <optional>

#include "MentorixKit/core/files/MXKFileDescriptor.h"
#include "platform/foundation/PFObject.h"

class MXKConcreteFileDescriptor : public PFObject, public MXKFileDescriptor {
 public:
  explicit MXKConcreteFileDescriptor(std::int32_t rawValue) : backingValue_(rawValue) {}
  ~MXKConcreteFileDescriptor() override;

  [[nodiscard]] bool fetchFlags(std::uint32_t* flags, PFErrorRef* error = nullptr) override;
  [[nodiscard]] bool changeFlags(std::uint32_t flags, PFErrorRef* error = nullptr) override;
  void close() override;
  // Asking after close() is a programming error.
  std::int32_t rawValue() const override;
  bool isOpen() const { return backingValue_.has_value(); }

 private:
  std::optional<std::int32_t> backingValue_;
};
