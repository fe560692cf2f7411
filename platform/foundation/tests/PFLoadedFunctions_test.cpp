#include "platform/foundation/PFLoadedFunctions.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

// zlib's functions as its header declares them: this binary does not link
// zlib, so the forwarders below are the only way to it.
extern "C" const char* zlibVersion(void);
extern "C" unsigned long crc32(unsigned long crc, const unsigned char* bytes, unsigned int length);
// Functions no library has, or that a library lacks.
extern "C" int pf_loaded_test_from_a_missing_library(int value);
extern "C" int pf_loaded_test_lacking_function(int value);

PF_LOADED_LIBRARY(libz, "libz.so.1")
PF_LOADED_LIBRARY(missing, "libpf-no-such-library.so.1")

PF_LOADED_FUNCTION(libz, zlibVersion, 0)
PF_LOADED_FUNCTION(libz, crc32, 3)
PF_LOADED_FUNCTION(missing, pf_loaded_test_from_a_missing_library, 1)
PF_LOADED_FUNCTION(libz, pf_loaded_test_lacking_function, 1)

namespace {

// The first call loads the library, and the calls reach its functions
// with their arguments and results.
TEST(PFLoadedFunctionsTest, TheFirstCallLoadsTheLibraryAndEveryCallReachesIt) {
  EXPECT_EQ(std::string(zlibVersion()).substr(0, 2), "1.");
  void* loaded = ::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(loaded, nullptr);
  if (loaded) ::dlclose(loaded);
  const unsigned char bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc32(0, bytes, sizeof bytes), 0xCBF43926UL);  // the CRC-32 check value
  EXPECT_EQ(crc32(0, bytes, 0), 0UL);
}

// A library that is not there, or lacks the function, ends the program at
// the call with a message naming what is missing, not with a crash later.
TEST(PFLoadedFunctionsTest, AMissingLibraryOrFunctionEndsTheProgramSayingWhich) {
  EXPECT_DEATH(pf_loaded_test_from_a_missing_library(1), "Fatal: libpf-no-such-library.so.1");
  EXPECT_DEATH(pf_loaded_test_lacking_function(1), "Fatal: libz.so.1 lacks pf_loaded_test_lacking_function");
}

}  // namespace
