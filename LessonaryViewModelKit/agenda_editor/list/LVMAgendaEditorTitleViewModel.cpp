/*
 * Keeps the title row's text and orientation and tells the list when a redraw is needed. The two
 * needsReload methods compare the new value with the stored one, store it if it differs and return
 * whether it did, so asking twice with the same input gives true at most once. Edits go the other
 * way, from setTitle through saveData to the delegate.
 */
#include "LessonaryViewModelKit/agenda_editor/list/LVMAgendaEditorTitleViewModel.h"

#include "LessonaryViewModelKit/agenda_actions/timer/LVMAgendaTimerDurationViewModel.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMAppStatePrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"

namespace {
LVM_LOCALIZED_TABLE("Localizable", {{"Title", "Title"}});
}  // namespace

LVMAgendaEditorTitleViewModel::LVMAgendaEditorTitleViewModel()
    : id_(PFUUID::UUID()), stackIsHorizontal_(lvm_isDeskonKestrix() || LVM::P()->appStatePrimitives()->isLandscape()) {}

const std::string& LVMAgendaEditorTitleViewModel::placeholder() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Title", "Placeholder for title entry field."); });
  return text.value();
}

// Sums only the items that have a duration: 300 s, none and 600 s give 900 s. The optional keeps
// "no timers" apart from a total of zero: without any duration the text is empty, while a single
// duration of 0 still goes to the formatter.
std::string LVMAgendaEditorTitleViewModel::durationText(const MXKAgenda& agenda) {
  std::optional<double> total;
  for (const auto& item : agenda.items()) {
    if (auto seconds = item->duration().realValue()) total = total.value_or(0.0) + *seconds;
  }
  if (!total) return {};
  return LVMAgendaTimerDurationViewModel::durationDescription(total, PFDateComponentsFormatterUnitsStyle::Short);
}

bool LVMAgendaEditorTitleViewModel::needsReloadStackIsHorizontal(bool stackIsHorizontal) {
  if (lvm_isDeskonKestrix() || stackIsHorizontal == stackIsHorizontal_) return false;
  stackIsHorizontal_ = stackIsHorizontal;
  return true;
}

// Compares the formatted duration and not the seconds, so a change too small to alter the text
// causes no redraw. A title already stored by setTitle and then coming back with the agenda causes
// none either.
bool LVMAgendaEditorTitleViewModel::needsReloadAgenda(const MXKAgenda& agenda) {
  std::string duration = durationText(agenda);
  if (agenda.title() == title_ && duration == duration_) return false;
  title_ = agenda.title();
  duration_ = std::move(duration);
  return true;
}

void LVMAgendaEditorTitleViewModel::saveData() {
  if (auto delegate = delegate_.lock()) delegate->editorTitleTitleChanged(*this, title_);
}
