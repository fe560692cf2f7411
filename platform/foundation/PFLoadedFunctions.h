#pragma once
// A system library's functions defined under their own names by the library
// of ours that calls them, each loading the system library (PFLoadedLibrary)
// at its first call and calling the library's function from then on. Our
// code and the system headers' macros call the functions as if the library
// were linked, yet a program that never calls one never loads it: the
// loader binds every linked library's symbols before main, some three
// thousand for OpenSSL alone, in every run of the tool.
//
// For .cpp files that include the system library's header, one file per
// system library, which names the library and lists each function its users
// call:
//   PF_LOADED_LIBRARY(sqlite, "libsqlite3.so.0")
//   PF_LOADED_FUNCTION(sqlite, sqlite3_step, 1)
// with 1 the function's number of arguments. The compiler checks each definition
// against the header's declaration (a C function of another signature is an
// error). Variadic functions are defined by hand.
//
// The definitions are hidden: only our library calls them, and a program or
// test that links the system library itself keeps calling it. dlopen finds
// a library the process loaded already, so there is still one copy of its
// state. A library that cannot be loaded, or lacks a function, ends the
// program at that first call with a message naming both: the package
// depends on each of these libraries, and none of their callers has a way
// to go on without them.

#include <cstddef>
#include <cstdlib>
#include <tuple>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLoadedLibrary.h"

namespace pf_loaded_functions {

template <class Function>
struct Signature;
template <class R, class... A>
struct Signature<R(A...)> {
  using Result = R;
  using Arguments = std::tuple<A...>;
};
// A C header's functions declared "throw nothing" (glibc's __THROW).
template <class R, class... A>
struct Signature<R(A...) noexcept> : Signature<R(A...)> {};

template <class Function>
using Result = typename Signature<Function>::Result;
template <class Function, std::size_t I>
using Argument = std::tuple_element_t<I, typename Signature<Function>::Arguments>;

template <class Function>
Function* bound(PFLoadedLibrary& library, const char* name) {
  Function* function = nullptr;
  library.bind(function, name);
  if (!function) PFFatal(library.problem());
  return function;
}

}  // namespace pf_loaded_functions

#define PF_LOADED_ARGUMENT_(name, i) ::pf_loaded_functions::Argument<decltype(name), i>
#define PF_LOADED_PARAMETERS_0(name) ()
#define PF_LOADED_PARAMETERS_1(name) (PF_LOADED_ARGUMENT_(name, 0) a0)
#define PF_LOADED_PARAMETERS_2(name) (PF_LOADED_ARGUMENT_(name, 0) a0, PF_LOADED_ARGUMENT_(name, 1) a1)
#define PF_LOADED_PARAMETERS_3(name) \
  (PF_LOADED_ARGUMENT_(name, 0) a0, PF_LOADED_ARGUMENT_(name, 1) a1, PF_LOADED_ARGUMENT_(name, 2) a2)
#define PF_LOADED_PARAMETERS_4(name)                                                                   \
  (PF_LOADED_ARGUMENT_(name, 0) a0, PF_LOADED_ARGUMENT_(name, 1) a1, PF_LOADED_ARGUMENT_(name, 2) a2, \
   PF_LOADED_ARGUMENT_(name, 3) a3)
#define PF_LOADED_PARAMETERS_5(name)                                                                   \
  (PF_LOADED_ARGUMENT_(name, 0) a0, PF_LOADED_ARGUMENT_(name, 1) a1, PF_LOADED_ARGUMENT_(name, 2) a2, \
   PF_LOADED_ARGUMENT_(name, 3) a3, PF_LOADED_ARGUMENT_(name, 4) a4)
#define PF_LOADED_PARAMETERS_6(name)                                                                   \
  (PF_LOADED_ARGUMENT_(name, 0) a0, PF_LOADED_ARGUMENT_(name, 1) a1, PF_LOADED_ARGUMENT_(name, 2) a2, \
   PF_LOADED_ARGUMENT_(name, 3) a3, PF_LOADED_ARGUMENT_(name, 4) a4, PF_LOADED_ARGUMENT_(name, 5) a5)
