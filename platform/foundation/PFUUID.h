#pragma once
// A 128-bit UUID; its text form is the canonical upper-case one.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class PFUUID {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // The all-zero UUID.
  constexpr PFUUID() = default;
  constexpr explicit PFUUID(const Bytes& bytes) : bytes_(bytes) {}

  // A new random (version 4) UUID.
  static PFUUID UUID();
  // Parses "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" in either case; nothing on bad text.
  static std::optional<PFUUID> fromString(std::string_view text);

  std::string UUIDString() const;
  const Bytes& bytes() const { return bytes_; }
  bool isNull() const;
  std::size_t hash() const;

  constexpr auto operator<=>(const PFUUID&) const = default;

 private:
  Bytes bytes_{};
};

template <>
struct std::hash<PFUUID> {
  std::size_t operator()(const PFUUID& u) const { return u.hash(); }
};
