/*
 * Width arithmetic for the agenda editor, plus the mapping from raw numbers to editor modes. Both
 * widths go through the same test of whether the inspector takes room, so they agree with each
 * other, and both fall back to 0 until the view has reported dimensions.
 */
#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorLayoutState.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMAppStatePrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"

std::optional<LVMAgendaEditorMode> LVMAgendaEditorModeFromRawValue(long rawValue) {
  switch (rawValue) {
    case 0:
      return LVMAgendaEditorMode::editing;
    case 1:
      return LVMAgendaEditorMode::selection;
    default:
      return std::nullopt;
  }
}

double LVMAgendaEditorLayoutState::inspectorWidthInContainer() const {
  if (!dimensions_ || !inspectorTakesWidth()) return 0;
  return dimensions_->inspectorWidth;
}

// With a screen of 1000, an inspector of 300 and a padding of 20 this gives 680, or 980 when the
// inspector is hidden or the mode is compact. The result isn't clamped, so a screen narrower than
// the two deductions gives a negative width.
double LVMAgendaEditorLayoutState::editorWidth() const {
  if (!dimensions_) return 0;
  const double inspector = inspectorTakesWidth() ? dimensions_->inspectorWidth : 0;
  return dimensions_->screenWidth - inspector - dimensions_->agendaEditorPadding;
}

bool LVMAgendaEditorLayoutState::isLandscape() const { return LVM::P()->appStatePrimitives()->isLandscape(); }
