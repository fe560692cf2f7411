/*
 * Strips the last extension from a file name; with "Plan.lessonagenda", 17 characters less 12 and
 * the dot leaves "Plan".
 */
#include "MentorixKit/agenda_store/MXKAgendaFileNameAdditions.h"

#include "platform/foundation/PFPath.h"

std::string mxk_deletingPathExtension(std::string_view name) {
  const std::string extension = PFPathExtension(name);
  if (extension.empty()) return std::string(name);
  return std::string(name.substr(0, name.size() - extension.size() - 1));
}
