#pragma once
// The icon and noun form of an agenda action kind, for the inspector and the
// live agenda: the action-properties entry of the kind's identifier. Kinds
// this version does not know (9, 12 and above) get the "Unknown" entry.

#include <cstdint>

#include "MentorixKit/client/MXKActionProperties.h"

MXKActionProperties::Ref lvm_actionProperties(std::uint64_t actionType);
