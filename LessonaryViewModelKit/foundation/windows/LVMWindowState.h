#pragma once
// The values that describe one of the app's windows.

#include <cstdint>

enum class LVMWindowState : std::uint8_t { unknown, foregrounded, backgrounded, closed };

// Every window the app root opens uses `default_`; the live agenda of a
// class opens as a sheet. What a sheet looks like is the app's choice.
enum class LVMWindowOpenBehavior : std::uint8_t { default_, asSheet };
