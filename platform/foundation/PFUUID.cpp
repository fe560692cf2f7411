#include "platform/foundation/PFUUID.h"

#include <uuid/uuid.h>

#include <cstring>

PFUUID PFUUID::UUID() {
  Bytes bytes;
  uuid_generate_random(bytes.data());
  return PFUUID(bytes);
}

std::optional<PFUUID> PFUUID::fromString(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  char buffer[37];
  std::memcpy(buffer, text.data(), 36);
  buffer[36] = 0;
  Bytes bytes;
  if (uuid_parse(buffer, bytes.data()) != 0) return std::nullopt;
  return PFUUID(bytes);
}

std::string PFUUID::UUIDString() const {
  char buffer[37];
  uuid_unparse_upper(bytes_.data(), buffer);
  return buffer;
}

bool PFUUID::isNull() const { return uuid_is_null(bytes_.data()) != 0; }

std::size_t PFUUID::hash() const {
  std::uint64_t a, b;
  std::memcpy(&a, bytes_.data(), 8);
  std::memcpy(&b, bytes_.data() + 8, 8);
  return std::hash<std::uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
}
