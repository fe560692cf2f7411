#pragma once
// How the agenda library shows its agendas; the raw values are the ones the
// preference stores.

#include <cstdint>
#include <optional>

enum class LVMAgendaBrowserViewMode : std::int64_t { grid = 0, list = 1 };

// Nothing for any other integer.
inline std::optional<LVMAgendaBrowserViewMode> LVMAgendaBrowserViewModeWithRawValue(std::int64_t rawValue) {
  if (rawValue == 0) return LVMAgendaBrowserViewMode::grid;
  if (rawValue == 1) return LVMAgendaBrowserViewMode::list;
  return std::nullopt;
}
