#pragma once
// The task framework's addition to the run loop.

#include <functional>

// Runs `block` once on a later turn of the main run loop, never inside the
// call, after the blocks posted before it. Any thread.
void kxt_performBlockOnMainRunLoop(std::function<void()> block);
