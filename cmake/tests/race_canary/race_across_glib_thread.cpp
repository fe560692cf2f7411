// The thread sanitizer's canary: a race between two pieces of our own code,
// one of them on a thread GLib made. It must be reported with the
// suppressions in force (scripts/tsan.supp): a suppression that names a
// whole library also matches the frames that made the thread, and would hide
// every race our code has on the threads GLib and GIO run for us.
//
// The thread's write comes first, every run: the thread tells the main
// thread through a GLib queue, whose locking the sanitizer cannot see (GLib
// is not built with it), so the second write is ordered in time but not, as
// far as the sanitizer knows, after the first. That is the race it must
// report, without waiting on the clock.
#include <glib.h>

#include <cstdio>

namespace {
int shared = 0;

gpointer writeFromGLibThread(gpointer data) {
  shared = 1;
  g_async_queue_push(static_cast<GAsyncQueue*>(data), GINT_TO_POINTER(1));
  return nullptr;
}
}  // namespace

int main() {
  GAsyncQueue* written = g_async_queue_new();
  GThread* thread = g_thread_new("race-canary", writeFromGLibThread, written);
  g_async_queue_pop(written);
  shared = 2;  // after the thread's write in time, unordered for the sanitizer
  g_thread_join(thread);
  g_async_queue_unref(written);
  std::printf("the race was run (%d)\n", shared);
  return 0;
}
