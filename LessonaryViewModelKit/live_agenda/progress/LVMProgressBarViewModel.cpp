/*
 * Turns a raw number into a fill level, so 1.2 becomes full and -0.1 empty.
 */
#include "LessonaryViewModelKit/live_agenda/progress/LVMProgressBarViewModel.h"

LVMProgressBarViewModel::Progress LVMProgressBarViewModel::Progress::fromRawValue(float value) {
  if (value >= 1.0f) return full();
  if (value <= 0.0f) return empty();
  return partial(value);
}
