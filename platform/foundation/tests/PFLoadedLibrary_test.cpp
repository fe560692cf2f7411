#include "platform/foundation/PFLoadedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The math library is in every process of ours; its `cos` is a function we
// can call through the bound pointer.
TEST(PFLoadedLibraryTest, BoundFunctionsAreTheLibrarysAndAnyMissingPieceMakesItUnusable) {
  struct Row {
    const char* library;
    const char* function;
    bool usable;
    const char* problemNames;
  };
  const Row rows[] = {
      {"libm.so.6", "cos", true, ""},
      {"libm.so.6", "pf_no_such_function", false, "pf_no_such_function"},
      {"libpf-no-such-library.so.1", "cos", false, "libpf-no-such-library.so.1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.library) + " " + row.function);
    PFLoadedLibrary library(row.library);
    double (*function)(double) = nullptr;
    library.bind(function, row.function);
    EXPECT_EQ(library.isUsable(), row.usable);
    EXPECT_EQ(library.problem().empty(), row.usable);
    EXPECT_NE(library.problem().find(row.problemNames), std::string::npos) << library.problem();
    if (row.usable) {
      ASSERT_NE(function, nullptr);
      EXPECT_DOUBLE_EQ(function(0), 1.0);
    } else {
      EXPECT_EQ(function, nullptr);
    }
  }
}

// The first problem is the one told: a later missing function does not hide
// that the library itself could not be loaded.
TEST(PFLoadedLibraryTest, TheFirstProblemIsKept) {
  PFLoadedLibrary library("libpf-no-such-library.so.1");
  double (*first)(double) = nullptr;
  double (*second)(double) = nullptr;
  library.bind(first, "cos");
  library.bind(second, "sin");
  EXPECT_NE(library.problem().find("libpf-no-such-library.so.1"), std::string::npos) << library.problem();
  EXPECT_EQ(library.problem().find("lacks"), std::string::npos) << library.problem();
}

}  // namespace
