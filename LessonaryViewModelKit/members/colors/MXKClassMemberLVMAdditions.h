#pragma once
// A student's colour: one of the seven of the student palette, chosen by a
// hash of the full name, so the same name has the same colour everywhere.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFCancelable.h"

class MXKClassMember;
class MXKColor;

// 0 for nothing, an empty name or no colours; else the 32-bit hash (times 31
// plus each byte) of the name's UTF-8 bytes, modulo the count. The bytes
// are those that fit in twice the name's length in UTF-16 units, whole
// characters only, so a name of very wide characters loses its tail.
std::uint64_t lvm_colorIndexForColorCountStudentName(std::uint64_t colorCount,
                                                     const std::optional<std::string>& studentName);
std::shared_ptr<MXKColor> lvm_studentColor(const MXKClassMember& member);
// Calls the handler whenever the member's colour may have changed (its full
// name changed), for as long as the token is held.
[[nodiscard]] PFCancelableRef lvm_observeStudentColor(MXKClassMember& member, std::function<void()> handler);
