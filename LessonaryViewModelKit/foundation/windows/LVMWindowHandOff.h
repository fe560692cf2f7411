#pragma once
// How a view model asks the app for a new window without the window's view
// models leaving the process: the activity it hands the app carries only an
// escrow identifier (a fresh UUID under "escrow-identifier"), while the
// window kind waits in a process-wide table until the app root configures
// the new window and takes it out, once.
//
// An entry is given only to an activity of the type "lessonary-window-
// activity", and only within kWindowKindEscrowLifetime seconds of the main
// loop's clock: a request the app never turns into a window would otherwise
// keep its view models, and a class session's claim on its flame, alive
// until the process ends. Main thread.

#include <memory>
#include <optional>

#include "LessonaryViewModelKit/foundation/windows/LVMWindowKind.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowState.h"

class PFUserActivity;

inline constexpr const char* LVMWindowActivityType = "lessonary-window-activity";
inline constexpr const char* LVMWindowActivityEscrowIdentifierKey = "escrow-identifier";
inline constexpr double kWindowKindEscrowLifetime = 60.0;

// A new activity for the kind, which waits in the table under a new identifier.
std::shared_ptr<PFUserActivity> lvm_forWindowKind(LVMWindowKind kind);
// The kind escrowed for the activity, taken out of the table; nothing when
// the activity is of another type, names no live entry, or was read before.
std::optional<LVMWindowKind> lvm_windowKind(const PFUserActivity& activity);
// Asks the app (LVM::P()'s window primitives) for a new window showing the kind.
void lvm_openWindowForKind(LVMWindowKind kind, LVMWindowOpenBehavior behavior = LVMWindowOpenBehavior::default_);
// Entries not yet taken (tests).
std::size_t lvm_escrowedWindowKindCount();
