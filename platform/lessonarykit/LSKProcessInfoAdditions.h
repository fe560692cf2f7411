#pragma once
// Facts about the running process.

// Environment variable that marks a process run by the test suite; the test
// binaries' main() sets it to "1".
inline constexpr const char* LSKBeingTestedEnvironmentVariable = "LESSONARY_BEING_TESTED";

// Whether the process is being run by the test suite (read afresh each call).
bool lsk_isBeingTested();
