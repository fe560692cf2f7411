#pragma once
// Names the teacher app and the model library share: the first-run flag of
// the user-defaults store and the key inputs of menu commands that have no
// character of their own (the app maps them to its arrow and escape keys).

inline constexpr const char* MXKLessonaryHasLaunchedBeforeKey = "LessonaryHasRun";

inline constexpr const char* MXKKeyInputUpArrow = "MXKKeyInputUpArrow";
inline constexpr const char* MXKKeyInputDownArrow = "MXKKeyInputDownArrow";
inline constexpr const char* MXKKeyInputEscape = "MXKKeyInputEscape";
