#pragma once
// A system library that a program loads when it first needs it rather than
// at its start (the loader binds every loaded library's symbols before
// main, and most runs of a program never use some of them). Loaded once
// with its own symbols kept local, never unloaded: what it made may outlive
// any caller. Callers keep one in a function-local static.

#include <dlfcn.h>

#include <string>
#include <type_traits>

class PFLoadedLibrary {
 public:
  explicit PFLoadedLibrary(const char* fileName) : fileName_(fileName) {
    handle_ = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* text = ::dlerror();
      problem_ = text ? text : fileName_ + " cannot be loaded";
    }
  }

  // Sets `function` to the library's function `name` (or the function of a
  // library it names); a missing one makes the library unusable.
  template <class Function>
  void bind(Function& function, const char* name) {
    static_assert(std::is_pointer_v<Function>);
    function = handle_ ? reinterpret_cast<Function>(::dlsym(handle_, name)) : nullptr;
    if (!function && problem_.empty()) problem_ = fileName_ + " lacks " + name + ", which this program uses";
  }

  bool isUsable() const { return problem_.empty(); }
  // Why it cannot be used; empty when it can.
  const std::string& problem() const { return problem_; }

 private:
  std::string fileName_;
  void* handle_ = nullptr;
  std::string problem_;
};
