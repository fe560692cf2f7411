#pragma once
// State dumps: parts of the process register a block that describes their
// state as a dictionary. When the process receives SIGUSR1 every registered
// state is written to the log, one line per handler ("State of <title>:
// <state>"); the tool and tests can also collect them in-process.
//
// The signal is turned into main-loop work through a self-pipe: the signal
// handler only writes one byte, and the main loop does the rest. The handler
// is installed when the first state handler is added.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/PFValue.h"

// Where a state block runs: anything that runs a block later (the main loop,
// an operation queue).
using LSKStateQueue = std::function<void(std::function<void()>)>;
// The main run loop as a state queue.
LSKStateQueue LSKLogMainQueue();

using LSKStateBlock = std::function<PFValue::Dictionary()>;
// 0 is never a handle.
using LSKLogStateHandle = std::uint64_t;

// Registers `block` under `title`; it is called on `queue` for every dump.
// Safe from any thread.
LSKLogStateHandle LSKLogAddStateHandler(LSKStateQueue queue, std::string title, LSKStateBlock block);
// After it returns the handler's block is not called for later dumps. An
// unknown handle is ignored.
void LSKLogRemoveStateHandler(LSKLogStateHandle handle);

struct LSKStateDump {
  std::string title;
  PFValue::Dictionary state;
};

// Asks every registered handler for its state and calls `completion` on the
// main thread with the dumps in the order the handlers were added.
void LSKLogCopyStateDumps(std::function<void(std::vector<LSKStateDump>)> completion);
// Collects the dumps as above and writes each to the log (info level,
// subsystem "com.vorel.lessonary", category "StateDump").
void LSKLogWriteStateDumps();
