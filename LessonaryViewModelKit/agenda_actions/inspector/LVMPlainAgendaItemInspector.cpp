/*
 * Keeps an agenda item with its title, groups and timer duration for inspection. Construction and
 * reload both copy these from the item, and a reload leaves the document as it was.
 */
#include "LessonaryViewModelKit/agenda_actions/inspector/LVMPlainAgendaItemInspector.h"

#include "platform/foundation/PFAssert.h"

LVMPlainAgendaItemInspectorDetails::LVMPlainAgendaItemInspectorDetails(const MXKAgendaItemRef& item,
                                                                       LVMAgendaCustomGroupsRef groups,
                                                                       std::shared_ptr<LVMLiveAgendaDocument> document)
    : item_(item),
      title_(item ? item->title() : std::string()),
      groups_(std::move(groups)),
      document_(std::move(document)) {
  // Member initializers run before this check, which is why title_ tests for a null item itself.
  PF_PARAMETER_ASSERT(item != nullptr);
  timerDuration_.setDuration(item->duration());
}

void LVMPlainAgendaItemInspectorDetails::reloadViewModelsFromItem(const MXKAgendaItemRef& item,
                                                                  const LVMAgendaCustomGroupsRef& groups) {
  PF_PARAMETER_ASSERT(item != nullptr);
  item_ = item;
  title_ = item->title();
  groups_ = groups;
  timerDuration_.setDuration(item->duration());
}
