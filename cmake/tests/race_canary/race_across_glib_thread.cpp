// The thread sanitizer's canary: a race between two pieces of our own code,
// one of them on a thread GLib made. It must be reported with the
// suppressions in force (scripts/tsan.supp): a suppression that names a
// whole library also matches the frames that made the thread, and would hide
// every race our code has on the threads GLib and GIO run for us.
#include <glib.h>

#include <cstdio>

namespace {
int shared = 0;

gpointer writeFromGLibThread(gpointer) {
  shared = 1;
  return nullptr;
}
}  // namespace

int main() {
  GThread* thread = g_thread_new("race-canary", writeFromGLibThread, nullptr);
  shared = 2;  // not ordered with the thread's write: the race
  g_thread_join(thread);
  std::printf("the race was run (%d)\n", shared);
  return 0;
}
