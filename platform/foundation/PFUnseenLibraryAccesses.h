#pragma once
// Under the thread sanitizer, the memory accesses of the current thread
// inside a scope are not recorded: for a call into a library that is not
// built with the sanitizer and guards its state with locks the sanitizer
// cannot see. GLib's mutexes are futexes of its own, so GIO's caches, which
// a call fills on our thread and GIO's own thread frees under that lock
// when a watched folder changes, look like a race where there is none. Only
// the library call goes in the scope, never code of ours; other builds
// compile it to nothing.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PF_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define PF_THREAD_SANITIZER 1
#endif

#ifdef PF_THREAD_SANITIZER
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

class PFUnseenLibraryAccesses {
 public:
#ifdef PF_THREAD_SANITIZER
  PFUnseenLibraryAccesses() {
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
  }
  ~PFUnseenLibraryAccesses() {
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
  }
#else
  // Not trivial, so a scope's guard is never an unused variable.
  PFUnseenLibraryAccesses() {}
  ~PFUnseenLibraryAccesses() {}
#endif
  PFUnseenLibraryAccesses(const PFUnseenLibraryAccesses&) = delete;
  PFUnseenLibraryAccesses& operator=(const PFUnseenLibraryAccesses&) = delete;
};
