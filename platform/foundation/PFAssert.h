#pragma once
// Programming errors (wrong thread, use before set-up, a missing required
// argument, an abstract method) end the process with a message. Failures that
// come from outside input are PFErrors, never assertions.

#include <functional>
#include <string>

#include "platform/foundation/PFFormat.h"

// Called with the formatted message before the process aborts; the default
// writes it to standard error. Tests may install a hook to see the message.
using PFFatalHook = std::function<void(const std::string& message)>;
void PFSetFatalHook(PFFatalHook hook);
[[noreturn]] void PFFatal(const std::string& message);

// True on the thread that runs PFRunLoop::main() (the thread that first
// touched it, normally the process's main thread).
bool PFIsMainThread();

#define PF_ASSERT(cond, ...)                      \
  do {                                            \
    if (!(cond)) ::PFFatal(::PFFormat(__VA_ARGS__)); \
  } while (0)

// "Invalid parameter not satisfying: %@" with the failed condition's text.
#define PF_PARAMETER_ASSERT(cond)                                                  \
  do {                                                                             \
    if (!(cond)) ::PFFatal(::PFFormat("Invalid parameter not satisfying: %@", #cond)); \
  } while (0)

#define PF_ASSERT_MAIN_THREAD()                                                   \
  do {                                                                            \
    if (!::PFIsMainThread())                                                      \
      ::PFFatal(::PFFormat("%@ must be called from the main thread", __func__));   \
  } while (0)

#define PF_ABSTRACT_METHOD() ::PFFatal(::PFFormat("%@ is an abstract method", __func__))
