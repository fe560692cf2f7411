#pragma once
// Objects a process has one of (a shared cache, a shared store) register
// here how to start over. Only a test runner calls the reset, before each
// test suite, so that no suite sees what another one left behind.

#include <functional>

// Adds `reset`, which must put its object back to how a fresh process
// would find it (drop the shared instance, remove what it keeps on disk).
void PFRegisterProcessWideStateReset(std::function<void()> reset);

// Runs every registered reset, in the order registered. Main thread only.
void PFResetProcessWideState();
