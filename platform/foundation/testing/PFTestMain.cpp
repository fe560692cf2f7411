// main() of every test binary: each binary runs with a fresh LESSONARY_HOME
// of its own, so tests never see the user's files or each other's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/PFProcessWideState.h"
#include "platform/foundation/PFWorkerPool.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
// Every test suite starts from the shared state a fresh process has, so no
// suite depends on which ran before it (a binary runs its suites shuffled).
class ProcessWideStateReset : public testing::EmptyTestEventListener {
  void OnTestSuiteStart(const testing::TestSuite&) override { PFResetProcessWideState(); }
};
}  // namespace

// Fontconfig, under the text layout of the drawing primitives, keeps the font
// patterns it builds in caches it never frees: they are its own, not leaks
// of the code under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  // A death test's child is a fresh run of the binary, not a fork of this
  // process: by the time one runs, earlier tests (in any order) have started
  // the worker pool's threads and GLib's, and a forked child that starts a
  // thread of its own is not supported under the thread sanitizer, nor safe
  // without it. Set before the command line is read, which may still choose.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ProcessWideStateReset);
  // Marks the process as a test run for code that must behave differently under test.
  setenv("LESSONARY_BEING_TESTED", "1", 1);
  PFTestHome home;
  const int result = RUN_ALL_TESTS();
  // Work the tests left on the workers (a catalog save, say) ends before the
  // test home is removed and the process's statics are destroyed under it.
  PFWorkerPool::shared().waitUntilIdle(10.0);
  return result;
}
