#pragma once
// The kinds of object the data store keeps, named by their class names. Only
// contexts are kept; a name from outside that names no entity is refused.

#include <optional>
#include <string>
#include <string_view>

enum class GKTEntity { Context };

// "GKTContext" for contexts.
std::string GKTEntityName(GKTEntity entity);
// The entity of that class name, or nothing.
std::optional<GKTEntity> GKTEntityNamed(std::string_view name);