#define PF_LOADED_PARAMETERS_7(name)                                                                   \
  (PF_LOADED_ARGUMENT_(name, 0) a0, PF_LOADED_ARGUMENT_(name, 1) a1, PF_LOADED_ARGUMENT_(name, 2) a2, \
   PF_LOADED_ARGUMENT_(name, 3) a3, PF_LOADED_ARGUMENT_(name, 4) a4, PF_LOADED_ARGUMENT_(name, 5) a5, \
   PF_LOADED_ARGUMENT_(name, 6) a6)
#define PF_LOADED_PARAMETERS_8(name)                                                                   \
  (PF_LOADED_ARGUMENT_(name, 0) a0, PF_LOADED_ARGUMENT_(name, 1) a1, PF_LOADED_ARGUMENT_(name, 2) a2, \
   PF_LOADED_ARGUMENT_(name, 3) a3, PF_LOADED_ARGUMENT_(name, 4) a4, PF_LOADED_ARGUMENT_(name, 5) a5, \
   PF_LOADED_ARGUMENT_(name, 6) a6, PF_LOADED_ARGUMENT_(name, 7) a7)
#define PF_LOADED_PARAMETERS_9(name)                                                                   \
  (PF_LOADED_ARGUMENT_(name, 0) a0, PF_LOADED_ARGUMENT_(name, 1) a1, PF_LOADED_ARGUMENT_(name, 2) a2, \
   PF_LOADED_ARGUMENT_(name, 3) a3, PF_LOADED_ARGUMENT_(name, 4) a4, PF_LOADED_ARGUMENT_(name, 5) a5, \
   PF_LOADED_ARGUMENT_(name, 6) a6, PF_LOADED_ARGUMENT_(name, 7) a7, PF_LOADED_ARGUMENT_(name, 8) a8)
#define PF_LOADED_ARGUMENTS_0 ()
#define PF_LOADED_ARGUMENTS_1 (a0)
#define PF_LOADED_ARGUMENTS_2 (a0, a1)
#define PF_LOADED_ARGUMENTS_3 (a0, a1, a2)
#define PF_LOADED_ARGUMENTS_4 (a0, a1, a2, a3)
#define PF_LOADED_ARGUMENTS_5 (a0, a1, a2, a3, a4)
#define PF_LOADED_ARGUMENTS_6 (a0, a1, a2, a3, a4, a5)
#define PF_LOADED_ARGUMENTS_7 (a0, a1, a2, a3, a4, a5, a6)
#define PF_LOADED_ARGUMENTS_8 (a0, a1, a2, a3, a4, a5, a6, a7)
#define PF_LOADED_ARGUMENTS_9 (a0, a1, a2, a3, a4, a5, a6, a7, a8)

// `name()`, the file's one PFLoadedLibrary of `fileName`, loaded at its
// first use.
#define PF_LOADED_LIBRARY(name, fileName)           \
  namespace {                                      \
  PFLoadedLibrary& name() {                        \
    static PFLoadedLibrary library(fileName);      \
    return library;                                \
  }                                                \
  }

// The library's function found once, on the first call.
#define PF_LOADED_FUNCTION_BOUND_(library, name) \
  static auto* const function = ::pf_loaded_functions::bound<decltype(name)>(library(), #name)

#define PF_LOADED_FUNCTION(library, name, arity)                                                   \
  extern "C" __attribute__((visibility("hidden"))) ::pf_loaded_functions::Result<decltype(name)> name \
      PF_LOADED_PARAMETERS_##arity(name) {                                                         \
    PF_LOADED_FUNCTION_BOUND_(library, name);                                                      \
    return function PF_LOADED_ARGUMENTS_##arity;                                                   \
  }

// A function that does not return (a longjmp out of the library), with its
// parameters and arguments written out: clang keeps "noreturn" in the
// function's type, which the signature above does not take apart.
#define PF_LOADED_NORETURN_FUNCTION(library, name, parameters, arguments)    \
  extern "C" __attribute__((visibility("hidden"))) void name parameters { \
    PF_LOADED_FUNCTION_BOUND_(library, name);                              \
    function arguments;                                                    \
    std::abort();                                                          \
  }
